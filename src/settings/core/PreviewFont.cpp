/*
 * Translates a document font's CSS stack into a family list and asks fontconfig which single
 * family it resolves to. previewFontFamilies splits, cleans and maps the names; previewFontFace
 * matches that list and keeps the answer in a map guarded by a mutex.
 */
#include "settings/core/PreviewFont.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace sorvane::settings {
namespace {

// The result is a view into the caller's characters, so it lives only as long as they do.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '"' || text.front() == '\'')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '"' || text.back() == '\'')) text.remove_suffix(1);
    return text;
}

std::string_view fontconfigName(std::string_view cssName)
{
    // The other platform's private names for its system face mean nothing to
    // fontconfig (nor to the page's engine here), so they are left out.
    if (cssName == "-apple-system" || cssName == "BlinkMacSystemFont") return {};
    if (cssName == "system-ui" || cssName == "ui-sans-serif" || cssName == "ui-rounded")
        return "sans-serif";
    if (cssName == "ui-serif") return "serif";
    if (cssName == "ui-monospace") return "monospace";
    return cssName;
}

}  // namespace

std::string previewFontFamilies(preview::DocumentFontSetting font)
{
    std::string_view stack = preview::cssFontStack(font);
    std::vector<std::string_view> names;
    while (!stack.empty()) {
        // Without a comma the position is npos, and substr then takes the whole rest as the last
        // name.
        const auto comma = stack.find(',');
        const std::string_view name = fontconfigName(trimmed(stack.substr(0, comma)));
        bool seen = false;
        // Names are compared after mapping, so "system-ui, ui-rounded" yields a single
        // "sans-serif". The first occurrence keeps its place, since order is preference.
        for (auto existing : names) seen = seen || existing == name;
        if (!name.empty() && !seen) names.push_back(name);
        if (comma == std::string_view::npos) break;
        stack.remove_prefix(comma + 1);
    }
    std::string list;
    for (auto name : names) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

std::string previewFontFace(preview::DocumentFontSetting font)
{
    static std::mutex mutex;
    static std::map<preview::DocumentFontSetting, std::string> faces;
    // The lock is held during the match too, so two threads asking for the same font do the work
    // once.
    std::lock_guard lock(mutex);
    if (auto found = faces.find(font); found != faces.end()) return found->second;

    const std::string families = previewFontFamilies(font);
    // Stays the answer if any step below fails.
    std::string face = families;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(
        FcNameParse(reinterpret_cast<const FcChar8*>(families.c_str())), &FcPatternDestroy);
    // Both substitutions have to be applied to the pattern before FcFontMatch, which expects the
    // configuration's rules and the defaults to be in it.
    if (pattern && FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) {
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(FcFontMatch(nullptr, pattern.get(), &result),
                                                                      &FcPatternDestroy);
        FcChar8* family = nullptr;
        // The family string belongs to the match pattern, so it is copied before the pattern is
        // destroyed at the end of this block.
        if (match && FcPatternGetString(match.get(), FC_FAMILY, 0, &family) == FcResultMatch && family)
            face = reinterpret_cast<const char*>(family);
    }
    // A fallback answer is kept as well, so a failed match is not tried again in this process.
    faces.emplace(font, face);
    return face;
}

}  // namespace sorvane::settings
