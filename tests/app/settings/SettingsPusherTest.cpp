/*
 * Checks how a settings change travels through SettingsPusher: what is stored, in which of two
 * in-memory stores, and what each open window is asked to do. Two fake windows record the calls
 * they get and share one log with the appearance callback, so the order across windows can be
 * compared. Some changes need a full reload, while others only send a script or have the zoom read
 * again. Batches hold reloads back until the outermost one ends. The pusher is built on first use,
 * so a test can prepare or remove a store before that.
 */
#include "app/settings/SettingsPusher.h"

#include "preview/core/ThemePreset.h"
#include "render/settings/StrictLineBreaksSetting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::app {
namespace {

using preview::AppearanceMode;

// Records calls and carries nothing out. The first three flags are answers that a test sets
// beforehand; the rest is what the pusher did.
struct FakeWindow : SettingsPushWindow {
    bool preview = true;
    bool fullscreen = false;
    bool unsaved = false;
    int layouts = 0;
    int fullReloads = 0;
    int zoomReloads = 0;
    int looks = 0;
    int timerRestarts = 0;
    int openTargetRefreshes = 0;
    std::vector<std::string> scripts;
    // Empty means that the setter was not called, which a plain bool could not tell from a call
    // with false.
    std::optional<bool> keptAbove;
    std::optional<bool> buttonState;
    // Filled in by the test: the order of steps across windows.
    std::vector<std::string>* log = nullptr;
    std::string name;

    bool hasPreview() const override { return preview; }
    void applyContentWidthLayout() override {
        ++layouts;
        note("layout");
    }
    void forceFullReload() override {
        ++fullReloads;
        note("reload");
    }
    // Kept as full text, so that a test can compare the script itself and not just count it.
    void evaluateInPreview(const std::string& script) override { scripts.push_back(script); }
    void reloadZoomFromDefaults() override { ++zoomReloads; }
    void applyReaderLook() override {
        ++looks;
        note("look");
    }
    bool isFullscreen() const override { return fullscreen; }
    void setKeptAbove(bool above) override { keptAbove = above; }
    void setAlwaysOnTopButtonState(bool on) override { buttonState = on; }
    bool hasUnsavedEditorChanges() const override { return unsaved; }
    void restartAutoSaveTimer() override { ++timerRestarts; }
    void refreshOpenTargetItems() override { ++openTargetRefreshes; }

    // Zero means that the pusher asked the window for nothing; the three queries are not counted.
    // The two optionals add one each however often they were set, and also when they hold false:
    // one layout, one reload and keptAbove false give 3.
    int touches() const {
        return layouts + fullReloads + zoomReloads + looks + timerRestarts + openTargetRefreshes +
               int(scripts.size()) + int(keptAbove.has_value()) + int(buttonState.has_value());
    }
    // Gives entries such as "first:reload". Only layout, reload and look are logged, so the other
    // calls do not show up in comparisons of the log.
    void note(const std::string& step) {
        if (log) log->push_back(name + ":" + step);
    }
};

// Holds plain pointers to windows owned by the fixture and hands them out in list order, which the
// expected logs rely on.
struct FakeWindows : SettingsPushWindows {
    std::vector<FakeWindow*> list;
    std::vector<SettingsPushWindow*> documentWindows() override { return {list.begin(), list.end()}; }
};

class SettingsPusherTest : public ::testing::Test {
protected:
    SettingsPusherTest() {
        first_.name = "first";
        second_.name = "second";
        first_.log = second_.log = &log_;
        windows_.list = {&first_, &second_};
    }

