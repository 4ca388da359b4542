/*
 * Checks that the shared settings model follows the environment installed last: a change reaches
 * that environment's host and no earlier one. The test installs an environment, changes the
 * alignment through the shared accessor, then installs a second environment and repeats. Each host
 * keeps its own list of the alignments it was given, so the two lists show which one was called.
 */
#include "settings/core/SettingsModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorvane::settings {
namespace {

// Keeps a list of alignments and ignores every other notification, so a test can compare exactly
// what arrived and in which order.
struct RecordingHost : SettingsHost {
    std::vector<preview::TextAlignmentSetting> alignments;
    void promptLanguageRestart() override {}
    void applyAppearanceMode(preview::AppearanceMode) override {}
    void applyTextAlignment(preview::TextAlignmentSetting alignment) override { alignments.push_back(alignment); }
    void applyStrictLineBreaks(bool) override {}
    void applyDocumentFont(preview::DocumentFontSetting) override {}
    void applyAlwaysOnTop(bool) override {}
    void applyReaderLook() override {}
    void applyAutoSaveInterval(std::int64_t) override {}
    void applyTextSize(preview::TextSizeSetting) override {}
    void applyReaderLayout(const preview::ReaderLayoutSetting&) override {}
    void refreshOpenTargetItems() override {}
    void reloadAllPreviews() override {}
    void updateContentWidthMenuItems() override {}
    void beginCoalescedReload() override {}
    void endCoalescedReload() override {}
};

// The host goes in as a plain pointer and must outlive the model built from this environment. The
// standard store is new on each call, so two environments cannot influence each other through it.
SettingsEnvironment environmentWith(SettingsHost& host, std::shared_ptr<platform::UserDefaults> shared) {
    SettingsEnvironment environment;
    environment.standard = platform::makeInMemoryDefaults();
    environment.shared = std::move(shared);
    environment.host = &host;
    return environment;
}

// The application replaces the environment when it starts again (tests make
// several applications in one process): the model made before must not keep
// calling a host that is gone.
TEST(SharedSettingsModelTest, aNewEnvironmentReplacesTheModelMadeBefore) {
    RecordingHost first;
    RecordingHost second;
    auto shared = platform::makeInMemoryDefaults();
    // Stored before the model exists, so reading right later shows that the value came from the
    // shared defaults.
    preview::storeTextAlignment(preview::TextAlignmentSetting::right, shared.get());

    SettingsModel::installShared(environmentWith(first, shared));
    SettingsModel& model = SettingsModel::shared();
    EXPECT_EQ(&SettingsModel::shared(), &model);
    EXPECT_EQ(model.textAlignment(), preview::TextAlignmentSetting::right);
    model.setTextAlignment(preview::TextAlignmentSetting::center);
    EXPECT_EQ(first.alignments, std::vector<preview::TextAlignmentSetting>{preview::TextAlignmentSetting::center});

    // The reference taken above belongs to the earlier model, so from here the accessor is asked
    // again.
    SettingsModel::installShared(environmentWith(second, platform::makeInMemoryDefaults()));
    SettingsModel::shared().setTextAlignment(preview::TextAlignmentSetting::justified);
    EXPECT_EQ(first.alignments.size(), 1u);
    EXPECT_EQ(second.alignments, std::vector<preview::TextAlignmentSetting>{preview::TextAlignmentSetting::justified});
    // Both hosts are locals of this test. The shared model has to go before they do, or it would
    // be left with a pointer to a dead host.
    SettingsModel::releaseShared();
}

}  // namespace
}  // namespace sorvane::settings
