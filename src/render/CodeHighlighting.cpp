/*
 * Turns the info string of a code fence into a language word and the remaining text, and maps
 * several shell names to one. The mapping compares exact lower-case words, so it must be given the
 * lowered word from the split and not the raw fence text. A highlighter that answers nothing to
 * each question stands in where no real one is supplied.
 */
#include "render/CodeHighlighting.h"

#include <algorithm>

namespace sorvane::render {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Changes only the bytes A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through unaltered.
std::string lowered(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

class PlainCodeHighlighting final : public CodeHighlighting {
public:
    std::optional<std::string> detectLanguage(std::string_view) const override { return std::nullopt; }
    bool hasEngine() const override { return false; }
    std::optional<std::string> autoDetectLanguage(std::string_view) const override { return std::nullopt; }
    std::optional<std::string> highlight(std::string_view, std::string_view) const override { return std::nullopt; }
};

}  // namespace

InfoString parseInfoString(std::optional<std::string_view> info)
{
    if (!info) return {};
    const std::string_view trimmed = trim(*info);
    // For "  Swift  title=x " the trimmed text is "Swift  title=x" and the space is found at 5,
    // giving language "swift" and rest "title=x". A blank string trims to nothing and gives two
    // empty fields.
    const auto space = std::find_if(trimmed.begin(), trimmed.end(), isSpace);
    if (space == trimmed.end()) return InfoString{lowered(trimmed), ""};
    const std::size_t at = static_cast<std::size_t>(space - trimmed.begin());
    return InfoString{lowered(trimmed.substr(0, at)), std::string(trim(trimmed.substr(at)))};
}

std::string normalizedLanguage(std::string_view language)
{
    if (language == "shell" || language == "sh" || language == "zsh" || language == "console") return "bash";
    return std::string(language);
}

const CodeHighlighting& plainCodeHighlighting()
{
    // Never destroyed, like the engine's (a render may outlive static destruction).
    static const auto* plain = new PlainCodeHighlighting;
    return *plain;
}

}  // namespace sorvane::render
