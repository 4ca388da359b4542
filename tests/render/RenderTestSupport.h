#pragma once

#include "render/CodeHighlighting.h"

#include <string>
#include <string_view>

namespace sorvane::render::test {

struct FormatSettings {
    int sourceLineOffset = 0;
    bool strictLineBreaks = true;
    bool detectsBareURLs = false;
    bool highlightsCode = false;
    const CodeHighlighting* highlighter = nullptr;
};

/// Parses Markdown with the page set-up and writes it with the formatter, the
/// source and parsed lines both being the text itself.
std::string formatMarkdown(std::string_view markdown, const FormatSettings& settings = {});

}  // namespace sorvane::render::test
