/*
 * Loads, saves and encodes the reader's spacing and weight settings and turns them into CSS custom
 * properties for the page. The table of numeric keys drives both loading and saving, so the two
 * agree on keys and defaults. Bounds are applied only when loading from the store; saving and the
 * JSON form pass numbers through unchanged. For the page, declarations are built first, then
 * wrapped in a root rule, and can be sent to a shown page as a script.
 */
#include "render/settings/ReaderLayoutSetting.h"

#include "platform/text/NumberFormatting.h"
#include "render/settings/StyleElementScript.h"
#include "render/settings/detail/DefaultsFlag.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sorvane::preview {
namespace {
constexpr std::string_view kBoldTextKey = "Sorvane.readerLayout.boldText";
constexpr std::string_view kCustomizedKey = "Sorvane.readerLayout.customized";
}  // namespace

// Each row ties a key to a member pointer, then gives default, lower and upper bound. The defaults
// repeat the member initialisers in the struct and must stay equal to them, since save() removes a
// key at the row's default and loading then relies on the initialiser.
const std::array<ReaderLayoutSetting::NumericKey, 4> ReaderLayoutSetting::numericKeys = {{
    {"Sorvane.readerLayout.lineSpacing", &ReaderLayoutSetting::lineSpacing, 1.5, 1.0, 2.0},
    {"Sorvane.readerLayout.characterSpacing", &ReaderLayoutSetting::characterSpacingPercent, 0, -5.0, 12.0},
    {"Sorvane.readerLayout.wordSpacing", &ReaderLayoutSetting::wordSpacingPercent, 0, -10.0, 25.0},
    {"Sorvane.readerLayout.margins", &ReaderLayoutSetting::marginsPercent, 0, -100.0, 100.0},
}};

ReaderLayoutSetting loadReaderLayout(const platform::UserDefaults* defaults) {
    ReaderLayoutSetting layout;
    if (!defaults) return layout;
    layout.boldText = defaults->boolValue(kBoldTextKey).value_or(false);
    layout.isCustomized = defaults->boolValue(kCustomizedKey).value_or(false);
    for (const auto& row : ReaderLayoutSetting::numericKeys) {
        auto stored = defaults->doubleValue(row.key);
        // NaN is skipped because it fails every comparison and the clamp would turn it into the
        // lower bound instead of the default. Other values are clamped: a stored line spacing of
        // 3.0 loads as 2.0.
        if (stored && !std::isnan(*stored)) layout.*row.field = std::min(row.upperBound, std::max(row.lowerBound, *stored));
    }
    return layout;
}

void ReaderLayoutSetting::save(platform::UserDefaults* defaults) const {
    if (!defaults) return;
    detail::storeFlag(*defaults, kBoldTextKey, boldText);
    detail::storeFlag(*defaults, kCustomizedKey, isCustomized);
    for (const auto& row : numericKeys) {
        double value = this->*row.field;
        // Exact comparison is enough, since a value that is merely close to the default is simply
        // stored.
        if (value == row.defaultValue)
            defaults->remove(row.key);
        else
            defaults->setDouble(row.key, value);
    }
}

std::string ReaderLayoutSetting::cssDeclarations() const {
    if (!isCustomized && !boldText) return {};
    // With bold text on but no customisation, this stays at the defaults, so the numbers below
    // emit nothing even though the layout still holds them.
    ReaderLayoutSetting effective;
    if (isCustomized) effective = *this;

    std::vector<std::string> declarations;
    if (boldText) declarations.push_back("--xqv-body-weight: 600;");
    if (effective.lineSpacing != 1.5)
        declarations.push_back("--xqv-line-height: " + platform::formatFixed(effective.lineSpacing, 3) + ";");
    // Percentages become em values with three decimals: 5 gives 0.050em.
    if (effective.characterSpacingPercent != 0)
        declarations.push_back("--xqv-letter-spacing: " +
                               platform::formatFixed(effective.characterSpacingPercent / 100, 3) + "em;");
    if (effective.wordSpacingPercent != 0)
        declarations.push_back("--xqv-word-spacing: " + platform::formatFixed(effective.wordSpacingPercent / 100, 3) +
                               "em;");
    // One number drives two properties: positive margins widen the inset and leave the padding at
    // 40px, negative ones shrink the padding and leave the inset at 0. So 50 gives inset 45px and
    // padding 40px, -50 gives 0px and 20px, and -100 removes the padding. Fractions are cut off:
    // 33 gives 29px, not 30px.
    if (double margins = effective.marginsPercent; margins != 0) {
        auto inset = static_cast<long long>(std::trunc(std::max(margins, 0.0) * 0.9));
        auto padding = static_cast<long long>(std::trunc((std::min(margins, 0.0) / 100 + 1) * 40));
        declarations.push_back("--xqv-page-inset: " + platform::formatInteger(inset) + "px;");
        declarations.push_back("--xqv-page-padding: " + platform::formatInteger(padding) + "px;");
    }

    std::string joined;
    for (std::size_t i = 0; i < declarations.size(); ++i) {
        if (i > 0) joined += "\n    ";
        joined += declarations[i];
    }
    return joined;
}

std::string ReaderLayoutSetting::rootStyle() const {
    auto declarations = cssDeclarations();
    if (declarations.empty()) return {};
    return ":root {\n    " + declarations + "\n}";
}

std::string ReaderLayoutSetting::liveUpdateScript(std::string_view css) {
    return styleElementReplacementScript("xqv-reader-layout", css);
}

nlohmann::json encodeReaderLayout(const ReaderLayoutSetting& layout) {
    return {
        {"boldText", layout.boldText},
        {"isCustomized", layout.isCustomized},
        {"lineSpacing", layout.lineSpacing},
        {"characterSpacingPercent", layout.characterSpacingPercent},
        {"wordSpacingPercent", layout.wordSpacingPercent},
        {"marginsPercent", layout.marginsPercent},
    };
}

// The helpers report a missing key or wrong type as false, and the first failure rejects the whole
// object, so no partly filled layout gets out. Extra keys are ignored, and an integer such as 2 is
// accepted as a number.
std::optional<ReaderLayoutSetting> decodeReaderLayout(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto flag = [&](const char* key, bool& out) {
        auto it = json.find(key);
        if (it == json.end() || !it->is_boolean()) return false;
        out = it->get<bool>();
        return true;
    };
    auto number = [&](const char* key, double& out) {
        auto it = json.find(key);
        if (it == json.end() || !it->is_number()) return false;
        out = it->get<double>();
        return true;
    };
    ReaderLayoutSetting layout;
    if (!flag("boldText", layout.boldText) || !flag("isCustomized", layout.isCustomized) ||
        !number("lineSpacing", layout.lineSpacing) ||
        !number("characterSpacingPercent", layout.characterSpacingPercent) ||
        !number("wordSpacingPercent", layout.wordSpacingPercent) || !number("marginsPercent", layout.marginsPercent))
        return std::nullopt;
    return layout;
}

}  // namespace sorvane::preview
