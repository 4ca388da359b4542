// The settings window and its five panes, on screen with a window manager
// (openbox) that records the window's stacking state for `xprop`.
#include "app/core/ApplicationInfo.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/windowlevel/WindowLevel.h"
#include "settings/core/GeneralPaneOptions.h"
#include "settings/core/RecordingSettingsHost.h"
#include "settings/core/SettingsModel.h"
#include "settings/core/Updater.h"
#include "settings/ui/AboutSettingsView.h"
#include "settings/ui/CustomizeThemeSheet.h"
#include "settings/ui/GeneralSettingsView.h"
#include "settings/ui/PrivacySettingsView.h"
#include "settings/ui/ReadingSettingsView.h"
#include "settings/ui/SettingsWindow.h"
#include "settings/ui/SheetRegistry.h"
#include "settings/ui/ThemeSettingsView.h"
#include "support/MainContextPump.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/messagedialog.h>

#include <array>
#include <cstdio>
#include <memory>

// From GDK's X11 header, whose macros (None, Bool) clash with the test
// framework's names.
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

namespace sorvane::settings::ui {
namespace {

using sorvane::test::pumpUntil;
using P = SettingsPane;

// Emits the signal on the button itself, so its handlers have run when this returns. No pointer
// event is involved and an insensitive button is not refused, which is why the tests check
// get_sensitive() separately.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// Runs what is ready, then saves the window's picture once it has drawn two
// more frames.
bool savePicture(Gtk::Widget& window, const std::string& name)
{
    sorvane::test::drainMainContext();
    return sorvane::test::saveScreenshot(GTK_WIDGET(window.gobj()), name);
}

// Asks the X server through an xprop child process, so the answer is the state the window manager
// recorded and not GTK's own idea of it. The window must already have an X11 surface, since its
// XID goes on the command line. If the pipe cannot be opened, the result is an empty string.
std::string netWmState(Gtk::Window& window)
{
    const auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window.gobj())));
    std::string output;
    // The deleter closes the pipe and waits for xprop on every way out. unique_ptr skips the
    // deleter for a null pointer, so a failed popen needs no branch of its own.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("xprop -id " + std::to_string(xid) + " _NET_WM_STATE").c_str(), "r"), pclose);
    // fgets takes at most 511 characters a turn and keeps the terminating null, so a longer line
    // arrives in pieces that the loop joins again.
    std::array<char, 512> buffer{};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
    return output;
}

// The getters answer true whatever was set, and the setters just append to `calls`. A pane built
// on this starts with both switches on, and an empty `calls` proves that nothing was written back
// while it filled them in.
struct RecordingPrivacy final : PrivacySwitches {
    std::vector<std::string> calls;
    bool isCrashReportingEnabled() const override { return true; }
    void setCrashReportingEnabled(bool on) override { calls.push_back(on ? "crash:on" : "crash:off"); }
    bool isUsageAnalyticsEnabled() const override { return true; }
    void setUsageAnalyticsEnabled(bool on) override { calls.push_back(on ? "usage:on" : "usage:off"); }
};

// Two installed AI applications and no editors.
struct FakeCatalog final : OpenTargetCatalog {
    // What was saved, in order. An AI application is stored as "llm:" and its id, so a repeated or
    // wrong save shows up when the whole vector is compared.
    std::vector<std::string> saved;
    std::vector<LLMCandidate> installedLLMCandidates() const override
    {
        return {{{"chat", "Chat", {}, ""}, "/apps/chat.desktop"}, {{"notes", "Notes AI", {}, ""}, "/apps/notes.desktop"}};
    }
    std::vector<EditorCandidate> markdownEditorCandidates() const override { return {}; }
    std::optional<LLMCandidate> defaultLLMCandidate(const std::vector<LLMCandidate>& c) const override
    {
        // front() on an empty vector is undefined, so an empty list answers nullopt. For the two
        // applications above the default is "chat", which gives the picker its first label.
        return c.empty() ? std::nullopt : std::optional(c.front());
    }
    std::optional<EditorCandidate> defaultEditorCandidate(const std::vector<EditorCandidate>&) const override
    {
        return std::nullopt;
    }
    void saveDefaultEditor(const EditorCandidate&) override { saved.push_back("editor"); }
    void saveDefaultLLMCandidate(const LLMCandidate& c) override { saved.push_back("llm:" + c.target.id); }
    // "/apps/notes.desktop" gives "notes", in lower case. The picker test expects "Notes AI", so a
    // label taken from the path would not match.
    std::string displayName(const std::filesystem::path& app) const override { return app.stem().string(); }
    std::string iconName(const std::filesystem::path&) const override { return "text-x-generic"; }
};

