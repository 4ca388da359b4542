#pragma once

#include "platform/defaults/UserDefaults.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::preview {

/// The spacing and weight of the reading text.
struct ReaderLayoutSetting {
    bool boldText = false;
    /// The four numbers below reach the page only when this is set.
    bool isCustomized = false;
    double lineSpacing = 1.5;
    double characterSpacingPercent = 0;
    double wordSpacingPercent = 0;
    double marginsPercent = 0;

    bool operator==(const ReaderLayoutSetting&) const = default;

    /// One number of the layout with its defaults key, default and bounds.
    struct NumericKey {
        std::string_view key;
        double ReaderLayoutSetting::*field;
        double defaultValue;
        double lowerBound;
        double upperBound;
    };
    /// Every number, in the order loading, saving and clamping walk them.
    static const std::array<NumericKey, 4> numericKeys;

    /// Writes the layout: each Boolean as true or removed, each number as a
    /// double or, when it equals its default, removed. No clamping. Nothing
    /// without a store.
    void save(platform::UserDefaults* defaults) const;

    /// CSS custom-property declarations joined by a newline and four spaces;
    /// empty when the layout changes nothing on the page. Numbers are written
    /// independently of the process locale.
    std::string cssDeclarations() const;
    /// ":root {" block holding cssDeclarations(), or empty when those are.
    std::string rootStyle() const;
    /// The page script that replaces the reader-layout style element's text
    /// with `css` in a page already shown.
    static std::string liveUpdateScript(std::string_view css);
};

/// The stored layout: Booleans as stored (absent is false), each number
/// clamped to its bounds, a missing or non-number value giving its default.
/// The default layout for a null store. Any thread.
ReaderLayoutSetting loadReaderLayout(const platform::UserDefaults* defaults);

/// The encoded form: an object with the six field names as keys.
nlohmann::json encodeReaderLayout(const ReaderLayoutSetting& layout);
/// The layout of an encoded object; every key is required, Booleans must be
/// JSON booleans and numbers JSON numbers. No bounds are applied.
std::optional<ReaderLayoutSetting> decodeReaderLayout(const nlohmann::json& json);

}  // namespace sorvane::preview
