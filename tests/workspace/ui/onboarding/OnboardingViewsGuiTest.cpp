/*
 * Shows the welcome and guide screens in a real GTK window and checks that they follow the
 * workspace state and that their links and shortcut act on it. Two loops are at work: the
 * harness's own, which runs only when told to, and GTK's main context, so waiting goes through
 * pump or settle, which turn both. A test passes a view to show, changes the state or clicks a
 * widget found by name, then reads labels, visibility and state. Shortcuts and accessibility are
 * tested from outside, with xdotool and a Python script that talk to the running window.
 */
#include "workspace/ui/onboarding/OnboardingViews.h"
#include "workspace/ui/onboarding/core/GuideScreenModel.h"
#include "workspace/ui/onboarding/core/WelcomeScreenModel.h"
#include "workspace/ui/settingswindow/WorkspaceSettingsWindow.h"

#include "WorkspaceGuiSupport.h"
#include "WorkspaceStateHarness.h"

#include "support/MainContextPump.h"
#include "support/TestEnvironment.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <sstream>

namespace sorvane::workspace::ui {
namespace {

using namespace ui::gui;
// The accessibility script receives this name as its argument, so the process has to carry the
// same one.
constexpr const char* kProgramName = "sorvane-onboarding-test";

// A workspace state on its hand-pumped loop and one window showing a screen.
class OnboardingViewsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before gtk_init, so that GTK starts up with the name already in place.
        g_set_prgname(kProgramName);
        gtk_init();
        Gtk::init_gtkmm_internals();
    }
    void SetUp() override { harness.start(); }
    // The settings window shares the harness's state, so both windows go before the harness does.
    // The final pump has a condition that is true at once, but testing it still runs the harness
    // loop until idle, so work left over from closing is done while the state exists.
    void TearDown() override
    {
        if (settings) settings->destroy();
        settings.reset();
        window.reset();
        pump([] { return true; });
    }
    WorkspaceState& state() { return *harness.state; }
    // Puts the view in a new window and returns once it can be drawn at the requested width. The
    // title matters to tests that look the window up from outside.
    void show(Gtk::Widget* view, const char* title)
    {
        window = std::make_unique<Gtk::Window>();
        window->set_title(title);
        window->set_default_size(1060, 820);
        window->set_child(*view);
        window->present();
        ASSERT_TRUE(pump([&] {
            // The picture only proves that the window can be drawn, so it is released at once;
            // afterwards its pointer is compared with null and not used.
            GdkTexture* drawn = sorvane::test::drawWindow(GTK_WIDGET(window->gobj()));
            if (drawn) g_object_unref(drawn);
            return drawn != nullptr && window->get_width() == 1060;
        }));
    }
    // Both loops turn until `done`.
    bool pump(const std::function<bool()>& done)
    {
        // The harness loop runs before each check, so the condition sees the results of work
        // queued there.
        return sorvane::test::pumpUntil(nullptr, [&] {
            harness.main.runUntilIdle();
            return done();
        });
    }
    GtkWidget* named(const std::string& name) { return findNamed(GTK_WIDGET(window->gobj()), name); }
    // What is ready on both loops has run, and the window has laid itself
    // out and drawn twice more.
    void settle()
    {
        harness.main.runUntilIdle();
        sorvane::test::drainMainContext();
        sorvane::test::waitForTwoFrames(GTK_WIDGET(window->gobj()));
    }

    test::WorkspaceStateHarness harness;
    std::unique_ptr<Gtk::Window> window;
    std::unique_ptr<WorkspaceSettingsWindow> settings;
};