// Builds a settings model over two in-memory stores, opens the window on it and hands over to the
// test once the window is active. The model and the panes work on the fakes held here, so a test
// can act on a widget and then read the store, the recorder or the model directly.
class SettingsWindowTest : public testing::Test {
protected:
    // SetUp asks this after the fixture is fully constructed, so a derived fixture's answer is the
    // one used. A call from the constructor would reach this base version instead.
    virtual bool withApps() const { return false; }

    void SetUp() override
    {
        SettingsEnvironment env;
        env.standard = standard;
        env.shared = shared;
        env.host = &host;
        env.updater = &updater;
        env.privacy = &privacy;
        // Null stands for no catalog at all, in which case the general pane shows its label for no
        // applications.
        env.catalog = withApps() ? catalog.get() : nullptr;
        env.loadedLanguage = "en";
        env.availableLanguages = {"de", "en", "fa"};
        // A fixed answer, so that the language part of the model does not depend on the account
        // running the test.
        env.preferredLanguages = [] { return std::vector<std::string>{"en"}; };
        // `env` is moved from here and must not be read afterwards. The model has to exist before
        // the window, whose pane environment is built from `*model`.
        model = std::make_unique<SettingsModel>(std::move(env));
        window = std::make_unique<SettingsWindow>(SettingsPaneEnvironment{
            *model, &host, standard, shared, &updater, {"de", "en", "fa"}, {}, "0.1.0", std::nullopt});
        window->present();
        // The width matters as well as the focus: the sidebar test reads allocated sizes, which
        // are zero before the first layout. If this assertion fails, the test body is skipped but
        // TearDown still runs.
        ASSERT_TRUE(pumpUntil(nullptr, [&] { return window->is_active() && window->get_width() > 0; }));
    }

    void TearDown() override
    {
        // The theme test ends with the customiser open. Hiding it and waiting until the registry
        // has dropped it keeps the sheet from outliving the window and model that are destroyed
        // next.
        if (auto* sheet = SheetRegistry::shared().sheet(*window)) sheet->set_visible(false);
        pumpUntil(nullptr, [&] { return !SheetRegistry::shared().hasSheet(*window); });
    }

