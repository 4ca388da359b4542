/*
 * Turns the one-shot open flags into a window's tabbing set-up and decides whether that window
 * joins a tab group.
 */
#include "document/core/TabJoinPolicy.h"

namespace sorvane::document {

WindowTabbingSetup takeWindowTabbingSetup(app::DocumentOpenFlags& flags) {
    WindowTabbingSetup setup;
    setup.tabbingAllowed = !flags.nextDocumentOpensInNewWindow;
    // With both flags set, the new-window request wins.
    setup.joinsTabGroupOnFirstShow = flags.nextDocumentOpensInNewTab && !flags.nextDocumentOpensInNewWindow;
    flags.nextDocumentOpensInNewTab = false;
    flags.nextDocumentOpensInNewWindow = false;
    return setup;
}

bool shouldJoinTabGroup(const TabJoinInputs& inputs) {
    // These three conditions rule joining out; after them, a single reason below is enough.
    if (inputs.windowIsVisible || !inputs.setup.tabbingAllowed || !inputs.hasMatchingVisibleWindow) return false;
    return inputs.opensDocumentsInTabs || inputs.setup.joinsTabGroupOnFirstShow ||
           inputs.preference == UserTabbingPreference::always ||
           (inputs.preference == UserTabbingPreference::inFullScreen && inputs.targetIsFullScreen);
}

}  // namespace sorvane::document
