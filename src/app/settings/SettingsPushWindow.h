#pragma once

#include <string>
#include <vector>

namespace sorvane::app {

/// One document window as the settings pushes reach it. Main thread.
class SettingsPushWindow {
public:
    virtual ~SettingsPushWindow() = default;

    /// The window's content holds a preview pane; the preview steps below are
    /// only called when it does.
    virtual bool hasPreview() const = 0;
    /// Centres or widens the reading column from the stored content width.
    virtual void applyContentWidthLayout() = 0;
    /// Forgets the loaded page (fingerprint and readiness) and, when the
    /// preview has text, loads it again in full without waiting.
    virtual void forceFullReload() = 0;
    /// Runs `script` in the shown page; its result and errors are ignored.
    virtual void evaluateInPreview(const std::string& script) = 0;
    /// Applies the stored page zoom without storing it again.
    virtual void reloadZoomFromDefaults() = 0;

    /// Window background, page background, theme colours of the page and the
    /// editor, and the panels' row colours for the current appearance.
    virtual void applyReaderLook() = 0;

    virtual bool isFullscreen() const = 0;
    /// Keeps the window above others, or lets it stack normally.
    virtual void setKeptAbove(bool above) = 0;
    /// Shows the always-on-top button on or off, when the toolbar has one.
    virtual void setAlwaysOnTopButtonState(bool on) = 0;

    virtual bool hasUnsavedEditorChanges() const = 0;
    /// Drops the autosave timer and starts one with the stored interval.
    virtual void restartAutoSaveTimer() = 0;

    /// Refreshes the open-with, open-in-AI and open-actions items.
    virtual void refreshOpenTargetItems() = 0;
};

/// The open document windows, in document order and then window order.
class SettingsPushWindows {
public:
    virtual ~SettingsPushWindows() = default;
    virtual std::vector<SettingsPushWindow*> documentWindows() = 0;
};

}  // namespace sorvane::app