    // Members are destroyed in reverse order, so the window goes first, then the model, and the
    // fakes and stores they point to last. Moving the window or the model above these would leave
    // them with dangling pointers during destruction.
    std::shared_ptr<platform::UserDefaults> standard = platform::makeInMemoryDefaults();
    std::shared_ptr<platform::UserDefaults> shared = platform::makeInMemoryDefaults();
    test::RecordingSettingsHost host;
    RecordingPrivacy privacy;
    std::unique_ptr<FakeCatalog> catalog = std::make_unique<FakeCatalog>();
    // Takes `standard` in its initialiser, so it must be declared after it. The clock returns one
    // fixed instant, which keeps a recorded check date the same from run to run.
    Updater updater{standard, [] { return Updater::Clock::time_point(std::chrono::seconds(1'700'000'000)); }};
    std::unique_ptr<SettingsModel> model;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(SettingsWindowTest, SizesAndTheSidebar)
{
    EXPECT_EQ(window->get_title(), "General");
    // The window's surface; its widget is smaller by the border GTK draws itself.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->gobj()));
    EXPECT_EQ(gdk_surface_get_width(surface), 800);
    EXPECT_EQ(gdk_surface_get_height(surface), 580);
    int minWidth = 0, minHeight = 0;
    // The size request is the lower limit of the window. The stored-frame test meets the same 720
    // and 500 when it restores a frame that is too small.
    window->get_size_request(minWidth, minHeight);
    EXPECT_EQ(minWidth, 720);
    EXPECT_EQ(minHeight, 500);
    EXPECT_EQ(window->sidebarScroller().get_width(), 190);
    // The history holds just the opening pane, so there is nowhere to go in either direction.
    EXPECT_FALSE(window->backButton().get_sensitive());
    EXPECT_FALSE(window->forwardButton().get_sensitive());
    EXPECT_TRUE(savePicture(*window, "settings-general.png"));
}

TEST_F(SettingsWindowTest, BackAndForwardFollowTheHistory)
{
    // With the pane shown at opening, the history becomes general, reading, privacy, and the
    // position is on the last of the three.
    window->selectInSidebar(P::reading);
    window->selectInSidebar(P::privacy);
    EXPECT_EQ(window->get_title(), "Privacy");
    EXPECT_TRUE(window->backButton().get_sensitive());
    click(window->backButton());
    click(window->backButton());
    EXPECT_EQ(window->selectedPane(), P::general);
    // Moving through the history must also move the sidebar's selection, and that change must not
    // count as a new visit. The size of 3 checked below would grow if it did.
    EXPECT_EQ(window->sidebar().get_selected_row()->get_index(), 0) << "the sidebar follows";
    EXPECT_FALSE(window->backButton().get_sensitive());
    EXPECT_TRUE(window->forwardButton().get_sensitive());
    click(window->forwardButton());
    EXPECT_EQ(window->selectedPane(), P::reading);
    EXPECT_EQ(window->get_title(), "Reading");
    EXPECT_EQ(window->navigationHistory().history().size(), 3u) << "moving records nothing";

    // This goes back from reading to general, position 0. Choosing about from there drops reading
    // and privacy, the entries ahead, and leaves general and about.
    click(window->backButton());
    window->selectInSidebar(P::about);
    EXPECT_EQ(window->navigationHistory().history(), (std::vector<SettingsPane>{P::general, P::about}));
    EXPECT_TRUE(window->backButton().get_sensitive());
    EXPECT_FALSE(window->forwardButton().get_sensitive());
    // Choosing the pane already shown adds no entry, so Back does not lead to the same pane.
    window->selectInSidebar(P::about);
    EXPECT_EQ(window->navigationHistory().history().size(), 2u);
}

TEST_F(SettingsWindowTest, ReopeningShowsTheSamePane)
{
    window->selectInSidebar(P::reading);
    // Closing hides the window and keeps the object, which is presented again below. The wait
    // makes sure that the later visibility check sees a reopening and not the window before it
    // closed.
    window->close();
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return !window->is_visible(); }));
    window->present();
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return window->is_visible(); }));
    EXPECT_EQ(window->selectedPane(), P::reading);
    EXPECT_EQ(window->get_title(), "Reading");
    EXPECT_TRUE(window->paneView(P::reading).get_mapped());
    // The test never sets this key, so its presence shows that the window stored its frame itself.
    EXPECT_TRUE(standard->object(SettingsWindow::kFrameKey)) << "the frame is kept";
}

