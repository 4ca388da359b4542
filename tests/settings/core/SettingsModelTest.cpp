/*
 * Checks the settings model against in-memory defaults and recording fakes: what it reads at
 * creation, what a setter stores, and which outside steps it triggers. A test fills the defaults
 * first, builds a model from the fixture's environment, acts on it, then compares the values read
 * back and the recorded calls. The environment carries plain pointers to the host, privacy
 * switches, updater and catalog, so these are declared before the model and outlive it. The later
 * tests cover the choice of the app that opens documents.
 */
#include "RecordingSettingsHost.h"
#include "settings/core/SettingsModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace sorvane::settings {
namespace {

using test::RecordingSettingsHost;

// The setters record the request and leave the flags alone, so a getter goes on answering what the
// test put into `crash` or `usage`. Tests assign those fields directly to imitate a change made
// elsewhere.
struct RecordingPrivacy final : PrivacySwitches {
    bool crash = true, usage = true;
    std::vector<std::string> calls;
    bool isCrashReportingEnabled() const override { return crash; }
    void setCrashReportingEnabled(bool on) override { calls.push_back(on ? "crash:on" : "crash:off"); }
    bool isUsageAnalyticsEnabled() const override { return usage; }
    void setUsageAnalyticsEnabled(bool on) override { calls.push_back(on ? "usage:on" : "usage:off"); }
};

// The two stores are separate, so a key written to the wrong one is not found by the expectations.
// Which store a setting lives in matters: appearance is in `shared`, content width in `standard`.
struct Fixture {
    std::shared_ptr<platform::UserDefaults> standard = platform::makeInMemoryDefaults();
    std::shared_ptr<platform::UserDefaults> shared = platform::makeInMemoryDefaults();
    RecordingSettingsHost host;
    RecordingPrivacy privacy;

