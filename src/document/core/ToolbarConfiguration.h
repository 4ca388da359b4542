#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::document {

/// How the main toolbar shows its items.
enum class ToolbarDisplayMode { iconAndLabel, iconOnly, labelOnly };

/// The stored name of `mode` ("iconAndLabel", "iconOnly", "labelOnly").
const char* toolbarDisplayModeName(ToolbarDisplayMode mode);
/// The mode stored as `name`; nothing for any other text.
std::optional<ToolbarDisplayMode> toolbarDisplayModeNamed(std::string_view name);

/// The toolbar's own settings, stored as one dictionary: how items show and
/// whether the bar shows at all. The arrangement of items is stored apart.
struct ToolbarConfiguration {
    ToolbarDisplayMode displayMode = ToolbarDisplayMode::iconOnly;
    bool isVisible = true;
    /// Only from the other platform's stored configuration, which also
    /// carried the arrangement; never written.
    std::optional<std::vector<std::string>> itemIdentifiers;

    bool operator==(const ToolbarConfiguration&) const = default;

    /// {"displayMode": "iconOnly", "isVisible": true}.
    nlohmann::json dictionary() const;
    /// Our own dictionary; nothing when `value` is no object. Keys that are
    /// absent or of the wrong kind keep their defaults.
    static std::optional<ToolbarConfiguration> fromDictionary(const nlohmann::json& value);
    /// The dictionary the other platform's toolbar kept ("TB Display Mode",
    /// "TB Is Shown", "TB Item Identifiers"); nothing when it is no object.
    static std::optional<ToolbarConfiguration> fromForeignDictionary(const nlohmann::json& value);
};

}  // namespace sorvane::document