TEST_F(SettingsWindowTest, AStoredFrameOfOddValuesOpensAtASoundSize)
{
    struct Case {
        const char* frame;
        int width;
        int height;
    };
    // Width and height are judged separately. A fraction is cut off, so 900.7 gives 900; a number
    // below the minimum is raised, so 100 and -5 give 720 and 500. A string, null, array or
    // object, or a number too large for an int such as 9000000000, gives the default 800 or 580. A
    // frame that is not an object gives both defaults, and an odd "maximized" leaves the size
    // alone.
    const Case cases[] = {
        {R"({"width": 900, "height": 640})", 900, 640},
        {R"({"width": 900.7, "height": 640})", 900, 640},
        {R"({"width": 100, "height": -5})", 720, 500},
        {R"({"width": "900", "height": 640})", 800, 640},
        {R"({"width": 900, "height": null})", 900, 580},
        {R"({"width": 1e12, "height": 9000000000})", 800, 580},
        {R"({"width": 900, "height": 640, "maximized": 1})", 900, 640},
        {R"({"width": [900], "height": {"h": 640}, "maximized": "yes"})", 800, 580},
        {R"([900, 640])", 800, 580},
    };
    const SettingsPaneEnvironment environment{*model, &host, standard, shared, &updater, {"de", "en", "fa"}, {},
                                              "0.1.0", std::nullopt};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        standard->set(SettingsWindow::kFrameKey, nlohmann::json::parse(c.frame));
        // Declared outside the macro, because ASSERT_NO_THROW puts its statement in a block of its
        // own and the window is needed after it. The JSON library throws when a value is read as
        // the wrong type, so the constructor has to get past such frames by itself.
        std::unique_ptr<SettingsWindow> restored;
        ASSERT_NO_THROW(restored = std::make_unique<SettingsWindow>(environment));
        int width = 0, height = 0;
        // The window is not presented, so this is the size it asks for, before a window manager
        // has a say in it.
        restored->get_default_size(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST_F(SettingsWindowTest, ShowingPrivacyOrAboutStartsNothing)
{
    window->selectInSidebar(P::privacy);
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return window->paneView(P::privacy).get_mapped(); }));
    // A cast to a reference throws std::bad_cast when the pane has another type, so the test fails
    // here and does not go on with a null pointer.
    auto& privacyPane = dynamic_cast<PrivacySettingsView&>(window->paneView(P::privacy));
    // Both are on because RecordingPrivacy answers true. Putting a switch in its first state can
    // emit the same change signal as a user's click, and the empty `calls` below shows that this
    // was not passed on.
    EXPECT_TRUE(privacyPane.crashReportsSwitch().get_active());
    EXPECT_TRUE(privacyPane.usageSwitch().get_active());
    EXPECT_TRUE(savePicture(*window, "settings-privacy.png"));

    window->selectInSidebar(P::about);
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return window->paneView(P::about).get_mapped(); }));
    auto& about = dynamic_cast<AboutSettingsView&>(window->paneView(P::about));
    EXPECT_EQ(about.versionLine().get_text(), "Version 0.1.0 (\u2014)");
    EXPECT_EQ(about.lastChecked().get_text(), "Never");
    EXPECT_FALSE(about.projectLink().is_drawable()) << "no project address set";
    EXPECT_TRUE(savePicture(*window, "settings-about.png"));

    // The message after << is evaluated just when the expectation fails, that is when the vector
    // has an element, so front() is valid there.
    EXPECT_TRUE(privacy.calls.empty()) << privacy.calls.front();
    EXPECT_TRUE(host.calls.empty()) << host.calls.front();
    EXPECT_FALSE(updater.lastUpdateCheckDate()) << "no update check";
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());

    // The counterpart to the empty list above: a real change does reach the recorder, once, and
    // with the other switch left alone.
    privacyPane.usageSwitch().set_active(false);
    EXPECT_EQ(privacy.calls, std::vector<std::string>{"usage:off"});
}

TEST_F(SettingsWindowTest, DownloadSwitchFollowsTheCheckSwitch)
{
    window->selectInSidebar(P::about);
    auto& about = dynamic_cast<AboutSettingsView&>(window->paneView(P::about));
    ASSERT_TRUE(about.checksSwitch().get_active());
    EXPECT_TRUE(about.downloadsSwitch().get_sensitive());
    // One change has two effects: the updater stores the new value, and the download switch, which
    // depends on checking, becomes insensitive.
    about.checksSwitch().set_active(false);
    EXPECT_FALSE(about.downloadsSwitch().get_sensitive());
    EXPECT_FALSE(updater.automaticallyChecksForUpdates());
    about.checksSwitch().set_active(true);
    EXPECT_TRUE(about.downloadsSwitch().get_sensitive());

    // The pane already exists when the address is stored. Going to another pane and back makes it
    // read the key again, after which the link is shown.
    standard->setString(std::string(app::kProjectAddressKey), "https://example.org/sorvane");
    window->selectInSidebar(P::general);
    window->selectInSidebar(P::about);
    EXPECT_TRUE(pumpUntil(nullptr, [&] { return about.projectLink().is_drawable(); }));
}

