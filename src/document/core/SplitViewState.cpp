/*
 * Loads, stores and corrects the pane layout of the split view. Loading takes finite widths as
 * they are, even outside the limits; repairSidebarWidth and fittedInspectorWidth bring them into
 * range later. Apart from the defaults store, the functions keep no state and hand back a changed
 * copy or a width.
 */
#include "document/core/SplitViewState.h"

#include <algorithm>
#include <cmath>

namespace sorvane::document {

namespace {

// Integers are accepted as well as fractions; anything else leaves the caller's default in place.
void readWidth(const nlohmann::json& object, const char* name, double& into) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_number()) return;
    const double value = found->get<double>();
    if (std::isfinite(value)) into = value;
}

void readFlag(const nlohmann::json& object, const char* name, bool& into) {
    const auto found = object.find(name);
    if (found != object.end() && found->is_boolean()) into = found->get<bool>();
}

}  // namespace

std::string splitViewStateKey(std::string_view autosaveName) {
    return "NSSplitView Subview Frames " + std::string(autosaveName);
}

SplitViewState loadSplitViewState(const platform::UserDefaults* defaults, std::string_view autosaveName) {
    SplitViewState state;
    if (!defaults) return state;
    const auto stored = defaults->object(splitViewStateKey(autosaveName));
    if (!stored || !stored->is_object()) return state;
    readWidth(*stored, "sidebarWidth", state.sidebarWidth);
    readFlag(*stored, "sidebarCollapsed", state.sidebarCollapsed);
    readWidth(*stored, "inspectorWidth", state.inspectorWidth);
    readFlag(*stored, "inspectorCollapsed", state.inspectorCollapsed);
    return state;
}

void saveSplitViewState(platform::UserDefaults* defaults, std::string_view autosaveName,
                        const SplitViewState& state) {
    if (!defaults) return;
    defaults->set(splitViewStateKey(autosaveName), nlohmann::json{{"sidebarWidth", state.sidebarWidth},
                                                                   {"sidebarCollapsed", state.sidebarCollapsed},
                                                                   {"inspectorWidth", state.inspectorWidth},
                                                                   {"inspectorCollapsed", state.inspectorCollapsed}});
}

SplitViewState seedInitialSplitViewState(SplitViewState state, platform::UserDefaults* defaults) {
    // Without a store the marker could not be kept, so the state comes back unseeded.
    if (!defaults || defaults->boolValue(kMainSplitViewDidSeedInitialStateKey).value_or(false)) return state;
    state.sidebarWidth = kSidebarSeedWidth;
    // The collapsed result passes repairSidebarWidth untouched.
    state.sidebarCollapsed = true;
    defaults->setBool(kMainSplitViewDidSeedInitialStateKey, true);
    return state;
}

SplitViewState repairSidebarWidth(SplitViewState state) {
    if (state.sidebarCollapsed) return state;
    // Both limits are themselves allowed. A width of 450 goes back to 230, not to the nearer limit
    // of 400.
    if (state.sidebarWidth < kSidebarMinimumWidth || state.sidebarWidth > kSidebarMaximumWidth) {
        state.sidebarWidth = kSidebarSeedWidth;
    }
    return state;
}

double fittedInspectorWidth(const SplitViewState& state, double windowWidth) {
    double width = std::clamp(state.inspectorWidth, kInspectorMinimumWidth, kInspectorMaximumWidth);
    // A collapsed sidebar takes no room, whatever width it remembers.
    const double sidebar = state.sidebarCollapsed ? 0 : state.sidebarWidth;
    const double room = windowWidth - sidebar - kContentMinimumWidth;
    // The inspector's minimum wins over the content's. With a 230 sidebar and a saved width of
    // 500, a 1000 wide window leaves room for 350, which is used; an 800 wide one leaves 150, so
    // the inspector gets 270 and the content only 300.
    return std::max(kInspectorMinimumWidth, std::min(width, room));
}

}  // namespace sorvane::document