    SettingsPusher& pusher() {
        // Built on the first call, with the stores as they are at that moment. A test that wants
        // no shared store has to reset shared_ before it; a later reset would not reach the
        // pusher.
        if (!pusher_) {
            SettingsPusher::Dependencies dependencies;
            dependencies.standard = standard_;
            dependencies.shared = shared_;
            dependencies.windows = &windows_;
            // Writes to the same log as the windows, so a test can see that the application's
            // appearance changes before any window is touched.
            dependencies.appearanceApplied = [this](AppearanceMode mode) {
                applied_.push_back(mode);
                log_.push_back("app:appearance");
            };
            dependencies.contentWidthChanged = [this] { ++widthMenuUpdates_; };
            dependencies.reloadSettingsControls = [this] { ++controlReloads_; };
            pusher_ = std::make_unique<SettingsPusher>(std::move(dependencies));
        }
        return *pusher_;
    }

    const preview::ThemePreset& presetOfFlavor(preview::ThemePreset::Flavor flavor) {
        for (const auto& preset : preview::ThemePreset::builtIn()) {
            if (preset.flavor == flavor) return preset;
        }
        // ADD_FAILURE marks the test as failed but does not leave the function, so a preset still
        // has to be returned.
        ADD_FAILURE() << "no built-in preset of that flavour";
        return preview::ThemePreset::builtIn().front();
    }
    ~SettingsPusherTest() override {
        // Destroying a sigc::connection does not disconnect it, so the counting slots are removed
        // here explicitly.
        for (auto& connection : connections_) connection.disconnect();
    }
    // Counts the changes made through `store` from now on.
    std::shared_ptr<int> countChanges(platform::UserDefaults& store) {
        // Shared between the slot and the test, so the counter exists as long as either needs it.
        auto count = std::make_shared<int>(0);
        connections_.push_back(store.changed().connect([count](const std::string&) { ++*count; }));
        return count;
    }