// The message dialog on screen, if any.
Gtk::MessageDialog* shownDialog()
{
    // The test holds no pointer to a dialog that the pane opens, so it searches GTK's list of
    // toplevels. Hidden dialogs are passed over, which lets the same function tell when a dialog
    // has gone.
    for (auto* window : Gtk::Window::list_toplevels())
        if (auto* dialog = dynamic_cast<Gtk::MessageDialog*>(window); dialog && dialog->is_visible()) return dialog;
    return nullptr;
}

TEST_F(SettingsWindowTest, CheckForUpdatesShowsTheUpdatersAnswer)
{
    window->selectInSidebar(P::about);
    auto& about = dynamic_cast<AboutSettingsView&>(window->paneView(P::about));
    // The order matters: the first case relies on the source key being absent, and the second one
    // sets it and leaves it set.
    const std::pair<const char*, std::string> cases[] = {
        {nullptr, "No update source is set, so Sorvane cannot check for updates."},
        {"https://example.org/releases", "New versions of Sorvane are published at https://example.org/releases."},
    };
    for (const auto& [source, answer] : cases) {
        if (source) standard->setString(Updater::sourceKey, source);
        click(about.checkButton());
        Gtk::MessageDialog* dialog = nullptr;
        // The assignment inside the condition keeps the dialog found by the successful turn, so no
        // second search is needed.
        ASSERT_TRUE(pumpUntil(nullptr, [&] { return (dialog = shownDialog()) != nullptr; }));
        EXPECT_EQ(std::string(dialog->property_secondary_text().get_value()), answer);
        if (source) {
            EXPECT_TRUE(savePicture(*dialog, "settings-update-check.png"));
        }
        dialog->response(Gtk::ResponseType::OK);
        // Without this wait the next turn could find the old dialog and compare its text with the
        // new answer.
        ASSERT_TRUE(pumpUntil(nullptr, [&] { return shownDialog() == nullptr; }));
    }
    EXPECT_TRUE(updater.lastUpdateCheckDate());
    // The pane was not left and shown again, so the label must have been updated while it was on
    // screen.
    EXPECT_NE(about.lastChecked().get_text(), "Never");
}

TEST_F(SettingsWindowTest, AlwaysOnTopLevelFollowsTheKey)
{
    // The window manager changes the property in its own time, so the state is polled until it
    // equals `wanted`. Each poll starts a new xprop process. The result is false if the wanted
    // state is not reached in time.
    auto above = [&](bool wanted) {
        return pumpUntil(
            nullptr, [&] { return (netWmState(*window).find("_NET_WM_STATE_ABOVE") != std::string::npos) == wanted; },
            std::chrono::seconds(20), std::chrono::milliseconds(20));
    };
    EXPECT_TRUE(above(false)) << "a new window starts at the normal level";
    window->applyAlwaysOnTopLevel();
    EXPECT_TRUE(above(false)) << netWmState(*window);
    // Storing the key is one step and applying it another: the window is expected above the others
    // after applyAlwaysOnTopLevel() has read the new value.
    standard->setBool(SettingsWindow::kAlwaysOnTopKey, true);
    window->applyAlwaysOnTopLevel();
    EXPECT_TRUE(above(true)) << netWmState(*window);
    // The X property tells just whether the window is above others. The level kept by the platform
    // layer tells which of the raised levels was asked for.
    EXPECT_EQ(platform::windowLevel(*window), platform::WindowLevel::floatingPlusOne);
    // A missing key counts as off, so removing it brings the window back down just as storing
    // false would be expected to.
    standard->remove(SettingsWindow::kAlwaysOnTopKey);
    window->applyAlwaysOnTopLevel();
    EXPECT_TRUE(above(false)) << netWmState(*window);
}

