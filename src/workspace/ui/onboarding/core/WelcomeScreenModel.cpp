/*
 * Carries the welcome screen's actions out on the shared WorkspaceState and derives its
 * lost-access text from the library phase, keeping no state of its own.
 */
#include "workspace/ui/onboarding/core/WelcomeScreenModel.h"

namespace sorvane::workspace::ui {

std::optional<std::string> welcomeLostAccessText(const LibraryPhase& phase)
{
    if (phase.kind != LibraryPhase::Case::lostAccess) return std::nullopt;
    return "上次的资料库文件夹已不可访问，请重新选择。\n" + phase.text;
}

void welcomeOpenFolder(WorkspaceState& state)
{
    state.chooseLibraryFolder();
}

void welcomeOpenRestoreSheet(WorkspaceState& state)
{
    state.sheet.set(WorkspaceSheet::restore);
    // The sheet is already set here, so the hook finds the request in the state.
    if (state.onSheet) state.onSheet(WorkspaceSheet::restore);
}

void welcomeShowSample(WorkspaceState& state)
{
    state.showSampleLibrary();
    // The route's own write step runs the will-change step first.
    state.route.set(WorkspaceRoute::guide);
    state.query.set("");
}

}  // namespace sorvane::workspace::ui