TEST_F(OnboardingViewsTest, WelcomeShowsThePathInPlaceOfTheRestoreLinkWhileTheLibraryIsLost)
{
    show(makeWelcomeView(state()), "welcome");
    settle();
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(window->gobj()), "workspace-welcome-H.png"));
    // The restore link and the lost-access text share one place, so exactly one of them is visible
    // in each phase tested here.
    EXPECT_TRUE(gtk_widget_get_visible(named("welcome-restore")));
    EXPECT_FALSE(gtk_widget_get_visible(named("welcome-lost-access")));

    state().libraryPhase.set(LibraryPhase::lostAccess("/home/读者/资料库"));
    settle();
    EXPECT_FALSE(gtk_widget_get_visible(named("welcome-restore")));
    GtkWidget* lost = named("welcome-lost-access");
    ASSERT_TRUE(gtk_widget_get_visible(lost));
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(lost))),
              "上次的资料库文件夹已不可访问，请重新选择。\n/home/读者/资料库");
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(window->gobj()), "workspace-welcome-lost-access.png"));

    // The screen fits the narrowest detail column.
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    // A height of -1 asks for the width without any limit on height. The lost-access text is
    // showing at this point, so its path counts toward the minimum.
    window->get_child()->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    EXPECT_GT(minimum, 0);
    EXPECT_LE(minimum, 420);

    // Another kind of failure must bring the restore link back, not keep the text with the old
    // path.
    state().libraryPhase.set(LibraryPhase::failed("读不到"));
    settle();
    EXPECT_TRUE(gtk_widget_get_visible(named("welcome-restore")));
    EXPECT_FALSE(gtk_widget_get_visible(named("welcome-lost-access")));
}

TEST_F(OnboardingViewsTest, SampleLinkWritesSampleModeGuideAndAnEmptyQueryInThatOrder)
{
    show(makeWelcomeView(state()), "welcome");
    // The query is filled before the listeners are connected, so the record holds only the writes
    // caused by the click.
    state().query.set("旧的");
    std::vector<std::string> writes;
    state().usingSample.willChange().connect([&](bool) { writes.push_back("usingSample"); });
    state().route.willChange().connect([&](WorkspaceRoute) { writes.push_back("route"); });
    state().query.willChange().connect([&](const std::string&) { writes.push_back("query"); });
    click(named("welcome-sample"));
    EXPECT_EQ(writes, (std::vector<std::string>{"usingSample", "route", "query"}));
    EXPECT_TRUE(state().usingSample.get());
    EXPECT_EQ(state().route.get(), WorkspaceRoute::guide);
    EXPECT_EQ(state().query.get(), "");
}

TEST_F(OnboardingViewsTest, RestoreLinkAsksForTheSheetOnce)
{
    show(makeWelcomeView(state()), "welcome");
    std::vector<std::optional<WorkspaceSheet>> shown;
    state().onSheet = [&](std::optional<WorkspaceSheet> sheet) { shown.push_back(sheet); };
    click(named("welcome-restore"));
    EXPECT_EQ(shown, (std::vector<std::optional<WorkspaceSheet>>{WorkspaceSheet::restore}));
    EXPECT_EQ(state().route.get(), WorkspaceRoute::welcome);
}

TEST_F(OnboardingViewsTest, ControlOOpensTheFolderChooser)
{
    show(makeWelcomeView(state()), "welcome-shortcut");
    // The pattern is anchored and must match the title given to show. The call blocks this thread,
    // so GTK handles the key press only in the pump below; --sync makes xdotool wait for the
    // window and its focus before sending the key.
    const int status = std::system(
        "xdotool search --sync --name '^welcome-shortcut$' windowfocus --sync %1 key --clearmodifiers ctrl+o");
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(pump([&] { return !harness.folderPicker->requests.empty(); }));
    EXPECT_EQ(harness.folderPicker->requests.size(), 1u);
    EXPECT_EQ(harness.folderPicker->requests[0].acceptLabel, "打开文件夹");
}

