/*
 * Carries a changed setting from the settings controls or a menu to the defaults and on to the
 * open document windows. Most operations follow one path: compare with the stored value, store the
 * new one, then push to each window, either directly or through a full preview reload. Reloads go
 * through the batch, which calls back into reloadAllPreviewsNow. Menu choices arrive as raw
 * strings and end with the settings controls re-reading the stored values.
 */
#include "app/settings/SettingsPusher.h"

#include "preview/core/PreferenceAccessors.h"
#include "preview/core/ThemePreset.h"
#include "render/settings/StrictLineBreaksSetting.h"

#include <cassert>

namespace sorvane::app {

namespace {

constexpr std::string_view kAlwaysOnTopKey = "Sorvane.alwaysOnTop";
constexpr std::string_view kAutoSaveIntervalKey = "Sorvane.autoSaveIntervalMinutes";

}  // namespace

std::int64_t normalizedAutoSaveIntervalMinutes(std::int64_t minutes) {
    // 0 means never; -2 and -30 stand for 2 and 30 seconds.
    if (minutes == 0 || minutes == -2 || minutes == -30) return minutes;
    // The special values are already handled, so the other negatives and 1 give 1: -5 becomes 1,
    // 45 stays 45 and 90 becomes 60.
    if (minutes < 2) return 1;
    if (minutes > 60) return 60;
    return minutes;
}

// The batch's callback holds `this`, so the pusher has to stay at the same address as long as the
// batch can run.
SettingsPusher::SettingsPusher(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), batch_([this] { reloadAllPreviewsNow(); }) {
    assert(dependencies_.standard && dependencies_.windows);
}

platform::UserDefaults* SettingsPusher::themeStore() const {
    // The theme preset falls back to the application's own defaults without a shared suite, unlike
    // the appearance mode, which is asked of the shared suite alone.
    return dependencies_.shared ? dependencies_.shared.get() : dependencies_.standard.get();
}

preview::AppearanceMode SettingsPusher::currentAppearanceMode() const {
    return preview::currentAppearanceMode(dependencies_.shared.get());
}

bool SettingsPusher::presetFixesAppearance() const {
    return preview::appliedThemePreset(themeStore()).flavor != preview::ThemePreset::Flavor::system;
}

// With a light preset a request for dark stores and applies light. The stored mode is not compared
// first, so repeating the same mode still reloads the previews.
void SettingsPusher::applyAppearanceMode(preview::AppearanceMode mode) {
    switch (preview::appliedThemePreset(themeStore()).flavor) {
        case preview::ThemePreset::Flavor::light: mode = preview::AppearanceMode::light; break;
        case preview::ThemePreset::Flavor::dark: mode = preview::AppearanceMode::dark; break;
        case preview::ThemePreset::Flavor::system: break;
    }
    preview::storeAppearanceMode(mode, dependencies_.shared.get());
    applyAppearance(mode);
}

void SettingsPusher::applyAppearance(preview::AppearanceMode mode) {
    if (dependencies_.appearanceApplied) dependencies_.appearanceApplied(mode);
    // Inside a batch the reload waits for its end, while the look below changes at once.
    reloadAllPreviews();
    applyReaderLook();
}

void SettingsPusher::applyTextAlignment(preview::TextAlignmentSetting alignment) {
    platform::UserDefaults* shared = dependencies_.shared.get();
    if (alignment == preview::currentTextAlignment(shared)) return;
    preview::storeTextAlignment(alignment, shared);
    reloadAllPreviews();
}

void SettingsPusher::applyStrictLineBreaks(bool strict) {
    platform::UserDefaults* shared = dependencies_.shared.get();
    if (strict == preview::currentStrictLineBreaks(shared)) return;
    preview::storeStrictLineBreaks(strict, shared);
    reloadAllPreviews();
}

void SettingsPusher::applyDocumentFont(preview::DocumentFontSetting font) {
    platform::UserDefaults* shared = dependencies_.shared.get();
    if (font == preview::currentDocumentFont(shared)) return;
    preview::storeDocumentFont(font, shared);
    reloadAllPreviews();
}

void SettingsPusher::applyReaderLayout(const preview::ReaderLayoutSetting& layout) {
    platform::UserDefaults* shared = dependencies_.shared.get();
    if (layout == preview::loadReaderLayout(shared)) return;
    // The page gets the layout as stored (clamped), which is what Glimpsa
    // and the next render read.
    std::string css = layout.rootStyle();
    // Without a suite the page gets the style of `layout` as passed, since there is no stored copy
    // to read back.
    if (shared) {
        layout.save(shared);
        css = preview::loadReaderLayout(shared).rootStyle();
    }
    const std::string script = preview::ReaderLayoutSetting::liveUpdateScript(css);
    for (SettingsPushWindow* window : dependencies_.windows->documentWindows()) {
        if (window->hasPreview()) window->evaluateInPreview(script);
    }
}

void SettingsPusher::reloadAllPreviews() { batch_.requestReload(); }

void SettingsPusher::reloadAllPreviewsNow() {
    // The window list is asked for when the reload runs, so a merged reload reaches the windows
    // open at the end of the batch.
    for (SettingsPushWindow* window : dependencies_.windows->documentWindows()) {
        if (!window->hasPreview()) continue;
        window->applyContentWidthLayout();
        window->forceFullReload();
    }
}

void SettingsPusher::applyAlwaysOnTop(bool onTop) {
    platform::UserDefaults& standard = *dependencies_.standard;
    // A flag that was never stored counts as off, so switching off on a fresh profile touches
    // nothing.
    if (onTop == standard.boolValue(kAlwaysOnTopKey).value_or(false)) return;
    preview::storeAlwaysOnTop(onTop, standard);
    const bool stored = standard.boolValue(kAlwaysOnTopKey).value_or(false);
    for (SettingsPushWindow* window : dependencies_.windows->documentWindows()) {
        // A full-screen window is not kept above, yet its button still shows the stored flag.
        window->setKeptAbove(stored && !window->isFullscreen());
        window->setAlwaysOnTopButtonState(stored);
    }
    if (dependencies_.reloadSettingsControls) dependencies_.reloadSettingsControls();
}

void SettingsPusher::applyReaderLook() {
    for (SettingsPushWindow* window : dependencies_.windows->documentWindows()) window->applyReaderLook();
}

void SettingsPusher::applyAutoSaveInterval(std::int64_t minutes) {
    // The stored value is not compared here: choosing the same interval again still restarts the
    // timers of windows with unsaved edits.
    dependencies_.standard->setInteger(kAutoSaveIntervalKey, normalizedAutoSaveIntervalMinutes(minutes));
    for (SettingsPushWindow* window : dependencies_.windows->documentWindows()) {
        if (window->hasUnsavedEditorChanges()) window->restartAutoSaveTimer();
    }
}

void SettingsPusher::applyTextSize(preview::TextSizeSetting size) {
    preview::storeTextSize(size, dependencies_.standard.get());
    for (SettingsPushWindow* window : dependencies_.windows->documentWindows()) {
        if (window->hasPreview()) window->reloadZoomFromDefaults();
    }
}

void SettingsPusher::refreshOpenTargetItems() {
    for (SettingsPushWindow* window : dependencies_.windows->documentWindows()) window->refreshOpenTargetItems();
}

void SettingsPusher::selectAppearanceMode(std::string_view raw) {
    // Tested before the raw value, so a preset's fixed appearance cannot be overwritten from the
    // menu.
    if (presetFixesAppearance()) return;
    const auto mode = preview::appearanceModeFromRawValue(raw);
    if (!mode || *mode == currentAppearanceMode()) return;
    preview::storeAppearanceMode(*mode, dependencies_.shared.get());
    applyAppearance(*mode);
    if (dependencies_.reloadSettingsControls) dependencies_.reloadSettingsControls();
}

void SettingsPusher::selectContentWidth(std::string_view raw) {
    const auto width = preview::contentWidthFromRawValue(raw);
    if (!width || *width == preview::currentContentWidth(dependencies_.standard.get())) return;
    preview::storeContentWidth(*width, dependencies_.standard.get());
    // The width is stored before this call and before the reload, because both are meant to follow
    // the stored value.
    if (dependencies_.contentWidthChanged) dependencies_.contentWidthChanged();
    reloadAllPreviews();
    if (dependencies_.reloadSettingsControls) dependencies_.reloadSettingsControls();
}

}  // namespace sorvane::app
