/*
 * Drives the real settings window over a workspace state and checks what the user would see: its
 * size and place, the filtered pane list, the shown pane, the divider and the dark preference. A
 * test sets the state, calls open(), acts through widgets or through the state, and then reads the
 * other side. Two loops have to turn for an effect to show, the harness's own queue and GLib's
 * main context, so waits go through pump() or settle(). The dark preference lives in
 * Gtk::Settings, which the tests share, and TearDown() puts it back to light.
 */
#include "workspace/ui/settingswindow/WorkspaceSettingsWindow.h"
#include "workspace/ui/settingswindow/WorkspaceSettingsPanes.h"

#include "WorkspaceGuiSupport.h"
#include "WorkspaceStateHarness.h"
#include "workspace/ui/settingswindow/core/SettingsPaneTexts.h"

#include "support/MainContextPump.h"
#include "support/StandInPortal.h"
#include "support/TestEnvironment.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/entry.h>
#include <gtkmm/init.h>
#include <gtkmm/settings.h>

namespace sorvane::workspace::ui {
namespace {

using namespace ui::gui;
using Pane = WorkspaceSettingsPane;

// The settings window over a real workspace state, on a 1280 × 800 screen.
class SettingsWindowTest : public ::testing::Test {
protected:
    // No Gtk::Application is created here, so gtkmm's type registration has to be started by hand.
    // Without it Glib::wrap() could not turn the C widgets found by name into their gtkmm classes.
    static void SetUpTestSuite()
    {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }
    void SetUp() override { harness.start(); }
    void TearDown() override
    {
        // GTK keeps its own reference to a toplevel, so the window is taken down explicitly before
        // its wrapper is released.
        if (window) window->destroy();
        window.reset();
        // Gtk::Settings outlives the fixture; a test that ended dark would otherwise hand that
        // preference to the next one.
        Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = false;
        // The condition holds at once, but checking it first runs the harness's queue until idle,
        // so work left by the closed window is done before the harness goes away.
        pump([] { return true; });
    }
    WorkspaceState& state() { return *harness.state; }
    // With factories given, the window builds its panes from that map; otherwise it is left to its
    // own default. Tests set settingsPane before this call when they need a certain pane from the
    // start.
    void open(std::optional<SettingsPaneFactories> factories = std::nullopt)
    {
        window = factories ? std::make_unique<WorkspaceSettingsWindow>(harness.state, appearance, *factories)
                           : std::make_unique<WorkspaceSettingsWindow>(harness.state, appearance);
        window->present();
        // Mapped alone is not enough: tests read sizes and take pictures right after open(), so it
        // also waits until the window can be drawn.
        ASSERT_TRUE(pump([&] { return window->get_mapped() && drawn(); }));
    }
    bool drawn()
    {
        // Only whether a texture came back matters. The reference is ours, so it is dropped at
        // once, and the pointer is afterwards compared with null but not used.
        GdkTexture* texture = sorvane::test::drawWindow(GTK_WIDGET(window->gobj()));
        if (texture) g_object_unref(texture);
        return texture != nullptr;
    }
    bool pump(const std::function<bool()>& done)
    {
        return sorvane::test::pumpUntil(nullptr, [&] {
            // Runs before each check, because work queued on the harness's loop is not reached by
            // turning the GLib context alone.
            harness.main.runUntilIdle();
            return done();
        });
    }
    // What is ready on both loops has run, and the window has laid itself
    // out and drawn twice more.
    void settle()
    {
        harness.main.runUntilIdle();
        sorvane::test::drainMainContext();
        sorvane::test::waitForTwoFrames(GTK_WIDGET(window->gobj()));
    }
    std::string picture(const std::string& name)
    {
        // Both queues are emptied first, so that the picture shows the state as last set. The
        // returned path is where the picture was saved, ready for meanGrey().
        harness.main.runUntilIdle();
        sorvane::test::drainMainContext();
        EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(window->gobj()), name));
        return (sorvane::test::binaryDirectory() / "test-artifacts" / name).string();
    }
    // One edit per character, at the end, as typing makes them.
    void type(const std::string& text)
    {
        auto* editable = GTK_EDITABLE(window->searchEntry().gobj());
        for (const auto& character : Glib::ustring(text)) {
            int position = 0;
            // Positions in a GtkEditable count characters, not bytes, and so does ustring::size():
            // "同步" is 2 characters but 6 bytes in UTF-8. The text is read again for each
            // character, so the insertion lands at the end even if a handler has changed it.
            position = static_cast<int>(Glib::ustring(gtk_editable_get_text(editable)).size());
            gtk_editable_insert_text(editable, Glib::ustring(1, character).c_str(), -1, &position);
        }
    }
    // Backspace until the entry is empty.
    void erase()
    {
        auto* editable = GTK_EDITABLE(window->searchEntry().gobj());
        // Stops when the length reaches 0. From "同步" the entry goes to "同" and then to "", which
        // are two separate edits and so two query changes.
        while (const int length = static_cast<int>(Glib::ustring(gtk_editable_get_text(editable)).size())) {
            gtk_editable_delete_text(editable, length - 1, length);
        }
    }
    // The border box takes in CSS padding and borders, which get_width() leaves out in GTK 4. The
    // divider's position is compared with this width, so the content width alone could fall short
    // of it.
    double borderBoxWidth(Gtk::Widget& widget)
    {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(window->split().gobj()), &bounds));
        return bounds.size.width;
    }
    // Looks the picker up afresh on each call, because switching panes builds new widgets and an
    // earlier pointer would then be stale. The result is null if the name belongs to another kind
    // of widget.
    Gtk::DropDown* picker(const char* name)
    {
        return dynamic_cast<Gtk::DropDown*>(Glib::wrap(findNamed(GTK_WIDGET(window->shownPaneWidget()->gobj()), name)));
    }

    // Members are destroyed in reverse order, so the harness, which owns the state the window was
    // built on, has to stay declared before the window.
    test::WorkspaceStateHarness harness;
    std::shared_ptr<WorkspaceAppearance> appearance = std::make_shared<WorkspaceAppearance>();
    std::unique_ptr<WorkspaceSettingsWindow> window;
};

