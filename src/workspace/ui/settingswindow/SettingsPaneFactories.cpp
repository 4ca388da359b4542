/*
 * Maps each settings pane to the function that builds its widget. The settings window looks up the
 * selected pane here and calls the function with its workspace state, so nothing is built until a
 * pane is shown.
 */
#include "workspace/ui/settingswindow/SettingsPaneFactories.h"

#include "workspace/ui/settings/SettingsPanes.h"
#include "workspace/ui/settingswindow/WorkspaceSettingsPanes.h"

namespace sorvane::workspace::ui {

SettingsPaneFactories standardSettingsPaneFactories(WorkspaceAppearance& appearance)
{
    // Only the general entry captures anything. A pane left out of this map would still be listed,
    // but the window would show empty content for it.
    return {
        {WorkspaceSettingsPane::general, [&appearance](WorkspaceState& state) { return makeGeneralPane(state, appearance); }},
        {WorkspaceSettingsPane::folders, [](WorkspaceState& state) { return makeFoldersPane(state); }},
        {WorkspaceSettingsPane::search, [](WorkspaceState& state) { return makeModelsPane(state); }},
        {WorkspaceSettingsPane::summaries, [](WorkspaceState& state) { return makeSummaryPane(state); }},
        {WorkspaceSettingsPane::sync, [](WorkspaceState& state) { return makeSyncPane(state); }},
        {WorkspaceSettingsPane::stars, [](WorkspaceState& state) { return makeStarsPane(state); }},
        {WorkspaceSettingsPane::privacy, [](WorkspaceState&) { return makePrivacyPane(); }},
    };
}

}  // namespace sorvane::workspace::ui
