/*
 * Table-driven checks of the two steps that decide whether a document window opens as a tab.
 * takeWindowTabbingSetup turns the one-shot open flags into a setup, and shouldJoinTabGroup weighs
 * that setup against the setting, the user's preference and the state of the windows. Rows change
 * few inputs from a base case, so the name of a failing row points at the rule that broke.
 */
#include "document/core/TabJoinPolicy.h"

#include <gtest/gtest.h>

namespace sorvane::document {
namespace {

struct FlagsCase {
    const char* name;
    app::DocumentOpenFlags flags;
    WindowTabbingSetup expected;
};

class TabbingSetupTest : public testing::TestWithParam<FlagsCase> {};

TEST_P(TabbingSetupTest, FlagsAreReadOnceAndCleared) {
    auto flags = GetParam().flags;
    // The order of the three checks matters: this call has to see the case's flags, and the call
    // after the reset has to give the result of the "none" row.
    EXPECT_EQ(takeWindowTabbingSetup(flags), GetParam().expected);
    EXPECT_EQ(flags, app::DocumentOpenFlags{});
    EXPECT_EQ(takeWindowTabbingSetup(flags), (WindowTabbingSetup{true, false}));
}

// Each row lists the flags first and the expected setup second. With both flags set the result is
// {false, false}, as for newWindow alone.
INSTANTIATE_TEST_SUITE_P(Cases, TabbingSetupTest,
                         testing::Values(FlagsCase{"none", {false, false}, {true, false}},
                                         FlagsCase{"newTab", {true, false}, {true, true}},
                                         FlagsCase{"newWindow", {false, true}, {false, false}},
                                         FlagsCase{"newWindowWins", {true, true}, {false, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct JoinCase {
    const char* name;
    TabJoinInputs inputs;
    bool expected;
};

class TabJoinTest : public testing::TestWithParam<JoinCase> {};

TEST_P(TabJoinTest, Decides) { EXPECT_EQ(shouldJoinTabGroup(GetParam().inputs), GetParam().expected); }

// Fields not set here keep the defaults of TabJoinInputs. Rows that need other fields change the
// returned copy in a lambda that is called on the spot.
TabJoinInputs inputs(bool setting, WindowTabbingSetup setup = {}, bool matching = true) {
    TabJoinInputs in;
    in.opensDocumentsInTabs = setting;
    in.setup = setup;
    in.hasMatchingVisibleWindow = matching;
    return in;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TabJoinTest,
    testing::Values(JoinCase{"settingOn", inputs(true), true}, JoinCase{"settingOffManual", inputs(false), false},
                    JoinCase{"newTabFlagOverridesSetting", inputs(false, {true, true}), true},
                    JoinCase{"newWindowFlagStaysSeparate", inputs(true, {false, false}), false},
                    JoinCase{"onlyOtherKindsOfWindow", inputs(true, {}, false), false},
                    JoinCase{"alreadyVisible",
                             [] {
                                 auto in = inputs(true);
                                 in.windowIsVisible = true;
                                 return in;
                             }(),
                             false},
                    JoinCase{"preferenceAlways",
                             [] {
                                 // The setting is off, so the join can come only from the
                                 // preference.
                                 auto in = inputs(false);
                                 in.preference = UserTabbingPreference::always;
                                 return in;
                             }(),
                             true},
                    JoinCase{"inFullScreenTargetNotFullScreen",
                             [] {
                                 auto in = inputs(false);
                                 in.preference = UserTabbingPreference::inFullScreen;
                                 return in;
                             }(),
                             false},
                    JoinCase{"inFullScreenTargetFullScreen",
                             [] {
                                 // Differs from the row before only in targetIsFullScreen, which
                                 // turns the result from false to true.
                                 auto in = inputs(false);
                                 in.preference = UserTabbingPreference::inFullScreen;
                                 in.targetIsFullScreen = true;
                                 return in;
                             }(),
                             true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::document