TEST_F(OnboardingViewsTest, AssistiveTechnologiesReadTheIllustrationAsOneImage)
{
    show(makeWelcomeView(state()), "welcome-a11y");
    const auto script = sorvane::test::sourceDirectory() / "tests/workspace/ui/onboarding/atspi-tree.py";
    // The script asks this process for its widgets, so the loops must keep turning while it runs;
    // otherwise it would wait for answers that cannot come.
    const auto tree = runWhilePumping({"/usr/bin/python3", script.string(), kProgramName});
    ASSERT_TRUE(tree) << "the accessibility tree could not be read";
    std::istringstream lines(*tree);
    std::string line;
    int images = 0;
    bool title = false;
    while (std::getline(lines, line)) {
        // The illustration counts when the role "image" is directly followed by its label between
        // tabs. The texts drawn inside it must not appear in the tree, or a screen reader would
        // read them out as separate content.
        if (line.find("\timage\t" + std::string(kWelcomeIllustrationLabel)) != std::string::npos) ++images;
        if (line.find(std::string(kWelcomeTitle)) != std::string::npos) title = true;
        for (const char* inner : {"Agent 设计工作流.md", "我的资料", "让 Agent 帮我做好设计", "把 Agent 变成设计搭档"}) {
            EXPECT_EQ(line.find(inner), std::string::npos) << "inner text exposed: " << line;
        }
    }
    EXPECT_EQ(images, 1) << *tree;
    EXPECT_TRUE(title) << *tree;
}

TEST_F(OnboardingViewsTest, GuideCardFollowsTheLibraryAndTrySearchSearchesTheWord)
{
    // Sample mode is on before the view is made, so the first texts checked are the ones the view
    // starts with.
    welcomeShowSample(state());
    show(makeGuideView(state()), "guide");
    settle();
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(window->gobj()), "workspace-guide-L.png"));
    GtkWidget* description = named("guide-card-description");
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(description))), guideSearchCardDescription(true));
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(named("guide-header")))),
              "首次使用 · " + state().folderName.get());

    // The labels are read right after the values are set, without settling, so the view has to
    // update them within the set call itself.
    state().usingSample.set(false);
    state().folderName.set("我的笔记");
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(description))), guideSearchCardDescription(false));
    EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(named("guide-header")))), "首次使用 · 我的笔记");
    state().usingSample.set(true);

    std::vector<std::string> queries;
    // Records each write, so a search that first cleared the query or set it twice would fail,
    // even with the right word at the end.
    state().query.willChange().connect([&](const std::string& text) { queries.push_back(text); });
    click(named("guide-try-search"));
    EXPECT_EQ(queries, std::vector<std::string>{"设计"});
    EXPECT_EQ(state().route.get(), WorkspaceRoute::search);
}

TEST_F(OnboardingViewsTest, EveryGuideLinkOpensTheSettingsWindowOnItsPaneOnce)
{
    welcomeShowSample(state());
    show(makeGuideView(state()), "guide-links");
    settings = std::make_unique<WorkspaceSettingsWindow>(harness.state, std::make_shared<WorkspaceAppearance>());
    int calls = 0;
    // The hook ignores the pane it is given and only presents the window. The window therefore has
    // to take its pane from the shared state, which must be written before the hook runs.
    state().onSettings = [&](WorkspaceSettingsPane) {
        ++calls;
        settings->present();
    };
    const struct {
        const char* link;
        WorkspaceSettingsPane pane;
    } links[] = {{"guide-summaries", WorkspaceSettingsPane::summaries},
                 {"guide-search", WorkspaceSettingsPane::search},
                 {"guide-sync", WorkspaceSettingsPane::sync},
                 {"guide-stars", WorkspaceSettingsPane::stars}};
    // Zero means not yet counted. The first link opens the settings window and fixes the number;
    // from the second link on, the comparison shows that the same window is used again and no
    // further one is opened.
    unsigned toplevels = 0;
    for (const auto& link : links) {
        calls = 0;
        click(named(link.link));
        EXPECT_EQ(calls, 1) << link.link;
        // Mapping takes a few turns of the loop after the first present. The window stays open
        // between links, so later turns find it mapped already.
        ASSERT_TRUE(pump([&] { return settings->get_mapped(); }));
        EXPECT_EQ(settings->shownPane(), link.pane) << link.link;
        if (toplevels == 0) toplevels = toplevelCount();
        EXPECT_EQ(toplevelCount(), toplevels) << link.link;
        EXPECT_EQ(state().route.get(), WorkspaceRoute::guide);
    }
}

}  // namespace
}  // namespace sorvane::workspace::ui