TEST_F(SettingsWindowTest, FirstPresentFitsTheWorkAreaAndReopeningKeepsTheWindow)
{
    state().settingsPane.set(Pane::general);
    open();
    // The first-size rule gives 1060 × 730 on this screen. The size is waited for, since the X
    // server grants it some time after the window is mapped.
    ASSERT_TRUE(pump([&] { return window->get_width() == 1060 && window->get_height() == 730; }))
        << window->get_width() << " x " << window->get_height();
    EXPECT_EQ(std::string(window->get_title()), "设置");
    picture("workspace-settings-general.png");
    // Centred on the screen, as the X server places it: in its pixels, which
    // on a screen drawn at twice the size are twice as many as the window's.
    const int scale = gdk_surface_get_scale_factor(gtk_native_get_surface(GTK_NATIVE(window->gobj())));
    const auto geometry = runWhilePumping({"/usr/bin/xdotool", "search", "--name", "^设置$", "getwindowgeometry", "--shell"});
    ASSERT_TRUE(geometry);
    // The free space is halved: (1280 - 1060) / 2 = 110 across and (800 - 730) / 2 = 35 down, so
    // 220 and 70 at scale 2. The newline in the pattern keeps X=110 from matching X=1100.
    EXPECT_NE(geometry->find("X=" + std::to_string(110 * scale) + "\n"), std::string::npos) << *geometry;
    EXPECT_NE(geometry->find("Y=" + std::to_string(35 * scale) + "\n"), std::string::npos) << *geometry;

    // The user makes it smaller; closing and presenting again keeps that.
    window->set_default_size(990, 700);
    // Waits for the change rather than for exactly 990, then records the size really granted; that
    // is what reopening is compared with.
    ASSERT_TRUE(pump([&] { return window->get_width() < 1000; }));
    const int width = window->get_width();
    const int height = window->get_height();
    // GTK's list of toplevels also holds hidden windows. An unchanged count after close() shows
    // the window was hidden and not destroyed, and after present() that no second one was made.
    const unsigned toplevels = toplevelCount();
    window->close();
    ASSERT_TRUE(pump([&] { return !window->get_visible(); }));
    EXPECT_EQ(toplevelCount(), toplevels);
    window->present();
    ASSERT_TRUE(pump([&] { return window->get_mapped(); }));
    // A mapped window may not have been laid out yet, so its size is read after two more frames.
    settle();
    EXPECT_EQ(toplevelCount(), toplevels);
    EXPECT_EQ(window->get_width(), width);
    EXPECT_EQ(window->get_height(), height);
}