TEST_F(SettingsWindowTest, GeneralPaneOptionsAndResets)
{
    auto& general = dynamic_cast<GeneralSettingsView&>(window->paneView(P::general));
    const auto languages = general.languagePicker().get_model();
    // "System Default" comes first, followed by the three languages from SetUp.
    ASSERT_EQ(languages->get_n_items(), 4u);
    EXPECT_EQ(general.languagePicker().get_selected(), 0u) << "System Default";
    // The second option, index 1, is stored as -2: an option's position and its stored value are
    // different numbers.
    general.autoSavePicker().set_selected(1);
    EXPECT_EQ(model->autoSaveIntervalMinutes(), -2);
    EXPECT_TRUE(general.noAppsLabel().get_visible()) << "no catalog, no apps";
    // A stored interval that no option names leaves the picker unselected.
    standard->setInteger("Sorvane.autoSaveIntervalMinutes", 7);
    window->selectInSidebar(P::about);
    window->selectInSidebar(P::general);
    // Clearing the selection also emits a change. The 7 read on the next line shows that an
    // unselected picker does not overwrite the stored interval.
    EXPECT_EQ(general.autoSavePicker().get_selected(), GTK_INVALID_LIST_POSITION);
    EXPECT_EQ(model->autoSaveIntervalMinutes(), 7);

    // A reset writes a new generation value to the shared store. Two resets in a row must give two
    // different values, or a reader that compares generations would miss the second.
    click(general.resetApprovalsButton());
    const auto first = shared->stringValue(kApprovedLinkSchemesGenerationKey);
    click(general.resetApprovalsButton());
    // Needed for the comparison below to mean something, since a missing first value would differ
    // from whatever the second reset stored.
    ASSERT_TRUE(first);
    EXPECT_NE(shared->stringValue(kApprovedLinkSchemesGenerationKey), first);
}

// The same window over the same stores, but with the fake catalog connected, so the general pane
// has applications to offer.
class SettingsWindowWithAppsTest : public SettingsWindowTest {
protected:
    bool withApps() const override { return true; }
};

TEST_F(SettingsWindowWithAppsTest, OpenTargetPickerShowsOnlyTheGroupsThatHaveApps)
{
    auto& general = dynamic_cast<GeneralSettingsView&>(window->paneView(P::general));
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return general.openTargetPicker().get_visible(); }));
    EXPECT_FALSE(general.noAppsLabel().get_visible());
    EXPECT_EQ(std::string(general.openTargetPicker().get_label()), "Chat");

    std::vector<std::string> labels;
    std::vector<Gtk::Button*> buttons;
    // The loop relies on the popover's child holding headers and rows side by side: a header is a
    // bare label, a row is a button.
    auto* list = general.openTargetPicker().get_popover()->get_child();
    for (auto* child = list->get_first_child(); child; child = child->get_next_sibling()) {
        if (auto* header = dynamic_cast<Gtk::Label*>(child)) labels.push_back("header " + header->get_text());
        if (auto* button = dynamic_cast<Gtk::Button*>(child)) {
            buttons.push_back(button);
            // The title is the last child of the row's box. A row built in another way yields "?",
            // which makes the comparison fail with a readable list.
            auto* title = dynamic_cast<Gtk::Label*>(button->get_child()->get_last_child());
            labels.push_back(title ? std::string(title->get_text()) : "?");
        }
    }
    // The catalog has no editors, so their group must be absent together with its header.
    EXPECT_EQ(labels, (std::vector<std::string>{"header AI apps", "Chat", "Notes AI"}));
    ASSERT_EQ(buttons.size(), 2u);
    auto* popover = general.openTargetPicker().get_popover();
    popover->popup();
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return popover->get_mapped() && popover->get_width() > 0; }));
    EXPECT_TRUE(savePicture(*popover, "settings-open-target-picker.png"));
    click(*buttons[1]);
    // Two separate records of one click: the id the model now reports, and the single save that
    // reached the catalog.
    EXPECT_EQ(model->openTargetID(), "llm:notes");
    EXPECT_EQ(catalog->saved, std::vector<std::string>{"llm:notes"});
    EXPECT_EQ(std::string(general.openTargetPicker().get_label()), "Notes AI");
}

