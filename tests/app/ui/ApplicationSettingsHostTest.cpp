// The application's side of the appearance against a stand-in desktop portal
// on the test's own session bus (the test runs under dbus-run-session).
#include "app/ui/ApplicationSettingsHost.h"

#include "support/MainContextPump.h"
#include "support/StandInPortal.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/application.h>
#include <gtkmm/init.h>
#include <gtkmm/settings.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::app {
namespace {

constexpr std::uint32_t kDark = 1;
constexpr std::uint32_t kLight = 2;

struct NoWindows : SettingsPushWindows {
    std::vector<SettingsPushWindow*> documentWindows() override { return {}; }
};

bool prefersDark() { return Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value(); }

// What another part of the application (the workspace's general pane) does
// when the user picks "浅色" or "深色" there.
void otherCodeChooses(bool dark) { Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = dark; }

class ApplicationSettingsHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }
    void TearDown() override {
        host.reset();
        otherCodeChooses(false);
        test::drainMainContext();
    }

    void makeHost() {
        ApplicationSettingsHost::Dependencies dependencies;
        dependencies.application = application.get();
        dependencies.standard = platform::makeInMemoryDefaults();
        dependencies.shared = platform::makeInMemoryDefaults();
        dependencies.windows = &windows;
        host = std::make_unique<ApplicationSettingsHost>(std::move(dependencies));
    }
    // The desktop changes its colour scheme; returns once the change has
    // reached the application.
    void desktopTurns(test::StandInPortal& desktop, std::uint32_t scheme) {
        desktop.setColorScheme(scheme);
        ASSERT_TRUE(desktop.roundTrip());
        test::drainMainContext();
    }

    Glib::RefPtr<Gtk::Application> application = Gtk::Application::create();
    NoWindows windows;
    std::unique_ptr<ApplicationSettingsHost> host;
};

// With the document windows' appearance on Automatic the application follows
// the desktop, until another part of the application sets the appearance
// itself: that choice stays in force through later desktop changes, until the
// document side applies its appearance again.
struct ChoiceCase {
    const char* name;
    bool desktopDark;  // when the other choice is made
    bool chosenDark;
};

class FollowingTheDesktopTest : public ApplicationSettingsHostTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(FollowingTheDesktopTest, anotherChoiceOfTheAppearanceStaysInForce) {
    const auto [name, desktopDark, chosen] = GetParam();
    const auto scheme = [](bool dark) { return dark ? kDark : kLight; };
    test::StandInPortal desktop(scheme(!desktopDark));
    ASSERT_TRUE(desktop.isServing());
    makeHost();
    host->applyAppearanceMode(preview::AppearanceMode::automatic);
    ASSERT_TRUE(desktop.roundTrip());
    test::drainMainContext();
    EXPECT_EQ(prefersDark(), !desktopDark) << "Automatic follows the desktop";
    desktopTurns(desktop, scheme(desktopDark));
    EXPECT_EQ(prefersDark(), desktopDark) << "and its changes";

    otherCodeChooses(chosen);
    desktopTurns(desktop, scheme(!chosen));
    desktopTurns(desktop, scheme(chosen));
    desktopTurns(desktop, scheme(!chosen));
    EXPECT_EQ(prefersDark(), chosen) << "the other choice stays in force";

    host->applyAppearanceMode(preview::AppearanceMode::automatic);
    EXPECT_EQ(prefersDark(), !chosen) << "Automatic applied again takes the desktop's scheme";
    desktopTurns(desktop, scheme(chosen));
    EXPECT_EQ(prefersDark(), chosen) << "and follows it again";
}

INSTANTIATE_TEST_SUITE_P(Choices, FollowingTheDesktopTest,
                         ::testing::Values(ChoiceCase{"lightWhileTheDesktopIsDark", true, false},
                                           ChoiceCase{"darkWhileTheDesktopIsLight", false, true},
                                           // The choice in force already: GTK still tells of the write.
                                           ChoiceCase{"darkWhileTheDesktopIsDark", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::app