TEST_F(SettingsWindowTest, TypingFiltersTheListThroughTheStateAndNeverTheOtherWay)
{
    open();
    std::vector<std::string> queries;
    // The handler receives the new text, so queries becomes the full history of edits. A filter
    // that reached the state late, or twice, would show up here as a missing or doubled entry.
    state().settingsQuery.willChange().connect([&](const std::string& text) { queries.push_back(text); });
    type("同步");
    EXPECT_EQ(queries, (std::vector<std::string>{"同", "同步"}));
    EXPECT_EQ(window->listedPanes(), std::vector<Pane>{Pane::sync});
    picture("workspace-settings-filtered.png");
    erase();
    EXPECT_EQ(queries, (std::vector<std::string>{"同", "同步", "同", ""}));
    EXPECT_EQ(window->listedPanes().size(), 7u);

    // The list follows the state while the entry does not: a query set from elsewhere filters the
    // rows and leaves the typed text alone.
    state().settingsQuery.set("git");
    EXPECT_EQ(std::string(window->searchEntry().get_text()), "");
    EXPECT_EQ(window->listedPanes(), std::vector<Pane>{Pane::stars});
}

TEST_F(SettingsWindowTest, AFilteredOutPaneStaysShownWithNoRowHighlighted)
{
    state().settingsPane.set(Pane::privacy);
    open();
    picture("workspace-settings-privacy.png");
    // Kept to compare identity: the same pointer after filtering means the pane was left in place,
    // not rebuilt with the same look.
    Gtk::Widget* shown = window->shownPaneWidget();
    type("同步");
    EXPECT_EQ(window->shownPaneWidget(), shown);
    for (auto* row = window->paneList().get_first_child(); row; row = row->get_next_sibling()) {
        EXPECT_FALSE(row->has_css_class("sv-selected"));
    }
    erase();
    bool highlighted = false;
    for (auto* row = window->paneList().get_first_child(); row; row = row->get_next_sibling()) {
        // A row's widget name tells which pane it stands for, so the highlight can be checked
        // without relying on the row's position.
        if (row->has_css_class("sv-selected")) highlighted = std::string(row->get_name()) == "privacy";
    }
    EXPECT_TRUE(highlighted);
}

TEST_F(SettingsWindowTest, SwitchingPanesDropsUnsavedTextAndTheSamePaneKeepsIt)
{
    auto factories = standardSettingsPaneFactories(*appearance);
    // A bare entry stands in for the sync pane, giving the test a text that no state holds. If it
    // survives or disappears, that is down to the window keeping or rebuilding the pane.
    factories[Pane::sync] = [](WorkspaceState&) -> Gtk::Widget* {
        auto* entry = Gtk::make_managed<Gtk::Entry>();
        entry->set_name("remote");
        return entry;
    };
    state().settingsPane.set(Pane::sync);
    open(factories);
    // Asked for each time, because the widget shown is replaced on a switch. It is null when the
    // pane shown is not the entry.
    auto entry = [&] { return dynamic_cast<Gtk::Entry*>(window->shownPaneWidget()); };
    ASSERT_TRUE(entry());
    entry()->set_text("https://example.com/未保存.git");

    // A click on the row of the pane shown keeps it as it is.
    for (auto* row = window->paneList().get_first_child(); row; row = row->get_next_sibling()) {
        // activate() takes the path of a click on the row, unlike setting settingsPane directly,
        // so the window's own row handling is covered.
        if (std::string(row->get_name()) == "sync") dynamic_cast<Gtk::ListBoxRow*>(row)->activate();
    }
    ASSERT_TRUE(entry());
    EXPECT_EQ(std::string(entry()->get_text()), "https://example.com/未保存.git");

    for (auto* row = window->paneList().get_first_child(); row; row = row->get_next_sibling()) {
        if (std::string(row->get_name()) == "folders") dynamic_cast<Gtk::ListBoxRow*>(row)->activate();
    }
    EXPECT_EQ(state().settingsPane.get(), Pane::folders);
    picture("workspace-settings-folders.png");
    // Coming back runs the factory again, and the new entry starts empty.
    state().settingsPane.set(Pane::sync);
    ASSERT_TRUE(entry());
    EXPECT_EQ(std::string(entry()->get_text()), "");
}