TEST_F(SettingsWindowTest, ReadingPaneWritesTheOutlineKeyOnlyInTheAppsDefaults)
{
    window->selectInSidebar(P::reading);
    auto& reading = dynamic_cast<ReadingSettingsView&>(window->paneView(P::reading));
    EXPECT_FALSE(reading.outlineSwitch().get_active());
    reading.outlineSwitch().set_active(true);
    // The switch must write to the application's own store, and the next line checks that the key
    // did not also go to the shared one.
    EXPECT_EQ(standard->boolValue(kOutlineFollowsPointerKey), true);
    EXPECT_FALSE(shared->object(kOutlineFollowsPointerKey));

    // A zoom that matches no preset marks no size; a click stores one.
    standard->setDouble("Sorvane.pageZoom", 1.1);
    // The zoom was changed behind the pane's back, so it is left and shown again to make it read
    // the new value.
    window->selectInSidebar(P::general);
    window->selectInSidebar(P::reading);
    EXPECT_EQ(reading.textSizePicker().selection(), std::nullopt);
    click(reading.textSizePicker().button(preview::TextSizeSetting::large));
    EXPECT_EQ(model->textSize(), preview::TextSizeSetting::large);
    reading.alignmentPicker().set_selected(4);
    EXPECT_EQ(model->textAlignment(), preview::TextAlignmentSetting::justified);
    EXPECT_TRUE(savePicture(*window, "settings-reading.png"));
}

TEST_F(SettingsWindowTest, ThemePaneFollowsTheAppliedPreset)
{
    window->selectInSidebar(P::theme);
    EXPECT_EQ(window->get_title(), "Appearance");
    auto& theme = dynamic_cast<ThemeSettingsView&>(window->paneView(P::theme));
    EXPECT_TRUE(theme.appearanceChoice(preview::AppearanceMode::light).get_sensitive());
    EXPECT_EQ(theme.appearanceSection().footer().get_text(), "Appearance also applies to Glimpsa previews.");
    // The model, the tile and the picture are checked in turn, so the click has to both commit the
    // mode and move the mark.
    click(theme.appearanceChoice(preview::AppearanceMode::light));
    EXPECT_EQ(model->appearance(), preview::AppearanceMode::light);
    EXPECT_TRUE(theme.appearanceTile(preview::AppearanceMode::light).isSelected());
    EXPECT_TRUE(savePicture(*window, "settings-appearance.png"));

    // Quiet is found by name. If no built-in preset had that name, nothing would be applied and
    // the checks below would fail.
    for (const auto& preset : preview::ThemePreset::builtIn())
        if (preset.name == "Quiet") model->applyPreset(preset);
    // Quiet fixes the appearance, so the three choices become insensitive. The pane stays on
    // screen throughout, which shows that it follows changes made through the model and not just
    // its own clicks.
    for (auto mode : {preview::AppearanceMode::automatic, preview::AppearanceMode::light, preview::AppearanceMode::dark})
        EXPECT_FALSE(theme.appearanceChoice(mode).get_sensitive());
    EXPECT_TRUE(theme.appearanceTile(model->appearance()).isSelected());
    EXPECT_EQ(theme.appearanceSection().footer().get_text(),
              "This theme uses a fixed appearance. Choose Original to change it.");
    EXPECT_EQ(theme.currentThemeLabel().get_text(), "Current theme: Quiet");
    EXPECT_TRUE(savePicture(*window, "settings-appearance-quiet.png"));

    click(theme.customizeButton());
    // There is no pumping between the click and this check, so the sheet must be registered before
    // the click handler returns. TearDown hides it.
    EXPECT_EQ(SheetRegistry::shared().kind(*window), CustomizeThemeSheet::kSheetKind)
        << "the customiser opens on the active window";
}

}  // namespace
}  // namespace sorvane::settings::ui

int main(int argc, char** argv)
{
    // GTK must be initialised before a widget is made, and the next call registers gtkmm's wrapper
    // types, which a Gtk::Application would otherwise do. gtk_init ends the program if no display
    // can be opened.
    gtk_init();
    Gtk::init_gtkmm_internals();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