    // Hands out pointers into this fixture, so the fixture must outlive a model made from the
    // result. Updater and catalog are not set here; tests that need them add them before building
    // the model.
    SettingsEnvironment environment(bool withHost = true)
    {
        SettingsEnvironment env;
        env.standard = standard;
        env.shared = shared;
        env.host = withHost ? &host : nullptr;
        env.privacy = &privacy;
        // The language the app counts as running. Together with the "en-US" preference below,
        // following the system also leads to "en", which the language cases rely on.
        env.loadedLanguage = "en";
        env.availableLanguages = {"de", "en"};
        env.preferredLanguages = [] { return std::vector<std::string>{"en-US"}; };
        return env;
    }
};

TEST(SettingsModel, CreatingAndReReadingCallNothingAndReReadingShowsOutsideChanges)
{
    Fixture f;
    f.standard->setInteger("Sorvane.autoSaveIntervalMinutes", 5);
    SettingsModel model(f.environment());
    EXPECT_EQ(model.autoSaveIntervalMinutes(), 5);

    std::vector<SettingsProperty> seen;
    model.changed().connect([&](SettingsProperty p) { seen.push_back(p); });
    // The observer was connected after creation and the stores have not changed since, so this
    // re-read must compare values rather than announce each property.
    model.reloadFromDefaults();
    EXPECT_TRUE(seen.empty()) << "nothing changed, nothing told";

    // Changed behind the model's back, as a menu command does.
    f.shared->setString("Sorvane.appearance", "dark");
    f.shared->setBool("Sorvane.strictLineBreaks", true);
    // The zoom is stored as a number but read as a named size: 1.25 comes back as `large`.
    f.standard->setDouble("Sorvane.pageZoom", 1.25);
    f.standard->setString("Sorvane.contentWidth", "fullWidth");
    f.standard->set("AppleLanguages", nlohmann::json::array({"de"}));
    // Outside the allowed range on purpose: values read from the store are normalised as assigned
    // ones are, so 75 is expected back as 60.
    f.standard->setInteger("Sorvane.autoSaveIntervalMinutes", 75);
    f.privacy.crash = false;
    model.reloadFromDefaults();

    EXPECT_EQ(model.appearance(), preview::AppearanceMode::dark);
    EXPECT_TRUE(model.strictLineBreaks());
    EXPECT_EQ(model.textSize(), preview::TextSizeSetting::large);
    EXPECT_EQ(model.contentWidth(), preview::ContentWidthSetting::fullWidth);
    EXPECT_EQ(model.appLanguage(), "de");
    EXPECT_EQ(model.autoSaveIntervalMinutes(), 60);
    EXPECT_FALSE(model.sendsCrashReports());
    // The restoring flag must be down again after the re-read, since it marks a passing state.
    EXPECT_FALSE(model.isRestoringExternalValues());
    EXPECT_NE(std::find(seen.begin(), seen.end(), SettingsProperty::appearance), seen.end());
    // front() is evaluated only when the expectation fails, that is when the list has an entry, so
    // the message is no access to an empty vector.
    EXPECT_TRUE(f.host.calls.empty()) << f.host.calls.front();
    EXPECT_TRUE(f.privacy.calls.empty());
}

// `start` is in the store before the model exists, `assigned` goes through the setter, and `kept`
// is what the getter must answer afterwards. `calls` is the host's whole list, so an extra call
// fails the case too.
struct AutoSaveCase {
    const char* name;
    std::int64_t start;
    std::int64_t assigned;
    std::int64_t kept;
    std::vector<std::string> calls;
};

class AutoSaveInterval : public testing::TestWithParam<AutoSaveCase> {};

TEST_P(AutoSaveInterval, NormalisesAndTellsTheHostOnce)
{
    const AutoSaveCase& c = GetParam();
    Fixture f;
    f.standard->setInteger("Sorvane.autoSaveIntervalMinutes", c.start);
    SettingsModel model(f.environment());
    model.setAutoSaveIntervalMinutes(c.assigned);
    EXPECT_EQ(model.autoSaveIntervalMinutes(), c.kept);
    EXPECT_EQ(f.host.calls, c.calls);
}

// Zero, -2 and -30 are kept as they are, while the other negatives tried, -1 and -31, become 1 and
// 61 becomes 60. The host receives the normalised number. With 60 stored, assigning 75 keeps 60
// and still tells the host once, whereas assigning 10 over 10 tells it nothing: the result being
// equal is not enough to skip the call.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoSaveInterval,
    testing::Values(AutoSaveCase{"off", 5, 0, 0, {"applyAutoSaveInterval:0"}},
                    AutoSaveCase{"two_seconds", 0, -2, -2, {"applyAutoSaveInterval:-2"}},
                    AutoSaveCase{"thirty_seconds", 0, -30, -30, {"applyAutoSaveInterval:-30"}},
                    AutoSaveCase{"above_range", 0, 61, 60, {"applyAutoSaveInterval:60"}},
                    AutoSaveCase{"minus_one", 0, -1, 1, {"applyAutoSaveInterval:1"}},
                    AutoSaveCase{"minus_thirty_one", 0, -31, 1, {"applyAutoSaveInterval:1"}},
                    AutoSaveCase{"above_range_at_sixty", 60, 75, 60, {"applyAutoSaveInterval:60"}},
                    AutoSaveCase{"unchanged", 10, 10, 10, {}}),
    [](const testing::TestParamInfo<AutoSaveCase>& info) { return std::string(info.param.name); });

// An empty `stored` leaves the language key absent before the model is built; an empty `chosen`
// means following the system.
struct LanguageCase {
    const char* name;
    const char* stored;
    const char* chosen;
    bool prompts;
};

class LanguageChange : public testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageChange, PromptsOnlyForAnotherLanguage)
{
    const LanguageCase& c = GetParam();
    Fixture f;
    if (*c.stored) f.standard->set("AppleLanguages", nlohmann::json::array({c.stored}));
    SettingsModel model(f.environment());
    model.setAppLanguage(c.chosen);
    // Exactly one prompt counts as prompted, so asking twice for one change fails the case that
    // expects a prompt.
    const bool prompted =
        std::count(f.host.calls.begin(), f.host.calls.end(), std::string("promptLanguageRestart")) == 1;
    EXPECT_EQ(prompted, c.prompts);
    // A chosen language is stored as a list of one. Following the system must remove the key, not
    // leave an empty list behind.
    if (*c.chosen) EXPECT_EQ(f.standard->stringArrayValue("AppleLanguages"), std::vector<std::string>{c.chosen});
    else EXPECT_FALSE(f.standard->object("AppleLanguages"));
}

