// The follower against a stand-in portal that this test serves on its own
// session bus (the test runs under dbus-run-session).
#include "platform/appearance/ColorSchemeFollower.h"

#include "support/MainContextPump.h"
#include "support/StandInPortal.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvane::platform {
namespace {

using test::StandInPortal;

// Keeps each answer in order, so a test can compare the whole sequence and notice one too many.
// The callback holds this, so a recorder is declared before its follower and outlives it.
struct Recorder {
    std::vector<bool> answers;
    std::function<void(bool)> callback() {
        return [this](bool dark) { answers.push_back(dark); };
    }
    bool waitFor(std::size_t count) {
        return test::pumpUntil(nullptr, [&] { return answers.size() >= count; });
    }
};

// No portal is served here, and the follower must still answer once, with false, instead of
// staying silent.
TEST(ColorSchemeFollowerTest, withoutAPortalTheDesktopIsLight) {
    Recorder recorder;
    ColorSchemeFollower follower(recorder.callback());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.answers, std::vector<bool>{false});
    EXPECT_EQ(follower.prefersDark(), false);
}

struct ReadCase {
    const char* name;
    // A function and not a value, so that each run makes its own variant when the portal needs it.
    // Lambdas without captures convert to this pointer.
    GVariant* (*value)();
    // False serves a portal without ReadOne, where the follower has to get the value by the older
    // Read.
    bool hasReadOne;
    bool dark;
};

class ColorSchemeReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ColorSchemeReadTest, readsThePreference) {
    StandInPortal portal(GetParam().value(), GetParam().hasReadOne);
    // Checked before the follower starts: with no portal it would answer false, and the light
    // cases would pass without reading anything.
    ASSERT_TRUE(portal.isServing());
    Recorder recorder;
    ColorSchemeFollower follower(recorder.callback());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.answers, std::vector<bool>{GetParam().dark});
}

// Only the number 1 means dark. The values 0 and 2 give light, and so does a string, even one that
// says "dark".
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorSchemeReadTest,
    ::testing::Values(ReadCase{"preferDark", [] { return g_variant_new_uint32(1); }, true, true},
                      ReadCase{"preferLight", [] { return g_variant_new_uint32(2); }, true, false},
                      ReadCase{"noPreference", [] { return g_variant_new_uint32(0); }, true, false},
                      ReadCase{"wrongType", [] { return g_variant_new_string("dark"); }, true, false},
                      ReadCase{"olderPortalWithReadOnly", [] { return g_variant_new_uint32(1); }, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorSchemeFollowerTest, followsChangesOfTheColourSchemeOnly) {
    StandInPortal portal(0);
    ASSERT_TRUE(portal.isServing());
    Recorder recorder;
    ColorSchemeFollower follower(recorder.callback());
    ASSERT_TRUE(recorder.waitFor(1));

    // The first signal has the right namespace with another key, the second the right key in
    // another namespace. Both carry 1, so heeding either would add a true to the answers.
    portal.emitSettingChanged("org.freedesktop.appearance", "accent-color", g_variant_new_uint32(1));
    portal.emitSettingChanged("org.gnome.desktop.interface", "color-scheme", g_variant_new_uint32(1));
    portal.emitSettingChanged("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
    // Signals of one sender arrive in order, so by the second answer the two before it have been
    // passed over.
    ASSERT_TRUE(recorder.waitFor(2));
    portal.emitSettingChanged("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(2));
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(recorder.answers, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(follower.prefersDark(), false);
}

TEST(ColorSchemeFollowerTest, nothingArrivesAfterTheFollowerWent) {
    StandInPortal portal(1);
    ASSERT_TRUE(portal.isServing());
    Recorder recorder;
    {
        // Destroyed at once, without a turn of the main context, so its first read is still on the
        // way.
        ColorSchemeFollower follower(recorder.callback());
    }
    portal.emitSettingChanged("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(2));
    // The round trip comes after the change was sent, so a late reply or signal has had its chance
    // to reach the recorder. It makes a ReadOne call of its own, the second one in the list.
    ASSERT_TRUE(portal.roundTrip());
    // The follower's own read reached the portal before the round trip's.
    EXPECT_EQ(portal.calls(), (std::vector<std::string>{"ReadOne", "ReadOne"}));
    EXPECT_TRUE(recorder.answers.empty());
}

}  // namespace
}  // namespace sorvane::platform
