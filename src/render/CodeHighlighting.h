#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::render {

/// A fence's info string split into its first word (lower-cased) and the
/// trimmed rest; both empty for an absent info string.
struct InfoString {
    std::string language;
    std::string rest;
    bool operator==(const InfoString&) const = default;
};
InfoString parseInfoString(std::optional<std::string_view> info);

/// The name the highlighter knows a language by: "shell", "sh", "zsh" and
/// "console" are "bash"; every other name is returned unchanged.
std::string normalizedLanguage(std::string_view language);

/// A code block the formatter is about to write: its code and the language
/// it will colour it in (empty when none is named or guessed, so the
/// highlighter's own detection decides).
struct CodeBlockToColour {
    std::string_view code;
    std::string language;
};

/// What the formatter asks of a code highlighter. Implementations are safe to
/// call from several threads at once.
class CodeHighlighting {
public:
    virtual ~CodeHighlighting() = default;

    /// A quick guess from the code's look, or nothing.
    virtual std::optional<std::string> detectLanguage(std::string_view code) const = 0;
    /// Whether a highlighting engine is running; without one nothing is
    /// highlighted while the page is built and the page does it instead.
    virtual bool hasEngine() const = 0;
    /// The engine's own guess over its candidate languages, or nothing.
    virtual std::optional<std::string> autoDetectLanguage(std::string_view code) const = 0;
    /// Highlighted HTML (text escaped, class spans), or nothing.
    virtual std::optional<std::string> highlight(std::string_view code, std::string_view language) const = 0;
    /// Told of every block of a document before the formatter writes them,
    /// so that it can work on many at once. Does nothing by default.
    virtual void prepare(const std::vector<CodeBlockToColour>& blocks) const { (void)blocks; }
};

/// A highlighter that knows no language and has no engine.
const CodeHighlighting& plainCodeHighlighting();

}  // namespace sorvane::render
