/*
 * Checks the three decisions behind the What's New panel: whether a launch shows it, what it
 * contains and which window carries it. The launch decision reads the last build number from a
 * defaults store and may write a new one, so its answer depends on earlier calls with the same
 * store. The other helpers work on their arguments alone. Each test that needs a store makes its
 * own in memory, which keeps the tests independent.
 */
#include "document/popups/core/WhatsNewDecision.h"
#include "document/popups/core/WhatsNewRelease.h"
#include "document/popups/core/WhatsNewWindowChoice.h"

#include <gtest/gtest.h>

namespace sorvane::document::popups {
namespace {

struct DecisionCase {
    const char* name;
    nlohmann::json stored;  // null: nothing stored
    std::int64_t current;
    bool shows;
    std::optional<std::int64_t> written;  // nothing: no write
};

TEST(WhatsNewDecisionTest, ShowsOnceAfterAnUpgradeFromAnOlderBuild) {
    // The panel belongs to build 71, and only a stored whole number below that shows it. Nothing
    // stored counts as a fresh installation, and a value of another type is replaced without
    // showing anything. The stored number never goes down: 90 stays when build 75 runs. When build
    // 65 shows the panel over a stored 70, 71 is written instead of 65, since 65 would make the
    // panel appear again at the next launch.
    const DecisionCase cases[] = {
        {"freshInstallation", nullptr, 75, false, 75},
        {"freshInstallationWithoutBuild", nullptr, 0, false, 0},
        {"storedText", "70", 80, false, 80},
        {"storedFraction", 70.5, 80, false, 80},
        {"storedBoolean", true, 80, false, 80},
        {"olderStoredNewerBuild", 70, 80, true, 80},
        {"olderStoredOlderBuild", 70, 65, true, 71},
        {"sameBuild", 75, 75, false, std::nullopt},
        {"storedNewerThanBuild", 90, 75, false, std::nullopt},
        {"newerBuild", 75, 80, false, 80},
        {"storedIsThePanelsBuild", 71, 71, false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto defaults = platform::makeInMemoryDefaults();
        if (!c.stored.is_null()) defaults->set(kWhatsNewLastBuildKey, c.stored);
        int writes = 0;
        // Connected after the stored value is set up, so that the counter sees only writes made by
        // the decision itself.
        auto connection = defaults->changed().connect([&](const std::string&) { ++writes; });
        EXPECT_EQ(shouldShowWhatsNew(*defaults, c.current), c.shows) << c.name;
        EXPECT_EQ(writes, c.written ? 1 : 0) << c.name;
        if (c.written) {
            EXPECT_EQ(defaults->object(kWhatsNewLastBuildKey), nlohmann::json(*c.written)) << c.name;
        }
    }
}

TEST(WhatsNewDecisionTest, TheNextLaunchAfterShowingShowsNothing) {
    auto defaults = platform::makeInMemoryDefaults();
    defaults->set(kWhatsNewLastBuildKey, 70);
    EXPECT_TRUE(shouldShowWhatsNew(*defaults, 80));
    EXPECT_FALSE(shouldShowWhatsNew(*defaults, 80));
}

TEST(WhatsNewDecisionTest, BuildNumbersParseAsSignedDecimalsOrZero) {
    // The whole text must be one number with at most one sign. The two ends of the 64-bit range
    // still parse, while one step past the upper end gives 0 instead of wrapping or clamping.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"+71", 71},
        {"-3", -3},
        {"71", 71},
        {"", 0},
        {"7a", 0},
        {"+", 0},
        {"+-3", 0},
        {" 71", 0},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", 0},
        {"99999999999999999999999", 0},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parseBuildNumber(text), expected) << text;
}

TEST(WhatsNewDecisionTest, ThisBuildIsNoOlderThanThePanelsRelease) {
    // With 0 every installation would see the panel at its second launch.
    EXPECT_GE(currentBuildNumber(), kWhatsNewBuild);
}

TEST(WhatsNewReleaseTest, ReleaseNotesLiveUnderTheProjectAddress) {
    EXPECT_EQ(releaseNotesURL("https://example.org/sorvane"), "https://example.org/sorvane/releases/tag/v0.0.67");
    EXPECT_EQ(releaseNotesURL(std::nullopt), std::nullopt);
}

TEST(WhatsNewReleaseTest, FeaturesHaveDistinctIdsInDisplayOrder) {
    const auto features = makeWhatsNewFeatures();
    // This must stop the test on failure, because front() and back() are undefined on an empty
    // list.
    ASSERT_EQ(features.size(), 5u);
    EXPECT_EQ(features.front().id, "epub-export");
    EXPECT_EQ(features.back().id, "instant-auto-save");
    for (std::size_t i = 0; i < features.size(); ++i)
        for (std::size_t j = i + 1; j < features.size(); ++j) EXPECT_NE(features[i].id, features[j].id);
}

struct ChoiceCase {
    const char* name;
    std::vector<WhatsNewCandidate> candidates;
    WhatsNewWindowChoice expected;
};

TEST(WhatsNewWindowChoiceTest, PicksTheFirstVisibleDocumentWindowWithoutASheet) {
    using Step = WhatsNewWindowChoice::Step;
    // The flags are, in order: visible, a document window, and already showing a sheet.
    const WhatsNewCandidate document{true, true, false};
    const WhatsNewCandidate withSheet{true, true, true};
    const WhatsNewCandidate hidden{false, true, false};
    const WhatsNewCandidate settings{true, false, false};
    // An index counts all candidates, including skipped ones, so a document behind two others is
    // 2. If sheets are all that stands in the way, the answer is to retry, with the index of the
    // first such window; with no visible document window at all it is to stop, with index 0.
    const ChoiceCase cases[] = {
        {"none", {}, {Step::stop, 0}},
        {"onlyOtherWindows", {settings, hidden}, {Step::stop, 0}},
        {"first", {document, document}, {Step::decide, 0}},
        {"skipsHiddenAndOthers", {hidden, settings, document}, {Step::decide, 2}},
        {"skipsOneWithASheet", {withSheet, settings, document}, {Step::decide, 2}},
        {"allHaveSheets", {settings, withSheet, withSheet}, {Step::retry, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(chooseWhatsNewWindow(c.candidates), c.expected) << c.name;
}

}  // namespace
}  // namespace sorvane::document::popups
