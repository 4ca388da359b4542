/*
 * Tests the parts of the settings window that need no window on screen: the pane filter, the size
 * and width rules, and the appearance choice. Tables of inputs go through one function each and
 * are compared with literal results. The filter cases turn the matched panes into titles first, so
 * a failure prints readable text. Two tests reach outside their inputs: one swaps ICU's default
 * locale for the whole process, and one looks up icon names in the Adwaita theme installed on the
 * machine.
 */
#include "workspace/ui/onboarding/core/GuideScreenModel.h"
#include "workspace/ui/settingswindow/core/SettingsPaneCatalog.h"
#include "workspace/ui/settingswindow/core/SettingsWindowGeometry.h"
#include "workspace/ui/settingswindow/core/WorkspaceAppearanceChoice.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <filesystem>
#include <string>
#include <vector>

namespace sorvane::workspace::ui {
namespace {

using Pane = WorkspaceSettingsPane;

std::vector<std::string> titles(const std::vector<Pane>& panes)
{
    std::vector<std::string> out;
    for (Pane pane : panes) out.emplace_back(settingsPaneTitle(pane));
    return out;
}

// The comparison is between whole vectors, so expected has to list the titles in the order the
// filter returns them; the right panes in another order fail.
struct FilterCase {
    const char* name;
    std::string query;
    std::vector<std::string> expected;
};

class SettingsFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SettingsFilter, ListsThePanesWhoseTitleHoldsTheQuery)
{
    EXPECT_EQ(titles(settingsPanesMatching(GetParam().query)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Queries, SettingsFilter,
    ::testing::Values(
        FilterCase{"Empty", "", {"通用", "文件夹", "搜索与模型", "文档概述", "云端同步", "GitHub 收藏", "隐私"}},
        FilterCase{"LowerCaseLatin", "git", {"GitHub 收藏"}},
        FilterCase{"UpperCaseLatin", "GITHUB", {"GitHub 收藏"}},
        FilterCase{"SharedCharacter", "文", {"文件夹", "文档概述"}},
        FilterCase{"WholeTitle", "同步", {"云端同步"}},
        // Never trimmed: only the title with a space holds one.
        FilterCase{"OneSpace", " ", {"GitHub 收藏"}},
        FilterCase{"TrailingSpace", "git ", {}},
        FilterCase{"LeadingSpace", " 收藏", {"GitHub 收藏"}},
        // Raw values and icon names are not searched.
        FilterCase{"RawValue", "sync", {}},
        FilterCase{"OtherRawValue", "general", {}},
        FilterCase{"IconName", "folder", {}},
        FilterCase{"NoWidthFolding", "ｇｉｔ", {}},
        FilterCase{"LongerThanAnyTitle", "GitHub 收藏夹", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFilterLocale, FoldsTheDottedCapitalIUnderTurkishRules)
{
    // "İ" folds to "i" only under the Turkic rules, so "gİt" finds GitHub
    // there; under the default rules it folds to "i̇" and finds nothing.
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(titles(settingsPanesMatching("gİt")), std::vector<std::string>{"GitHub 收藏"});
    icu::Locale::setDefault(icu::Locale("en", "US"), status);
    EXPECT_EQ(titles(settingsPanesMatching("gİt")), std::vector<std::string>{});
    // The default locale belongs to the whole process. Without this, tests that run later would
    // match under en_US instead of the locale they started with.
    icu::Locale::setDefault(previous, status);
}

// Whether the desktop's icon theme ships an icon of this name.
bool adwaitaHas(std::string_view iconName)
{
    const std::filesystem::path theme = "/usr/share/icons/Adwaita";
    // Without the theme directory this iterator throws, which fails the test instead of passing
    // for a missing icon.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(theme)) {
        // stem() drops the last extension, so folder-symbolic.svg answers to "folder-symbolic".
        // The whole stem has to match, in whichever size or category directory the file lies.
        if (entry.path().stem() == iconName) return true;
    }
    return false;
}

TEST(SettingsPaneCatalog, EveryPaneHasATitleAndAnIconTheThemeShips)
{
    for (Pane pane : kAllWorkspaceSettingsPanes) {
        EXPECT_FALSE(settingsPaneTitle(pane).empty());
        EXPECT_TRUE(adwaitaHas(settingsPaneIconName(pane))) << settingsPaneIconName(pane);
    }
    // The guide's steps name theme icons as well, so they go through the same lookup.
    for (const auto& step : kGuideSteps) EXPECT_TRUE(adwaitaHas(step.iconName)) << step.iconName;
}

struct SizeCase {
    const char* name;
    int visibleWidth;
    int visibleHeight;
    SettingsWindowSize expected;
};

class SettingsWindowFirstSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SettingsWindowFirstSize, LeavesRoomOnTheWorkArea)
{
    EXPECT_EQ(settingsWindowFirstSize(GetParam().visibleWidth, GetParam().visibleHeight), GetParam().expected);
}

// The cases pin three rules: 60 stays free across and 70 down, the size stops growing at 1060 ×
// 820, and it does not fall below 900 × 680. On 1280 × 800 the height is 800 - 70 = 730 while the
// width is capped at 1060. On 800 × 600 the minimum wins, although the window is then larger than
// the area.
INSTANTIATE_TEST_SUITE_P(
    WorkAreas, SettingsWindowFirstSize,
    ::testing::Values(SizeCase{"Laptop", 1280, 800, {1060, 730}}, SizeCase{"Large", 1920, 1080, {1060, 820}},
                      SizeCase{"ExactFit", 1120, 890, {1060, 820}}, SizeCase{"OnePixelShort", 1119, 889, {1059, 819}},
                      SizeCase{"BelowTheMinimum", 800, 600, {900, 680}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsPaneListWidth, StaysWithinItsBounds)
{
    // Both bounds are tried exactly and one step outside: 209 is raised to 210 and 231 lowered to
    // 230, while 222 between them passes unchanged.
    const std::vector<std::pair<int, int>> cases = {{0, 210}, {209, 210}, {210, 210}, {222, 222},
                                                    {230, 230}, {231, 230}, {900, 230}};
    for (const auto& [position, expected] : cases) EXPECT_EQ(clampedPaneListWidth(position), expected) << position;
}

TEST(WorkspaceAppearanceChoice, LabelsRoundTripAndDecideDarkness)
{
    for (auto choice : kAllWorkspaceAppearanceChoices) {
        EXPECT_EQ(appearanceChoiceFromLabel(appearanceChoiceLabel(choice)), choice);
    }
    // A label is the text the picker shows. An enumerator's name is not one, and it yields no
    // choice rather than a default.
    EXPECT_EQ(appearanceChoiceFromLabel("dark"), std::nullopt);

    struct Case {
        WorkspaceAppearanceChoice choice;
        // Empty means the desktop has stated no preference, which is a different input from false.
        std::optional<bool> desktop;
        bool dark;
    };
    // The desktop's value counts under followSystem, where no value means light. An explicit light
    // or dark ignores it, so dark stays dark whether the desktop is light or silent.
    const std::vector<Case> cases = {
        {WorkspaceAppearanceChoice::followSystem, std::nullopt, false},
        {WorkspaceAppearanceChoice::followSystem, false, false},
        {WorkspaceAppearanceChoice::followSystem, true, true},
        {WorkspaceAppearanceChoice::light, true, false},
        {WorkspaceAppearanceChoice::dark, false, true},
        {WorkspaceAppearanceChoice::dark, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appearancePrefersDark(c.choice, c.desktop), c.dark) << appearanceChoiceLabel(c.choice);
    }
}

}  // namespace
}  // namespace sorvane::workspace::ui
