/*
 * Checks the texts and actions behind the welcome and guide screens without creating any widgets.
 * The parameterised tests compare fixed texts for each library phase and for sample mode. The
 * action tests run the welcome and guide functions on a real WorkspaceState from the harness,
 * while listeners note each published value as it is written. Several of them check order, because
 * a hook must find the new value already stored when it runs.
 */
#include "workspace/ui/onboarding/core/GuideScreenModel.h"
#include "workspace/ui/onboarding/core/WelcomeScreenModel.h"

#include "WorkspaceStateHarness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace::ui {
namespace {

// The name becomes the suffix of the test's name, so it must be unique within the suite and made
// of letters and digits. An expected value of std::nullopt means that the screen shows no such
// text.
struct LostAccessCase {
    const char* name;
    LibraryPhase phase;
    std::optional<std::string> expected;
};

class WelcomeLostAccess : public ::testing::TestWithParam<LostAccessCase> {};

TEST_P(WelcomeLostAccess, ShowsThePathOnlyWhenTheLibraryWasLost)
{
    EXPECT_EQ(welcomeLostAccessText(GetParam().phase), GetParam().expected);
}

// The path follows the message on its own line and is shown unescaped, spaces included. A failed
// phase carries a text too, but it must not be taken for a lost library.
INSTANTIATE_TEST_SUITE_P(
    Phases, WelcomeLostAccess,
    ::testing::Values(
        LostAccessCase{"LostAccess", LibraryPhase::lostAccess("/x/y"), "上次的资料库文件夹已不可访问，请重新选择。\n/x/y"},
        LostAccessCase{"LostAccessWithSpaces", LibraryPhase::lostAccess("/home/a b/资料"),
                       "上次的资料库文件夹已不可访问，请重新选择。\n/home/a b/资料"},
        LostAccessCase{"Idle", LibraryPhase::idle(), std::nullopt},
        LostAccessCase{"Scanning", LibraryPhase::scanning(), std::nullopt},
        LostAccessCase{"Ready", LibraryPhase::ready(), std::nullopt},
        LostAccessCase{"Empty", LibraryPhase::empty(), std::nullopt},
        LostAccessCase{"Failed", LibraryPhase::failed("读不到"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct CardCase {
    const char* name;
    bool usingSample;
    std::string_view expected;
};

class GuideSearchCard : public ::testing::TestWithParam<CardCase> {};

TEST_P(GuideSearchCard, DescribesTheLibraryShown)
{
    EXPECT_EQ(guideSearchCardDescription(GetParam().usingSample), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, GuideSearchCard,
    ::testing::Values(CardCase{"Sample", true, "搜索文件名与正文，结果里也会显示相关段落。"},
                      CardCase{"RealLibrary", false,
                               "搜索此文件夹的文件名与正文；概述文本同样可搜，语义搜索需先在设置中下载模型。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GuideTexts, HeaderAndStepLinks)
{
    EXPECT_EQ(guideHeaderText("vesk-markdowns"), "首次使用 · vesk-markdowns");
    EXPECT_EQ(kGuideSteps[0].linkText, "设置中文概述  ›");
    EXPECT_EQ(kGuideSteps[0].pane, WorkspaceSettingsPane::summaries);
    EXPECT_EQ(kGuideSteps[1].linkText, "下载搜索模型  ›");
    EXPECT_EQ(kGuideSteps[1].pane, WorkspaceSettingsPane::search);
}

// The actions over a real workspace state, recording the order in which the
// published values are written.
class OnboardingActions : public ::testing::Test {
protected:
    // The harness has to start before the listeners are connected, so that writes made during the
    // start are not recorded.
    void SetUp() override
    {
        harness.start();
        state().usingSample.willChange().connect([this](bool) { writes.push_back("usingSample"); });
        state().route.willChange().connect([this](WorkspaceRoute) { writes.push_back("route"); });
        state().query.willChange().connect([this](const std::string&) { writes.push_back("query"); });
        state().sheet.willChange().connect([this](const std::optional<WorkspaceSheet>&) { writes.push_back("sheet"); });
        state().settingsPane.willChange().connect([this](WorkspaceSettingsPane) { writes.push_back("settingsPane"); });
    }
    WorkspaceState& state() { return *harness.state; }

    test::WorkspaceStateHarness harness;
    std::vector<std::string> writes;
};

TEST_F(OnboardingActions, SampleLinkWritesSampleModeThenGuideThenAnEmptyQuery)
{
    // The old query makes the later reset visible. Setting it has already added "query" to the
    // record, so the record is cleared before the action runs.
    state().query.set("旧的");
    writes.clear();
    welcomeShowSample(state());
    EXPECT_EQ(writes, (std::vector<std::string>{"usingSample", "route", "query"}));
    EXPECT_TRUE(state().usingSample.get());
    EXPECT_EQ(state().route.get(), WorkspaceRoute::guide);
    EXPECT_EQ(state().query.get(), "");
}

TEST_F(OnboardingActions, RestoreLinkWritesTheSheetBeforeTheHookOnce)
{
    welcomeOpenRestoreSheet(state());
    EXPECT_EQ(state().sheet.get(), WorkspaceSheet::restore);

    std::vector<std::optional<WorkspaceSheet>> seen;
    // The first call left the sheet at restore. Without this reset the check inside the hook would
    // pass even if the second call wrote the sheet too late.
    state().sheet.set(std::nullopt);
    state().onSheet = [&](std::optional<WorkspaceSheet> sheet) {
        EXPECT_EQ(state().sheet.get(), WorkspaceSheet::restore);
        seen.push_back(sheet);
    };
    welcomeOpenRestoreSheet(state());
    EXPECT_EQ(seen, (std::vector<std::optional<WorkspaceSheet>>{WorkspaceSheet::restore}));
    EXPECT_EQ(state().route.get(), WorkspaceRoute::welcome);
}

TEST_F(OnboardingActions, FolderButtonOpensTheChooser)
{
    welcomeOpenFolder(state());
    // The harness's picker keeps the request and its callback instead of showing a dialog, so the
    // test can answer it by calling pending.
    ASSERT_EQ(harness.folderPicker->requests.size(), 1u);
    EXPECT_EQ(harness.folderPicker->requests[0].acceptLabel, "打开文件夹");
    // Cancelling changes nothing.
    harness.folderPicker->pending(std::nullopt);
    EXPECT_EQ(state().route.get(), WorkspaceRoute::welcome);
}

TEST_F(OnboardingActions, EverySettingsLinkStoresItsPaneBeforeTheHook)
{
    const std::vector<WorkspaceSettingsPane> panes = {kGuideSteps[0].pane, kGuideSteps[1].pane,
                                                      WorkspaceSettingsPane::sync, WorkspaceSettingsPane::stars};
    // The hook refers to a list that lives for one turn of the loop, so it is set again for each
    // pane. The list must end with exactly one entry, which rules out a second call.
    for (WorkspaceSettingsPane pane : panes) {
        std::vector<WorkspaceSettingsPane> calls;
        state().onSettings = [&](WorkspaceSettingsPane shown) {
            EXPECT_EQ(state().settingsPane.get(), shown);
            calls.push_back(shown);
        };
        openSettingsOnPane(state(), pane);
        EXPECT_EQ(calls, std::vector<WorkspaceSettingsPane>{pane}) << rawValue(pane);
    }
    // Clears the hook, whose list went away with the loop. The pane must be stored even when no
    // hook is set, and the route must stay where it was.
    state().onSettings = nullptr;
    openSettingsOnPane(state(), WorkspaceSettingsPane::privacy);
    EXPECT_EQ(state().settingsPane.get(), WorkspaceSettingsPane::privacy);
    EXPECT_EQ(state().route.get(), WorkspaceRoute::welcome);
}

TEST_F(OnboardingActions, TrySearchSearchesExactlyTheWordAndFinishingOpensTheReader)
{
    welcomeShowSample(state());
    guideTrySearch(state());
    EXPECT_EQ(state().query.get(), "设计");
    EXPECT_EQ(state().route.get(), WorkspaceRoute::search);

    // Goes back to the guide, since the search above has moved the route; finishing then starts
    // from the screen it belongs to.
    welcomeShowSample(state());
    guideFinish(state());
    EXPECT_EQ(state().route.get(), WorkspaceRoute::reader);
}

}  // namespace
}  // namespace sorvane::workspace::ui
