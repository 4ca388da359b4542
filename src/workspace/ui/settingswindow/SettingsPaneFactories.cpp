#include "workspace/ui/settingswindow/SettingsPaneFactories.h"

#include "workspace/ui/settingswindow/ExternalPaneSlots.h"
#include "workspace/ui/settingswindow/WorkspaceSettingsPanes.h"

namespace sorvane::workspace::ui {

SettingsPaneFactories standardSettingsPaneFactories(WorkspaceAppearance& appearance)
{
    return {
        {WorkspaceSettingsPane::general, [&appearance](WorkspaceState& state) { return makeGeneralPane(state, appearance); }},
        {WorkspaceSettingsPane::folders, [](WorkspaceState& state) { return makeFoldersPane(state); }},
        {WorkspaceSettingsPane::search, modelsPaneSlot},
        {WorkspaceSettingsPane::summaries, summaryPaneSlot},
        {WorkspaceSettingsPane::sync, syncPaneSlot},
        {WorkspaceSettingsPane::stars, starsPaneSlot},
        {WorkspaceSettingsPane::privacy, [](WorkspaceState&) { return makePrivacyPane(); }},
    };
}

}  // namespace sorvane::workspace::ui