// The prompt depends on the running language, not on the stored one. In the first two cases "de"
// is stored while "en" runs, and ending up at "en" needs no restart; going from nothing stored to
// "de" does.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageChange,
                         testing::Values(LanguageCase{"system_picks_running_language", "de", "", false},
                                         LanguageCase{"running_language_again", "de", "en", false},
                                         LanguageCase{"another_language", "", "de", true}),
                         [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

TEST(SettingsModel, ChangeStepsCallTheHostOnlyForRealChanges)
{
    Fixture f;
    // Makes the starting size `large`, so that choosing `small` further down is a real change.
    f.standard->setDouble("Sorvane.pageZoom", 1.25);
    SettingsModel model(f.environment());
    model.setTextSize(std::nullopt);
    EXPECT_TRUE(f.host.calls.empty()) << "an absent text size applies nothing";
    model.setTextSize(preview::TextSizeSetting::small);
    // Nothing is stored for the appearance, so the model already stands at `automatic` and this
    // must leave no entry in the list below.
    model.setAppearance(preview::AppearanceMode::automatic);  // unchanged
    model.setAlwaysOnTop(true);
    model.setContentWidth(preview::ContentWidthSetting::fullWidth);
    // The whole list is compared, which also fixes the order: the content width updates its menu
    // items before the previews reload.
    EXPECT_EQ(f.host.calls, (std::vector<std::string>{"applyTextSize", "applyAlwaysOnTop", "updateContentWidthMenuItems",
                                                       "reloadAllPreviews"}));
    EXPECT_EQ(f.standard->stringValue("Sorvane.contentWidth"), "fullWidth");

    model.setOpensMarkdownLinksInNewWindows(true);
    model.setOpensMarkdownLinksInNewWindows(false);
    EXPECT_EQ(f.standard->boolValue("Sorvane.opensMarkdownLinksInNewWindows"), false) << "false is written too";
    // This switch goes to the privacy object, which is given the new value once; the host takes no
    // part.
    model.setSendsCrashReports(false);
    EXPECT_EQ(f.privacy.calls, std::vector<std::string>{"crash:off"});
}

// A null host must be tolerated by the setters. It also decides what gets stored: the content
// width stays unwritten, while the tabs switch, which needs no host step, is still saved.
TEST(SettingsModel, WithoutHostTheHostStepsAreSkippedAndOwnWritesStillHappen)
{
    Fixture f;
    SettingsModel model(f.environment(false));
    model.setAlwaysOnTop(true);
    model.setContentWidth(preview::ContentWidthSetting::fullWidth);
    model.setOpensDocumentsInTabs(true);
    EXPECT_TRUE(f.host.calls.empty());
    EXPECT_FALSE(f.standard->object("Sorvane.contentWidth")) << "the content-width step belongs to the host";
    EXPECT_EQ(f.standard->boolValue("Sorvane.opensDocumentsInTabs"), true);
}

// Throws on an unknown name, so a renamed preset ends the test with an error instead of testing
// some other look.
const preview::ThemePreset& preset(std::string_view name)
{
    for (const auto& p : preview::ThemePreset::builtIn())
        if (p.name == name) return p;
    throw std::runtime_error("no preset");
}

// However many steps of a preset request a reload, the batch merges them into one. It must come
// last, after the host has been given the settings it should show, and a depth of 0 shows that
// begin and end were paired.
TEST(SettingsModel, ApplyPresetReloadsPreviewsOnce)
{
    Fixture f;
    SettingsModel model(f.environment());
    model.applyPreset(preset("Paper"));
    EXPECT_EQ(std::count(f.host.calls.begin(), f.host.calls.end(), std::string("reloadAllPreviews")), 1);
    EXPECT_EQ(f.host.calls.back(), "reloadAllPreviews");
    EXPECT_EQ(model.appliedPreset().name, "Paper");
    EXPECT_EQ(f.shared->stringValue("Sorvane.theme.appliedPreset"), "Paper");
    EXPECT_EQ(f.host.batch.depth(), 0);
}

TEST(SettingsModel, LightPresetSavedAsDarkComesBackLight)
{
    Fixture f;
    SettingsModel model(f.environment());
    model.applyPreset(preset("Paper"));
    // The stored look of Paper says dark, as if saved while dark was shown.
    f.shared->setString("Sorvane.appearance", "dark");
    // Moving to another preset and back makes the model apply Paper afresh over what was stored
    // meanwhile; the dark value must not survive the round trip.
    model.applyPreset(preset("Original"));
    model.applyPreset(preset("Paper"));
    EXPECT_EQ(model.appearance(), preview::AppearanceMode::light);
}

// The fixture's environment names no updater. The model then starts with checks on, downloads off
// and no date, and keeps assigned values itself without telling the host.
TEST(SettingsModel, WithoutUpdaterTheSwitchesReadOnAndOffAndChangeOnlyTheModel)
{
    Fixture f;
    SettingsModel model(f.environment());
    EXPECT_TRUE(model.checksForUpdatesAutomatically());
    EXPECT_FALSE(model.downloadsUpdatesAutomatically());
    EXPECT_FALSE(model.lastUpdateCheckDate());
    model.setChecksForUpdatesAutomatically(false);
    model.setDownloadsUpdatesAutomatically(true);
    EXPECT_FALSE(model.checksForUpdatesAutomatically());
    EXPECT_TRUE(model.downloadsUpdatesAutomatically());
    EXPECT_TRUE(f.host.calls.empty());
}

TEST(SettingsModel, UpdaterSwitchesAreMirroredBothWays)
{
    Fixture f;
    // A clock fixed at 1000 seconds lets the date of the last check be compared exactly further
    // down. The updater shares the fixture's standard store, so a key set there reaches it too.
    Updater updater(f.standard, [] { return Updater::Clock::time_point(std::chrono::seconds(1000)); });
    SettingsEnvironment env = f.environment();
    env.updater = &updater;
    SettingsModel model(std::move(env));
    model.setChecksForUpdatesAutomatically(false);
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    // No reloadFromDefaults() follows: the model has to show the updater's current state by
    // itself.
    f.standard->setBool(Updater::automaticDownloadsKey, true);  // changed elsewhere
    EXPECT_TRUE(model.downloadsUpdatesAutomatically());
    // The source is set before the check, which must answer with an UpdateCheck for the date below
    // to mean anything.
    f.standard->setString(Updater::sourceKey, "https://example.org/releases");
    ASSERT_TRUE(std::holds_alternative<UpdateCheck>(updater.checkForUpdates()));
    EXPECT_EQ(model.lastUpdateCheckDate(), Updater::Clock::time_point(std::chrono::seconds(1000)));
    EXPECT_TRUE(f.host.calls.empty());
}

// ---- Open targets ----

struct FakeCatalog final : OpenTargetCatalog {
    std::vector<LLMCandidate> ai;
    std::vector<EditorCandidate> editors;
    std::optional<std::string> storedAI;
    std::optional<std::string> storedEditor;
    // Saves are listed here and not copied into `storedAI` or `storedEditor`, so the default the
    // catalog answers stays the one the test chose.
    std::vector<std::string> saved;

    std::vector<LLMCandidate> installedLLMCandidates() const override { return ai; }
    std::vector<EditorCandidate> markdownEditorCandidates() const override { return editors; }
    // Prefers the stored id, falls back to the first of the list, and answers nothing for an empty
    // list. An id that is no longer installed therefore yields the first app.
    std::optional<LLMCandidate> defaultLLMCandidate(const std::vector<LLMCandidate>& list) const override
    {
        for (const auto& c : list)
            if (storedAI && c.target.id == *storedAI) return c;
        if (list.empty()) return std::nullopt;
        return list.front();
    }
    std::optional<EditorCandidate> defaultEditorCandidate(const std::vector<EditorCandidate>& list) const override
    {
        for (const auto& c : list)
            if (storedEditor && c.bundleID == storedEditor) return c;
        if (list.empty()) return std::nullopt;
        return list.front();
    }
    // Records the path rather than the bundle ID, which can be missing or shared by two copies.
    void saveDefaultEditor(const EditorCandidate& e) override { saved.push_back("editor:" + e.url.string()); }
    void saveDefaultLLMCandidate(const LLMCandidate& c) override { saved.push_back("llm:" + c.target.id); }
    std::string displayName(const std::filesystem::path& app) const override { return app.filename().string(); }
    std::string iconName(const std::filesystem::path&) const override { return "application-x-executable"; }
};

LLMCandidate aiApp(const char* id) { return LLMCandidate{LLMTarget{id, std::string("Title ") + id, {}, ""}, "/opt/" + std::string(id)}; }

struct OpenTargetCase {
    const char* name;
    const char* kind;  // "" for none
    std::vector<LLMCandidate> ai;
    std::vector<EditorCandidate> editors;
    std::optional<std::string> storedAI;
    std::optional<std::string> storedEditor;
    std::string selected;
};

class OpenTargetDefault : public testing::TestWithParam<OpenTargetCase> {};

// Selecting the default during a refresh must not look like a choice by the user: nothing is
// saved, the host hears nothing, and the restoring flag is down afterwards.
TEST_P(OpenTargetDefault, SelectsTheStoredDefaultWithoutSaving)
{
    const OpenTargetCase& c = GetParam();
    Fixture f;
    FakeCatalog catalog;
    catalog.ai = c.ai;
    catalog.editors = c.editors;
    catalog.storedAI = c.storedAI;
    catalog.storedEditor = c.storedEditor;
    if (*c.kind) f.standard->setString("Sorvane.defaultOpenActionKind", c.kind);
    SettingsEnvironment env = f.environment();
    env.catalog = &catalog;
    SettingsModel model(std::move(env));
    model.refreshOpenTargets();
    EXPECT_EQ(model.openTargetID(), c.selected);
    EXPECT_TRUE(catalog.saved.empty());
    EXPECT_TRUE(f.host.calls.empty());
    EXPECT_FALSE(model.isRestoringOpenTarget());
}

// Without a usable editor the "editor" kind falls back to an AI app, and a missing or unknown kind
// acts like "llm". Two copies with one bundle ID are told apart by the path inside the row's id;
// the stored ID fits both, so the first, under /opt/one, is selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenTargetDefault,
    testing::Values(
        OpenTargetCase{"editor_kind_no_editor", "editor", {aiApp("chat")}, {}, std::nullopt, std::nullopt, "llm:chat"},
        OpenTargetCase{"no_kind_first_ai",
                       "",
                       {aiApp("a"), aiApp("b")},
                       {EditorCandidate{"/usr/share/applications/ed.desktop", "ed.desktop"}},
                       std::nullopt,
                       std::nullopt,
                       "llm:a"},
        OpenTargetCase{"unknown_kind_like_llm", "other", {aiApp("a"), aiApp("b")}, {}, "b", std::nullopt, "llm:b"},
        OpenTargetCase{"two_copies_first_wins",
                       "editor",
                       {},
                       {EditorCandidate{"/opt/one/ed.desktop", "ed.desktop"}, EditorCandidate{"/opt/two/ed.desktop", "ed.desktop"}},
                       std::nullopt,
                       "ed.desktop",
                       "editor:ed.desktop:/opt/one/ed.desktop"},
        OpenTargetCase{"nothing_installed", "llm", {}, {}, std::nullopt, std::nullopt, ""}),
    [](const testing::TestParamInfo<OpenTargetCase>& info) { return std::string(info.param.name); });

