/*
 * Stands in for the settings host in the model's tests by turning calls into a list of strings
 * that a test can compare whole. Appearance mode and auto-save minutes are recorded with their
 * value; other arguments are dropped. Steps that need new previews ask the batch for a reload, and
 * the batch's callback adds the reload's own entry, so begin and end decide where it lands.
 */
#pragma once

#include "settings/core/CoalescedReloadBatch.h"
#include "settings/core/SettingsHost.h"

#include <string>
#include <vector>

namespace sorvane::settings::test {

/// Records every call by name (with its argument where it has one); reloads
/// go through a real CoalescedReloadBatch.
class RecordingSettingsHost final : public SettingsHost {
public:
    std::vector<std::string> calls;
    // The callback holds `this`, so a host must stay where it was built; `calls` is declared first
    // and therefore outlives the batch.
    CoalescedReloadBatch batch{[this] { calls.push_back("reloadAllPreviews"); }};

    void promptLanguageRestart() override { calls.push_back("promptLanguageRestart"); }
    void applyAppearanceMode(preview::AppearanceMode mode) override
    {
        calls.push_back("applyAppearanceMode:" + std::string(preview::rawValue(mode)));
        batch.requestReload();
    }
    void applyTextAlignment(preview::TextAlignmentSetting) override { calls.push_back("applyTextAlignment"); }
    void applyStrictLineBreaks(bool) override { calls.push_back("applyStrictLineBreaks"); }
    void applyDocumentFont(preview::DocumentFontSetting) override
    {
        calls.push_back("applyDocumentFont");
        batch.requestReload();
    }
    void applyAlwaysOnTop(bool) override { calls.push_back("applyAlwaysOnTop"); }
    void applyReaderLook() override
    {
        calls.push_back("applyReaderLook");
        batch.requestReload();
    }
    void applyAutoSaveInterval(std::int64_t minutes) override
    {
        calls.push_back("applyAutoSaveInterval:" + std::to_string(minutes));
    }
    void applyTextSize(preview::TextSizeSetting) override { calls.push_back("applyTextSize"); }
    void applyReaderLayout(const preview::ReaderLayoutSetting&) override
    {
        calls.push_back("applyReaderLayout");
        batch.requestReload();
    }
    void refreshOpenTargetItems() override { calls.push_back("refreshOpenTargetItems"); }
    // Adds no entry itself: counting "reloadAllPreviews" gives the reloads the batch carried out,
    // not the requests.
    void reloadAllPreviews() override { batch.requestReload(); }
    void updateContentWidthMenuItems() override { calls.push_back("updateContentWidthMenuItems"); }
    void beginCoalescedReload() override { batch.begin(); }
    void endCoalescedReload() override { batch.end(); }
};

}  // namespace sorvane::settings::test
