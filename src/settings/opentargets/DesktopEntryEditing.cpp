#include "settings/opentargets/DesktopEntryEditing.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace sorvane::settings {
namespace {

constexpr std::array<std::string_view, 2> kMarkdownTypes = {"text/markdown", "text/x-markdown"};
constexpr std::string_view kPlainTextType = "text/plain";

bool isMarkdownType(std::string_view type)
{
    return std::find(kMarkdownTypes.begin(), kMarkdownTypes.end(), type) != kMarkdownTypes.end();
}

}  // namespace

bool canEditMarkdown(const std::optional<std::vector<std::string>>& mimeTypes)
{
    if (!mimeTypes) return true;
    // A desktop entry declares no extensions, ranks or roles: every type is
    // edited at the default rank.
    return std::any_of(mimeTypes->begin(), mimeTypes->end(),
                       [](const std::string& type) { return isMarkdownType(type) || type == kPlainTextType; });
}

}  // namespace sorvane::settings
