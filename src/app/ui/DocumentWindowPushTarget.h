#pragma once

#include "app/settings/SettingsPushWindow.h"

#include <functional>
#include <memory>
#include <vector>

namespace sorvane::document {
class DocumentWindowController;
}

namespace sorvane::app {

/// A document window as the settings pushes reach it. Main thread; must not
/// outlive the window.
class DocumentWindowPushTarget final : public SettingsPushWindow {
public:
    explicit DocumentWindowPushTarget(document::DocumentWindowController& window) : window_(window) {}

    bool hasPreview() const override { return true; }
    void applyContentWidthLayout() override;
    void forceFullReload() override;
    void evaluateInPreview(const std::string& script) override;
    void reloadZoomFromDefaults() override;
    void applyReaderLook() override;
    bool isFullscreen() const override;
    void setKeptAbove(bool above) override;
    void setAlwaysOnTopButtonState(bool on) override;
    bool hasUnsavedEditorChanges() const override;
    void restartAutoSaveTimer() override;
    void refreshOpenTargetItems() override;

private:
    document::DocumentWindowController& window_;
};

}  // namespace sorvane::app

namespace sorvane::app {

/// The open document windows for the settings pushes, read through
/// `windows` at each call. Main thread.
class DocumentWindowPushList final : public SettingsPushWindows {
public:
    using Windows = std::function<std::vector<std::shared_ptr<document::DocumentWindowController>>()>;
    explicit DocumentWindowPushList(Windows windows) : windows_(std::move(windows)) {}

    std::vector<SettingsPushWindow*> documentWindows() override;

private:
    Windows windows_;
    // Targets of the last call: they live until the next one, and the pushes
    // finish with one list before they ask for the next.
    std::vector<std::shared_ptr<document::DocumentWindowController>> held_;
    std::vector<std::unique_ptr<DocumentWindowPushTarget>> targets_;
};

}  // namespace sorvane::app