    // Two separate stores: content width, page zoom, always on top and the autosave interval are
    // expected here; appearance, alignment, line breaks, font and reader layout in shared_.
    std::shared_ptr<platform::UserDefaults> standard_ = platform::makeInMemoryDefaults();
    std::shared_ptr<platform::UserDefaults> shared_ = platform::makeInMemoryDefaults();
    FakeWindow first_;
    FakeWindow second_;
    FakeWindows windows_;
    std::vector<std::string> log_;
    std::vector<AppearanceMode> applied_;
    int widthMenuUpdates_ = 0;
    int controlReloads_ = 0;
    std::vector<sigc::connection> connections_;
    // Declared last and therefore destroyed first, while the windows, stores and counters that its
    // pointers and callbacks refer to still exist.
    std::unique_ptr<SettingsPusher> pusher_;
};

// ---- Appearance -------------------------------------------------------------

struct AppearanceCase {
    const char* name;
    preview::ThemePreset::Flavor flavor;
    // What the caller asks for; stored is what has to end up in the store and reach the callback
    // once the preset's flavour has been applied.
    AppearanceMode requested;
    AppearanceMode stored;
};

class SettingsPusherAppearanceTest : public SettingsPusherTest,
                                     public ::testing::WithParamInterface<AppearanceCase> {};

TEST_P(SettingsPusherAppearanceTest, aFixedFlavourOverridesTheRequest) {
    // The preset has to be in the store before the call, because its flavour decides the outcome:
    // dark requested under a light preset is stored as light, while a system preset leaves dark as
    // it is.
    preview::storeAppliedThemePreset(presetOfFlavor(GetParam().flavor), shared_.get());
    pusher().applyAppearanceMode(GetParam().requested);
    EXPECT_EQ(shared_->stringValue("Sorvane.appearance"), std::string(preview::rawValue(GetParam().stored)));
    EXPECT_EQ(applied_, std::vector<AppearanceMode>{GetParam().stored});
    // The look follows the reload, window by window.
    EXPECT_EQ(log_, (std::vector<std::string>{"app:appearance", "first:layout", "first:reload", "second:layout",
                                              "second:reload", "first:look", "second:look"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPusherAppearanceTest,
    ::testing::Values(
        AppearanceCase{"darkUnderLightPresetStoresLight", preview::ThemePreset::Flavor::light, AppearanceMode::dark,
                       AppearanceMode::light},
        AppearanceCase{"automaticUnderDarkPresetStoresDark", preview::ThemePreset::Flavor::dark,
                       AppearanceMode::automatic, AppearanceMode::dark},
        AppearanceCase{"systemPresetKeepsTheRequest", preview::ThemePreset::Flavor::system, AppearanceMode::dark,
                       AppearanceMode::dark}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsPusherTest, appearanceChoiceFromTheMenu) {
    pusher().selectAppearanceMode("dark");
    EXPECT_EQ(shared_->stringValue("Sorvane.appearance"), "dark");
    EXPECT_EQ(applied_, std::vector<AppearanceMode>{AppearanceMode::dark});
    EXPECT_EQ(first_.fullReloads, 1);
    EXPECT_EQ(controlReloads_, 1);

    // The mode in force, an unknown value and a fixed flavour change nothing.
    pusher().selectAppearanceMode("dark");
    // The counters below stay at 1 over this whole group, so a single call that got through would
    // show.
    pusher().selectAppearanceMode("sepia");
    pusher().selectAppearanceMode("");
    preview::storeAppliedThemePreset(presetOfFlavor(preview::ThemePreset::Flavor::light), shared_.get());
    // Light differs from the stored dark, so it is the fixed flavour that stops this choice and
    // not the comparison. The menu's choice is dropped here, whereas applyAppearanceMode would
    // store the flavour's own mode.
    pusher().selectAppearanceMode("light");
    EXPECT_EQ(shared_->stringValue("Sorvane.appearance"), "dark");
    EXPECT_EQ(applied_.size(), 1u);
    EXPECT_EQ(first_.fullReloads, 1);
    EXPECT_EQ(controlReloads_, 1);
}

// ---- Compare and store --------------------------------------------------------

struct StoredSettingCase {
    const char* name;
    // Prepares the store before the change; null means that nothing is stored, so the setting's
    // default is what the change is compared with.
    std::function<void(platform::UserDefaults&)> stored;
    std::function<void(SettingsPusher&)> apply;
    bool reloads;
};

class SettingsPusherStoredSettingTest : public SettingsPusherTest,
                                        public ::testing::WithParamInterface<StoredSettingCase> {};

TEST_P(SettingsPusherStoredSettingTest, reloadsOnlyOnAChange) {
    // Calling an empty std::function throws, so cases without a stored value skip this step. The
    // snapshot is taken afterwards and therefore includes the prepared value.
    if (GetParam().stored) GetParam().stored(*shared_);
    const auto before = shared_->dictionaryRepresentation();
    // Called for its effect: it creates the pusher, and the next line uses pusher_ directly, which
    // would be null without it.
    pusher();
    GetParam().apply(*pusher_);
    if (GetParam().reloads) {
        EXPECT_NE(shared_->dictionaryRepresentation(), before);
        EXPECT_EQ(first_.fullReloads, 1);
        EXPECT_EQ(second_.fullReloads, 1);
        EXPECT_EQ(first_.layouts, 1);
    } else {
        // The whole store is compared, so writing a default value explicitly or replacing an older
        // spelling would fail as well.
        EXPECT_EQ(shared_->dictionaryRepresentation(), before);
        EXPECT_EQ(first_.touches() + second_.touches(), 0);
    }
}

// Automatic alignment and line breaks off equal the defaults, so applying them over an empty store
// is no change. The stored font name "serif" is read as newYork, so applying newYork neither
// reloads nor rewrites the older name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsPusherStoredSettingTest,
    ::testing::Values(
        StoredSettingCase{"alignmentUnchanged",
                          [](auto& s) { preview::storeTextAlignment(preview::TextAlignmentSetting::justified, &s); },
                          [](auto& p) { p.applyTextAlignment(preview::TextAlignmentSetting::justified); }, false},
        StoredSettingCase{"automaticAlignmentOverNothingStored", nullptr,
                          [](auto& p) { p.applyTextAlignment(preview::TextAlignmentSetting::automatic); }, false},
        StoredSettingCase{"alignmentChanged", nullptr,
                          [](auto& p) { p.applyTextAlignment(preview::TextAlignmentSetting::center); }, true},
        StoredSettingCase{"lineBreaksUnchanged", [](auto& s) { preview::storeStrictLineBreaks(true, &s); },
                          [](auto& p) { p.applyStrictLineBreaks(true); }, false},
        StoredSettingCase{"lineBreaksOffOverNothingStored", nullptr,
                          [](auto& p) { p.applyStrictLineBreaks(false); }, false},
        StoredSettingCase{"lineBreaksChanged", nullptr, [](auto& p) { p.applyStrictLineBreaks(true); }, true},
        StoredSettingCase{"fontUnchanged",
                          [](auto& s) { preview::storeDocumentFont(preview::DocumentFontSetting::newYork, &s); },
                          [](auto& p) { p.applyDocumentFont(preview::DocumentFontSetting::newYork); }, false},
        StoredSettingCase{"olderSerifNameCountsAsTheSameFont",
                          [](auto& s) { s.setString("Sorvane.documentFont", "serif"); },
                          [](auto& p) { p.applyDocumentFont(preview::DocumentFontSetting::newYork); }, false},
        StoredSettingCase{"fontChanged", nullptr,
                          [](auto& p) { p.applyDocumentFont(preview::DocumentFontSetting::newYork); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsPusherTest, withoutASharedSuiteTheWindowsStillFollow) {
    // Has to come before the first pusher() call, which copies this pointer into the dependencies.
    shared_.reset();
    pusher().applyTextAlignment(preview::TextAlignmentSetting::center);
    pusher().applyAppearanceMode(AppearanceMode::dark);
    // One reload for the alignment and one for the appearance, although neither value could be
    // stored.
    EXPECT_EQ(first_.fullReloads, 2);
    EXPECT_EQ(applied_, std::vector<AppearanceMode>{AppearanceMode::dark});
}

TEST_F(SettingsPusherTest, contentWidthChoice) {
    pusher().selectContentWidth("normal");
    pusher().selectContentWidth("wide");
    // Neither word may leave a key behind: "normal" is already in force when nothing is stored,
    // and "wide" is not taken as a choice. The check is for the key's absence, not for a default
    // value.
    EXPECT_FALSE(standard_->object("Sorvane.contentWidth"));
    EXPECT_EQ(first_.touches() + widthMenuUpdates_ + controlReloads_, 0);

    pusher().selectContentWidth("fullWidth");
    EXPECT_EQ(standard_->stringValue("Sorvane.contentWidth"), "fullWidth");
    EXPECT_EQ(widthMenuUpdates_, 1);
    EXPECT_EQ(first_.fullReloads, 1);
    EXPECT_EQ(controlReloads_, 1);

    // The width in force is neither stored again nor reloaded.
    const auto changes = countChanges(*standard_);
    // The counter was connected after "fullWidth" had been stored, so that first write is not in
    // it and any change now would make it 1.
    pusher().selectContentWidth("fullWidth");
    EXPECT_EQ(*changes, 0);
    EXPECT_EQ(first_.fullReloads, 1);
    EXPECT_EQ(widthMenuUpdates_, 1);
}

// ---- Batches ------------------------------------------------------------------

TEST_F(SettingsPusherTest, threeChangesInABatchReloadEachPreviewOnce) {
    // Each of the three changes would reload on its own. Inside the batch they only set the flag
    // that needsReload reports, and the end turns it into one reload per window and clears it.
    pusher().beginCoalescedReload();
    pusher().applyTextAlignment(preview::TextAlignmentSetting::center);
    pusher().applyStrictLineBreaks(true);
    pusher().applyDocumentFont(preview::DocumentFontSetting::newYork);
    EXPECT_EQ(first_.fullReloads, 0);
    EXPECT_TRUE(pusher().batch().needsReload());
    pusher().endCoalescedReload();
    EXPECT_EQ(first_.fullReloads, 1);
    EXPECT_EQ(second_.fullReloads, 1);
    EXPECT_FALSE(pusher().batch().needsReload());
}

TEST_F(SettingsPusherTest, nestedBatchesReloadAtTheOutermostEndOnly) {
    // The depth goes 1, 2, 1, 0. The inner end brings it back to 1 and must not reload, although
    // both levels have asked for it by then; the outer end reloads once for both.
    pusher().beginCoalescedReload();
    pusher().applyTextAlignment(preview::TextAlignmentSetting::center);
    pusher().beginCoalescedReload();
    pusher().applyAppearanceMode(AppearanceMode::dark);
    pusher().endCoalescedReload();
    EXPECT_EQ(first_.fullReloads, 0);
    pusher().endCoalescedReload();
    EXPECT_EQ(first_.fullReloads, 1);
    // A batch that asked for nothing reloads nothing.
    pusher().beginCoalescedReload();
    // The count staying at 1 also shows that the request from the earlier batch was used up and
    // not carried over.
    pusher().endCoalescedReload();
    EXPECT_EQ(first_.fullReloads, 1);
}

TEST_F(SettingsPusherTest, windowsWithoutAPreviewAreSkipped) {
    first_.preview = false;
    pusher().reloadAllPreviews();
    pusher().applyTextSize(preview::TextSizeSetting::large);
    pusher().applyReaderLayout(preview::ReaderLayoutSetting{.boldText = true});
    // Each of the three calls would have left a trace in one of these counters; the second window,
    // which has a preview, gets one of each below.
    EXPECT_EQ(first_.layouts + first_.fullReloads + first_.zoomReloads + int(first_.scripts.size()), 0);
    EXPECT_EQ(second_.fullReloads, 1);
    EXPECT_EQ(second_.zoomReloads, 1);
    EXPECT_EQ(second_.scripts.size(), 1u);
}

// ---- Live layout and text size ------------------------------------------------

TEST_F(SettingsPusherTest, layoutChangeReplacesThePageStyleWithoutARender) {
    preview::ReaderLayoutSetting layout;
    layout.isCustomized = true;
    layout.lineSpacing = 99;  // stored clamped, and the page gets what is stored
    pusher().applyReaderLayout(layout);
    const auto stored = preview::loadReaderLayout(shared_.get());
    // Makes sure that clamping took place. Otherwise the script comparison below could not tell
    // the stored value from the requested one.
    EXPECT_NE(stored.lineSpacing, 99);
    ASSERT_EQ(first_.scripts.size(), 1u);
    EXPECT_EQ(first_.scripts[0], preview::ReaderLayoutSetting::liveUpdateScript(stored.rootStyle()));
    EXPECT_EQ(second_.scripts, first_.scripts);
    EXPECT_EQ(first_.fullReloads + first_.layouts, 0);

    // The stored layout again: nothing.
    pusher().applyReaderLayout(stored);
    // The call passes the layout as loaded, not the requested one: 99 was clamped on storing, so
    // only the loaded layout equals what is in the store.
    EXPECT_EQ(first_.scripts.size(), 1u);
}

TEST_F(SettingsPusherTest, textSizeIsStoredAndEveryZoomReread) {
    pusher().applyTextSize(preview::TextSizeSetting::large);
    // Large is stored as a page zoom of 1.25. Medium, the default, removes the key instead of
    // storing a factor, and the windows read the zoom again in both cases.
    EXPECT_EQ(standard_->doubleValue("Sorvane.pageZoom"), 1.25);
    pusher().applyTextSize(preview::TextSizeSetting::medium);
    EXPECT_FALSE(standard_->object("Sorvane.pageZoom"));
    EXPECT_EQ(first_.zoomReloads, 2);
    EXPECT_EQ(first_.fullReloads, 0);
}

// ---- Always on top --------------------------------------------------------------

TEST_F(SettingsPusherTest, alwaysOnTopSkipsAFullScreenWindowButNotItsButton) {
    second_.fullscreen = true;
    pusher().applyAlwaysOnTop(true);
    EXPECT_EQ(standard_->boolValue("Sorvane.alwaysOnTop"), true);
    EXPECT_EQ(first_.keptAbove, true);
    // The full-screen window does get a call, with false, so the optional holds false and is not
    // empty. Its button still shows the setting as on.
    EXPECT_EQ(second_.keptAbove, false);
    EXPECT_EQ(first_.buttonState, true);
    EXPECT_EQ(second_.buttonState, true);
    EXPECT_EQ(controlReloads_, 1);

    // The stored value again changes nothing.
    first_.keptAbove.reset();
    // keptAbove was emptied just before; otherwise it would still hold true from the first call
    // and a repeated one would go unnoticed.
    pusher().applyAlwaysOnTop(true);
    EXPECT_FALSE(first_.keptAbove);
    EXPECT_EQ(controlReloads_, 1);

    pusher().applyAlwaysOnTop(false);
    // Off is stored by removing the key, yet the windows are told false explicitly so that the
    // earlier state is undone.
    EXPECT_FALSE(standard_->object("Sorvane.alwaysOnTop"));
    EXPECT_EQ(first_.keptAbove, false);
    EXPECT_EQ(second_.buttonState, false);
    EXPECT_EQ(controlReloads_, 2);
}

// ---- Autosave ---------------------------------------------------------------------

struct AutoSaveCase {
    // The interval as requested; stored is what has to be found afterwards, which differs when the
    // request is outside the accepted values.
    std::int64_t minutes;
    std::int64_t stored;
};

class SettingsPusherAutoSaveTest : public SettingsPusherTest, public ::testing::WithParamInterface<AutoSaveCase> {};

TEST_P(SettingsPusherAutoSaveTest, storesTheNormalisedIntervalAndRestartsUnsavedWindowsOnly) {
    // Only the second window has unsaved changes, so only its timer is restarted. The first shows
    // that a window with nothing to save is left alone.
    second_.unsaved = true;
    pusher().applyAutoSaveInterval(GetParam().minutes);
    EXPECT_EQ(standard_->integerValue("Sorvane.autoSaveIntervalMinutes"), GetParam().stored);
    EXPECT_EQ(first_.timerRestarts, 0);
    EXPECT_EQ(second_.timerRestarts, 1);
}

// Values above 60 are cut to 60, so 61 and 120 both give 60. Of the negative ones -2 and -30 are
// kept as they are, while -1 and -5 become 1; 0 stays 0.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsPusherAutoSaveTest,
                         ::testing::Values(AutoSaveCase{0, 0}, AutoSaveCase{-2, -2}, AutoSaveCase{-30, -30},
                                           AutoSaveCase{-5, 1}, AutoSaveCase{-1, 1}, AutoSaveCase{120, 60},
                                           AutoSaveCase{61, 60}, AutoSaveCase{60, 60}, AutoSaveCase{1, 1},
                                           AutoSaveCase{2, 2}),
                         [](const auto& info) {
                             const auto m = info.param.minutes;
                             // A test name may not contain a minus sign, so -30 becomes "minus30",
                             // which also keeps it distinct from the positive numbers.
                             return (m < 0 ? "minus" + std::to_string(-m) : std::to_string(m));
                         });

TEST_F(SettingsPusherTest, openTargetItemsOfEveryWindow) {
    // Not tied to a preview reload or to unsaved changes: both windows are asked once.
    pusher().refreshOpenTargetItems();
    EXPECT_EQ(first_.openTargetRefreshes, 1);
    EXPECT_EQ(second_.openTargetRefreshes, 1);
}

}  // namespace
}  // namespace sorvane::app