TEST_F(SettingsWindowTest, ThePaneListKeepsItsWidthWhereverTheDividerGoes)
{
    open();
    // One position lies above the range, one below and one inside: 400 comes back as 230, 100 as
    // 210, and 221 stays.
    for (const auto& [dragged, expected] : std::vector<std::pair<int, int>>{{400, 230}, {100, 210}, {221, 221}}) {
        window->split().set_position(dragged);
        settle();
        EXPECT_EQ(window->split().get_position(), expected) << dragged;
        EXPECT_EQ(borderBoxWidth(*window->split().get_start_child()), expected) << dragged;
        EXPECT_GE(borderBoxWidth(*window->split().get_end_child()), 620) << dragged;
    }
}

TEST_F(SettingsWindowTest, DarkDarkensTheWindowAndThePickerKeepsItAfterAPaneSwitch)
{
    state().settingsPane.set(Pane::general);
    open();
    // The mean grey runs from 0 for black to 1 for white, so the dark picture below has to be at
    // least a fifth of the whole range darker, for example under 0.7 after a light 0.9.
    const auto light = meanGrey(picture("workspace-settings-light.png"));
    ASSERT_TRUE(light);
    // The picker's positions are 0 for following the system, 1 for light and 2 for dark.
    ASSERT_EQ(picker("外观")->get_selected(), 0u);
    picker("外观")->set_selected(2);
    EXPECT_EQ(appearance->choice(), WorkspaceAppearanceChoice::dark);
    EXPECT_TRUE(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value());
    const auto dark = meanGrey(picture("workspace-settings-dark.png"));
    ASSERT_TRUE(dark);
    EXPECT_LT(*dark, *light - 0.2) << *light << " -> " << *dark;

    // Going to another pane and back rebuilds the general pane, so its pickers have to take their
    // positions from the shared appearance and not from the old widgets.
    state().settingsPane.set(Pane::folders);
    state().settingsPane.set(Pane::general);
    EXPECT_EQ(picker("外观")->get_selected(), 2u);
    EXPECT_EQ(picker("文字大小")->get_selected(), 1u);
    // The text size changes nothing but its picker.
    picker("文字大小")->set_selected(2);
    EXPECT_TRUE(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value());

    picker("外观")->set_selected(1);
    EXPECT_FALSE(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value());

    // Following the system: this session bus has no desktop portal, which
    // means light, also once the portal's silence has been heard.
    picker("外观")->set_selected(2);
    picker("外观")->set_selected(0);
    EXPECT_EQ(appearance->choice(), WorkspaceAppearanceChoice::followSystem);
    EXPECT_FALSE(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value());
    // The portal's answer, asked for on the session bus, has come back.
    ASSERT_TRUE(sessionBusRoundTrip());
    settle();
    EXPECT_FALSE(Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value());
}

