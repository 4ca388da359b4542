/*
 * Passes settings changes on to open document windows. A push target holds only a reference to its
 * window and forwards a call to the preview, editor, sidebar, toolbar or editing session behind
 * it. The push list builds a fresh set of targets on each request and returns plain pointers to
 * them, which stay usable only until the next request.
 */
#include "app/ui/DocumentWindowPushTarget.h"

#include "document/DocumentWindowController.h"
#include "document/DocumentWindowEditing.h"
#include "document/DocumentWindowToolbar.h"
#include "platform/windowlevel/WindowLevel.h"

#include <webkit/webkit.h>

namespace sorvane::app {

void DocumentWindowPushTarget::applyContentWidthLayout() { window_.previewViewController().applyContentWidthLayout(); }

void DocumentWindowPushTarget::forceFullReload() { window_.previewViewController().reloadKeepingReadingPosition(); }

void DocumentWindowPushTarget::evaluateInPreview(const std::string& script) {
    // The length goes along, so the script need not end at a null byte. Evaluation is
    // asynchronous, and with no callback its result and errors are dropped.
    webkit_web_view_evaluate_javascript(window_.previewViewController().webView().webView(), script.c_str(),
                                        gssize(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void DocumentWindowPushTarget::reloadZoomFromDefaults() {
    window_.previewViewController().webView().reloadZoomFromDefaults();
}

void DocumentWindowPushTarget::applyReaderLook() {
    window_.applyWindowAppearance();
    auto& preview = window_.previewViewController();
    preview.view().queue_draw();
    preview.applyPageBackground();
    preview.webView().applyThemeColorOverrides();
    // Null when there is no cached editor; then there is nothing to restyle.
    if (auto* editor = window_.splitViewController().cachedEditorViewController()) editor->applyThemeOverrides();
    window_.sidebar().queue_draw();
}

bool DocumentWindowPushTarget::isFullscreen() const { return window_.window().is_fullscreen(); }

void DocumentWindowPushTarget::setKeptAbove(bool above) {
    platform::setWindowLevel(window_.window(), above ? platform::WindowLevel::floating : platform::WindowLevel::normal);
}

void DocumentWindowPushTarget::setAlwaysOnTopButtonState(bool on) {
    if (auto* toolbar = window_.toolbar()) toolbar->setAlwaysOnTopButtonState(on);
}

bool DocumentWindowPushTarget::hasUnsavedEditorChanges() const { return window_.hasUnsavedEditorChanges(); }

void DocumentWindowPushTarget::refreshOpenTargetItems() { window_.updateOpenTargetItems(); }

void DocumentWindowPushTarget::restartAutoSaveTimer() { window_.editing().session().autoSaveIntervalDidChange(); }

}  // namespace sorvane::app

namespace sorvane::app {

std::vector<SettingsPushWindow*> DocumentWindowPushList::documentWindows() {
    // Targets hold bare references, so these shared pointers keep the windows alive as long as the
    // targets are in use.
    held_ = windows_();
    targets_.clear();
    std::vector<SettingsPushWindow*> windows;
    for (const auto& window : held_) {
        // Each target has its own heap allocation, so the pointers returned stay valid when the
        // vector grows and moves its elements.
        targets_.push_back(std::make_unique<DocumentWindowPushTarget>(*window));
        windows.push_back(targets_.back().get());
    }
    return windows;
}

}  // namespace sorvane::app