// AI apps come before editors. The catalog's display name here is the file name "Writer.app", so
// the title "Writer" shows the suffix being cut, and "unknown" fills the place of the missing
// bundle ID.
TEST(OpenTargets, RowsNameEditorsWithoutBundleIDAndDropAppSuffix)
{
    FakeCatalog catalog;
    const auto rows = makeOpenTargetChoices(catalog, {aiApp("chat")}, {EditorCandidate{"/opt/Writer.app", std::nullopt}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].isAIApp);
    EXPECT_EQ(rows[0].title, "Title chat");
    EXPECT_EQ(rows[1].id, "editor:unknown:/opt/Writer.app");
    EXPECT_EQ(rows[1].title, "Writer");
}

TEST(SettingsModel, ChoosingAnOpenTargetSavesItAndUnknownIdsSaveNothing)
{
    Fixture f;
    FakeCatalog catalog;
    catalog.ai = {aiApp("a"), aiApp("b")};
    SettingsEnvironment env = f.environment();
    env.catalog = &catalog;
    SettingsModel model(std::move(env));
    model.refreshOpenTargets();
    model.setOpenTargetID("llm:none");
    EXPECT_TRUE(catalog.saved.empty());
    model.setOpenTargetID("llm:b");
    EXPECT_EQ(catalog.saved, std::vector<std::string>{"llm:b"});
    // One entry for two assignments: the unknown id neither saved anything nor made the host
    // refresh its items.
    EXPECT_EQ(f.host.calls, std::vector<std::string>{"refreshOpenTargetItems"});
}

}  // namespace
}  // namespace sorvane::settings
