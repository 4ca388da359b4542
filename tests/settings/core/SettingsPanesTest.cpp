// The display-free parts of the settings window and its panes.
#include "platform/defaults/UserDefaults.h"
#include "render/links/LinkApproval.h"
#include "settings/core/AboutTexts.h"
#include "settings/core/GeneralPaneOptions.h"
#include "settings/core/SettingsNavigationHistory.h"
#include "settings/core/SettingsPane.h"

#include <gtest/gtest.h>

#include <regex>

namespace sorvane::settings {
namespace {

using P = SettingsPane;

// Matching is exact in case and spacing, so "general" and "About " find nothing. The theme pane's
// raw value is "Appearance", not "Theme"; renaming it to fit the enumerator would break names
// already in use.
TEST(SettingsPane, RawValuesMatchExactly)
{
    const std::pair<const char*, std::optional<SettingsPane>> cases[] = {
        {"General", P::general}, {"Reading", P::reading}, {"Appearance", P::theme}, {"Privacy", P::privacy},
        {"About", P::about},     {"general", std::nullopt}, {"Theme", std::nullopt}, {"APPEARANCE", std::nullopt},
        {"", std::nullopt},      {"About ", std::nullopt},
    };
    for (const auto& [raw, pane] : cases) EXPECT_EQ(settingsPaneFromRawValue(raw), pane) << raw;
    EXPECT_EQ(title(P::theme), "Appearance");
}

// A history step: a visit (from the sidebar), back, or forward.
enum class Step { back, forward };
using Action = std::variant<SettingsPane, Step>;

// `history` and `currentIndex` describe the state after the last action. `lastAnswer` is empty
// when that action was a visit, or when the step had nowhere to go.
struct HistoryCase {
    const char* name;
    std::vector<Action> actions;
    std::vector<SettingsPane> history;
    int currentIndex;
    std::optional<SettingsPane> lastAnswer;  // of the last back/forward
};

TEST(SettingsNavigationHistory, Cases)
{
    // In the third case two steps back lead from index 2 to 0; visiting About then drops Reading
    // and Privacy and appends, leaving two entries and index 1. Visiting the pane already shown is
    // no new visit, so it keeps the forward part.
    const HistoryCase cases[] = {
        {"new window", {P::general}, {P::general}, 0, std::nullopt},
        {"selecting the current pane adds nothing", {P::general, P::general}, {P::general}, 0, std::nullopt},
        {"back twice then another pane cuts the forward part",
         {P::general, P::reading, P::privacy, Step::back, Step::back, P::about},
         {P::general, P::about}, 1, std::nullopt},
        {"back at the first entry does nothing", {P::general, Step::back}, {P::general}, 0, std::nullopt},
        {"forward at the last entry does nothing", {P::general, P::reading, Step::forward}, {P::general, P::reading}, 1,
         std::nullopt},
        {"back then forward returns to the same pane", {P::general, P::reading, Step::back, Step::forward},
         {P::general, P::reading}, 1, P::reading},
        {"re-selecting the current pane after back keeps the forward part",
         {P::general, P::reading, P::privacy, Step::back, P::reading}, {P::general, P::reading, P::privacy}, 1,
         std::nullopt},
        {"a pane may appear twice", {P::general, P::reading, P::general, Step::back}, {P::general, P::reading, P::general},
         1, P::reading},
        {"and back again reaches the first", {P::general, P::reading, P::general, Step::back, Step::back},
         {P::general, P::reading, P::general}, 0, P::general},
    };
    for (const auto& c : cases) {
        SettingsNavigationHistory history;
        // Before the first visit there is no current entry, and -1 makes that first visit land at
        // index 0.
        EXPECT_EQ(history.currentIndex(), -1);
        std::optional<SettingsPane> answer;
        for (const auto& action : c.actions) {
            if (auto* pane = std::get_if<SettingsPane>(&action)) {
                history.visit(*pane);
                // A visit answers nothing, so an answer left from an earlier step must not reach
                // the comparison.
                answer.reset();
            } else {
                answer = std::get<Step>(action) == Step::back ? history.goBack() : history.goForward();
            }
        }
        EXPECT_EQ(history.history(), c.history) << c.name;
        EXPECT_EQ(history.currentIndex(), c.currentIndex) << c.name;
        EXPECT_EQ(answer, c.lastAnswer) << c.name;
        EXPECT_EQ(history.canGoBack(), c.currentIndex > 0) << c.name;
        // The size is cast to a signed type before 1 is subtracted, which keeps the comparison
        // with the signed index free of unsigned wraparound.
        EXPECT_EQ(history.canGoForward(), c.currentIndex < static_cast<int>(c.history.size()) - 1) << c.name;
    }
}

// "Base" is no language and is left out, while a "System Default" entry with an empty code goes
// first. A code without a known name, such as "zz", is shown as it is.
TEST(GeneralPane, LanguagesAreNamedInThemselves)
{
    const auto options = languageOptions({"Base", "de", "fa", "ja", "zz"});
    const std::vector<LanguageOption> expected = {
        {"", "System Default"}, {"de", "Deutsch"}, {"fa", "فارسی"}, {"ja", "日本語"}, {"zz", "zz"}};
    EXPECT_EQ(options, expected);
    // Two entries: "Base" is dropped and the system entry added.
    EXPECT_EQ(languageOptions({"Base", "de"}).size(), 2u);
}

TEST(GeneralPane, AutoSaveOptionsInOrder)
{
    std::vector<std::int64_t> values;
    for (const auto& option : autoSaveOptions()) values.push_back(option.minutes);
    // The order is the one shown to the user, not numeric. Negative values stand for intervals
    // shorter than a minute: -2 reads "Instant" and -30 "30 seconds".
    EXPECT_EQ(values, (std::vector<std::int64_t>{0, -2, -30, 1, 5, 10, 15, 30, 60}));
    const auto options = autoSaveOptions();
    EXPECT_EQ(options[0].text, "Never");
    EXPECT_EQ(options[1].text, "Instant");
    EXPECT_EQ(options[2].text, "30 seconds");
    EXPECT_EQ(options[3].text, "1 minute");
    EXPECT_EQ(options[4].text, "5 minutes");
    EXPECT_EQ(options[8].text, "60 minutes");
}

TEST(GeneralPane, OpenTargetGroupsLeaveOutEmptyGroups)
{
    auto choice = [](std::string id, bool ai) {
        OpenTargetChoice c;
        c.id = std::move(id);
        c.title = c.id;
        c.isAIApp = ai;
        return c;
    };
    // Flattens each group to one string, such as "AI apps: a1 a2", so a single comparison covers
    // titles, members and order.
    auto titles = [](const std::vector<OpenTargetGroup>& groups) {
        std::vector<std::string> out;
        for (const auto& g : groups) {
            out.push_back(g.title + ":");
            for (const auto& c : g.choices) out.back() += " " + c.id;
        }
        return out;
    };
    // The input mixes both kinds and starts with an editor: AI apps still come first, and each
    // group keeps the input's order.
    EXPECT_EQ(titles(openTargetGroups({choice("e1", false), choice("a1", true), choice("a2", true), choice("e2", false)})),
              (std::vector<std::string>{"AI apps: a1 a2", "Editors: e1 e2"}));
    EXPECT_EQ(titles(openTargetGroups({choice("a1", true)})), (std::vector<std::string>{"AI apps: a1"}));
    EXPECT_TRUE(openTargetGroups({}).empty());
}

TEST(GeneralPane, ResettingAppLinkApprovalsWithdrawsEarlierOnes)
{
    auto suite = platform::makeInMemoryDefaults();
    render::approveLinkScheme("zotero://select/x", suite.get());
    // Taken before the reset, because the key depends on the current generation and could not be
    // asked for afterwards.
    const std::string approvedKey = render::approvedLinkSchemeKey("zotero", suite.get());
    ASSERT_TRUE(suite->object(approvedKey));

    resetAppLinkApprovals(suite.get());
    const auto first = suite->stringValue(kApprovedLinkSchemesGenerationKey);
    ASSERT_TRUE(first);
    // Upper-case hexadecimal in the form of a random UUID: the third group starts with the version
    // digit 4, the fourth with 8, 9, A or B.
    const std::regex uuid("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    EXPECT_TRUE(std::regex_match(*first, uuid)) << *first;
    // A new generation gives the same scheme another key, so the earlier approval is no longer
    // found under the key now in force.
    EXPECT_NE(render::approvedLinkSchemeKey("zotero", suite.get()), approvedKey);
    EXPECT_FALSE(suite->object(render::approvedLinkSchemeKey("zotero", suite.get())));

    // Approving again after a reset must work under the new key, and the second reset must
    // withdraw that approval too. Reusing the first generation would leave it valid, hence the
    // check that the two differ.
    render::approveLinkScheme("zotero://select/y", suite.get());
    ASSERT_TRUE(suite->object(render::approvedLinkSchemeKey("zotero", suite.get())));
    resetAppLinkApprovals(suite.get());
    const auto second = suite->stringValue(kApprovedLinkSchemesGenerationKey);
    EXPECT_NE(first, second);
    EXPECT_FALSE(suite->object(render::approvedLinkSchemeKey("zotero", suite.get())));

    // A null store is accepted and must not crash.
    resetAppLinkApprovals(nullptr);
}

TEST(AboutPane, VersionLineAndLastCheck)
{
    // A missing version or build is replaced by an em dash, each on its own, so the line keeps its
    // shape.
    EXPECT_EQ(aboutVersionLine(std::nullopt, std::nullopt), "Version \u2014 (\u2014)");
    EXPECT_EQ(aboutVersionLine("0.1.0", std::nullopt), "Version 0.1.0 (\u2014)");
    EXPECT_EQ(aboutVersionLine("0.1.0", "71"), "Version 0.1.0 (71)");

    EXPECT_EQ(lastCheckedText(std::nullopt), "Never");
    // 2026-03-05 14:07 UTC.
    const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1772719620));
    // Locale and time zone are passed in so the result does not depend on the machine. The English
    // text has a narrow no-break space before "PM", which an ordinary space would not match.
    EXPECT_EQ(lastCheckedText(date, "en_US", "UTC"), "Mar 5, 2026, 2:07\u202fPM");
    EXPECT_EQ(lastCheckedText(date, "de_DE", "UTC"), "05.03.2026, 14:07");
}

}  // namespace
}  // namespace sorvane::settings
