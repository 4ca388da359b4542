/*
 * Converts the toolbar settings to and from their stored forms. The two readers share one
 * approach: start from the defaults and overwrite only what is present and usable, so one bad
 * entry doesn't cost the others. Only the foreign reader can fill in an item arrangement.
 */
#include "document/core/ToolbarConfiguration.h"

namespace sorvane::document {

const char* toolbarDisplayModeName(ToolbarDisplayMode mode) {
    switch (mode) {
    case ToolbarDisplayMode::iconAndLabel: return "iconAndLabel";
    case ToolbarDisplayMode::labelOnly: return "labelOnly";
    case ToolbarDisplayMode::iconOnly: break;
    }
    // Placed after the switch so that a value outside the enumeration also gets a name.
    return "iconOnly";
}

std::optional<ToolbarDisplayMode> toolbarDisplayModeNamed(std::string_view name) {
    // Looks names up through toolbarDisplayModeName, so reading and writing can't disagree. The
    // match is exact, including case.
    for (auto candidate : {ToolbarDisplayMode::iconAndLabel, ToolbarDisplayMode::iconOnly,
                           ToolbarDisplayMode::labelOnly}) {
        if (name == toolbarDisplayModeName(candidate)) return candidate;
    }
    return std::nullopt;
}

nlohmann::json ToolbarConfiguration::dictionary() const {
    // The item arrangement is left out on purpose; ToolbarModel stores it under its own key.
    return {{"displayMode", toolbarDisplayModeName(displayMode)}, {"isVisible", isVisible}};
}

std::optional<ToolbarConfiguration> ToolbarConfiguration::fromDictionary(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    ToolbarConfiguration configuration;
    if (auto mode = value.find("displayMode"); mode != value.end() && mode->is_string()) {
        // An unknown name keeps the default mode instead of failing the whole dictionary.
        if (auto named = toolbarDisplayModeNamed(mode->get<std::string>())) configuration.displayMode = *named;
    }
    if (auto visible = value.find("isVisible"); visible != value.end() && visible->is_boolean()) {
        configuration.isVisible = visible->get<bool>();
    }
    return configuration;
}

std::optional<ToolbarConfiguration> ToolbarConfiguration::fromForeignDictionary(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    ToolbarConfiguration configuration;
    // 0 is the system default, which shows icons only here.
    if (auto mode = value.find("TB Display Mode"); mode != value.end() && mode->is_number_integer()) {
        switch (mode->get<long long>()) {
        case 1: configuration.displayMode = ToolbarDisplayMode::iconAndLabel; break;
        case 3: configuration.displayMode = ToolbarDisplayMode::labelOnly; break;
        default: break;
        }
    }
    if (auto shown = value.find("TB Is Shown"); shown != value.end()) {
        // The flag may be a boolean or an integer, where any value but 0 means shown.
        if (shown->is_boolean()) configuration.isVisible = shown->get<bool>();
        else if (shown->is_number_integer()) configuration.isVisible = shown->get<long long>() != 0;
    }
    if (auto items = value.find("TB Item Identifiers"); items != value.end() && items->is_array()) {
        std::vector<std::string> identifiers;
        // The arrangement is taken whole or not at all: a single entry that is no string leaves
        // itemIdentifiers unset, and the bar then keeps its items. An empty array is a valid
        // arrangement, though, and ToolbarModel empties the bar for it.
        bool allStrings = true;
        for (const auto& item : *items) {
            if (!item.is_string()) {
                allStrings = false;
                break;
            }
            identifiers.push_back(item.get<std::string>());
        }
        if (allStrings) configuration.itemIdentifiers = std::move(identifiers);
    }
    return configuration;
}

}  // namespace sorvane::document