// "跟随系统" follows the desktop until another part of the application (the
// document windows' own appearance setting) chooses light or dark; the
// desktop changing afterwards leaves that choice in force.
TEST_F(SettingsWindowTest, FollowingTheSystemEndsWhenTheApplicationChoosesItsOwnAppearance)
{
    sorvane::test::StandInPortal desktop(2);
    ASSERT_TRUE(desktop.isServing());
    const auto prefersDark = [] {
        return Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme().get_value();
    };
    const auto desktopTurns = [&](std::uint32_t scheme) {
        desktop.setColorScheme(scheme);
        ASSERT_TRUE(desktop.roundTrip());
        // The news of the change is delivered on the main context, so it is drained before a test
        // reads the preference.
        sorvane::test::drainMainContext();
    };
    appearance->apply(WorkspaceAppearanceChoice::followSystem);
    ASSERT_TRUE(desktop.roundTrip());
    sorvane::test::drainMainContext();
    EXPECT_FALSE(prefersDark());
    desktopTurns(1);
    EXPECT_TRUE(prefersDark()) << "the workspace follows the desktop";

    // The document side's appearance setting chooses light.
    Gtk::Settings::get_default()->property_gtk_application_prefer_dark_theme() = false;
    // The desktop already stood at 1, so it goes to 2 first; the 1 that follows is then a real
    // change, and would darken the window if the desktop were still followed.
    desktopTurns(2);
    desktopTurns(1);
    EXPECT_FALSE(prefersDark()) << "the application's own choice stays in force";

    // Choosing it again follows the desktop again.
    appearance->apply(WorkspaceAppearanceChoice::followSystem);
    // The desktop was left at 1, and the preference is dark straight after apply(), with no round
    // trip in between.
    EXPECT_TRUE(prefersDark());
    desktopTurns(2);
    EXPECT_FALSE(prefersDark());
}

// The document side's follower of the desktop stops once other code writes
// the preference, so a light or dark choice is written even when it is
// already in force: the desktop turning afterwards must not undo it.
TEST_F(SettingsWindowTest, AChoiceAlreadyInForceIsStillWrittenForTheOtherSide)
{
    struct Case {
        WorkspaceAppearanceChoice choice;
        bool inForce;
    };
    for (const auto& [choice, inForce] : {Case{WorkspaceAppearanceChoice::dark, true},
                                          Case{WorkspaceAppearanceChoice::light, false}}) {
        auto settings = Gtk::Settings::get_default();
        settings->property_gtk_application_prefer_dark_theme() = inForce;
        int writes = 0;
        // GObject notifies on a plain property write even if the value stays the same, which lets
        // this count see a write that changes nothing. It is connected after the setup write
        // above, so that one is not counted.
        auto watch = settings->property_gtk_application_prefer_dark_theme().signal_changed().connect(
            [&] { ++writes; });
        appearance->apply(choice);
        // The handler refers to a local counter while the settings object lives on, so it has to
        // go before the loop body ends.
        watch.disconnect();
        EXPECT_EQ(settings->property_gtk_application_prefer_dark_theme().get_value(), inForce);
        EXPECT_EQ(writes, 1) << "choice " << static_cast<int>(choice);
    }
}

TEST_F(SettingsWindowTest, SummariesSwitchAndFoldersPaneFollowTheState)
{
    state().settingsPane.set(Pane::general);
    open();
    auto* toggle = GTK_SWITCH(findNamed(GTK_WIDGET(window->shownPaneWidget()->gobj()), "显示一句中文概述"));
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(gtk_switch_get_active(toggle));
    // Checked in both directions: the switch writes to the state here, and the state moves the
    // switch below.
    gtk_switch_set_active(toggle, false);
    EXPECT_FALSE(state().summariesVisible.get());
    state().setSummariesVisible(true);
    EXPECT_TRUE(gtk_switch_get_active(toggle));

    state().settingsPane.set(Pane::folders);
    GtkWidget* pane = GTK_WIDGET(window->shownPaneWidget()->gobj());
    EXPECT_TRUE(showsLabel(pane, std::string(kFoldersSampleExplanation)));
    EXPECT_TRUE(showsLabel(pane, state().folderPath.get()));
    // The pane is already on screen, so the new name has to reach its label without a switch of
    // panes.
    state().folderName.set("笔记");
    EXPECT_TRUE(showsLabel(pane, "笔记"));
}

}  // namespace
}  // namespace sorvane::workspace::ui
