/*
 * Runs the workspace window inside a real GTK application and checks it through its state,
 * widgets, menus, sheets and notices. A test starts the preview with launch(), then changes state
 * or activates a widget and pumps the default main context until the effect shows. The GTK
 * application and the main loop are shared by the whole suite, while the preview, its home
 * directory and the `gh` script belong to one test. Two tests type through the X server with
 * xdotool and need the window focused first. The closing test compares model descriptors and needs
 * no window.
 */
#include "platform/concurrency/GLibMainLoop.h"
#include "workspace/state/ApplicationWorkspaceState.h"
#include "support/MainContextPump.h"
#include "support/TempDir.h"
#include "support/WindowPicture.h"
#include "workspace/ui/content/WorkspaceReadingNavigation.h"
#include "workspace/ui/window/WorkspacePreviewApplication.h"
#include "workspace/ui/window/WorkspaceProjectSupportView.h"
#include "workspace/ui/window/WorkspaceSidebar.h"
#include "workspace/ui/window/WorkspaceStateSource.h"

#include <gdkmm/clipboard.h>
#include <gtest/gtest.h>
#include <gtkmm/application.h>

#include <cstdlib>
#include <fstream>
#include <memory>

// GTK, fontconfig and the accessibility bus keep allocations until the
// process ends; LeakSanitizer would report them, and they are not ours.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;

// The constructor prepares the environment and launch() builds the preview afterwards, because the
// preview and the `gh` it runs read their directories and PATH from the process environment.
// Environment changes outlast a test, so the next constructor overwrites them.
class WorkspaceWindowGuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A repeated run in the same process comes through here again and keeps the application
        // that is already registered.
        if (application) return;
        // NON_UNIQUE skips the search for a running instance on the session bus, so test processes
        // running side by side do not hand their activation to one another.
        application = Gtk::Application::create("app.sorvane.WorkspaceWindowTest", Gio::Application::Flags::NON_UNIQUE);
        // Registration emits the startup signal, in which GTK sets itself up; windows can be added
        // to the application after that.
        application->register_application();
        // Holds a use count of its own, so the application is not left without users when a test
        // closes its last window.
        application->hold();
        mainLoop = new concurrency::GLibMainLoop();
    }

    WorkspaceWindowGuiTest()
    {
        // A fresh home for every test: nothing stored, nothing to restore.
        for (const auto& [name, below] : std::vector<std::pair<const char*, const char*>>{
                 {"HOME", ""}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},
                 {"XDG_STATE_HOME", "state"}}) {
            // An empty second name yields the temporary directory itself, which is what HOME
            // needs. create_directories() accepts that it already exists.
            const fs::path value = home.path() / below;
            fs::create_directories(value);
            ::setenv(name, value.c_str(), 1);
        }
        // The launch asks `gh` who is logged in: a stand-in that answers from
        // gh/status.json, and is not logged in while that file is missing,
        // keeps every test off the network.
        const fs::path gh = home.write("gh/bin/gh", R"(#!/bin/sh
case "$*" in
  *"--method PUT"*) cp "$FAKE_GH/starred.json" "$FAKE_GH/status.json" ;;
  *graphql*) [ -f "$FAKE_GH/status.json" ] || { echo "You are not logged into any GitHub hosts." >&2; exit 4; }
             cat "$FAKE_GH/status.json" ;;
  *) exit 1 ;;
esac
)");
        // The script is found through PATH, which takes executable files alone. It tests for the
        // PUT first, so a request to star copies starred.json over status.json, and the next
        // graphql query answers with the starred state.
        fs::permissions(gh, fs::perms::owner_all);
        // Kept from the first test on, so that each later test puts its own directory in front of
        // the same base. Building on the current PATH would pile up the directories of tests that
        // are over.
        if (!originalPath) originalPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        ::setenv("PATH", ((home.path() / "gh" / "bin").string() + ":" + *originalPath).c_str(), 1);
        ::setenv("FAKE_GH", (home.path() / "gh").c_str(), 1);
    }

    ~WorkspaceWindowGuiTest() override
    {
        // Done in the destructor's body, while `home` and the counter that closeUntitledDocuments
        // writes through `this` still exist. The pump afterwards lets work left over from closing
        // the windows run before the members go.
        preview.reset();
        pumpFor(std::chrono::milliseconds(50));
    }

    // Starts the preview with the given options behind the program name, as a command line would
    // carry them, and returns once the window is mapped and settled. A failed ASSERT here leaves
    // launch() alone, not the test that called it.
    void launch(std::vector<std::string> options)
    {
        WorkspacePreviewApplication::Dependencies dependencies;
        dependencies.application = application.get();
        dependencies.main = mainLoop;
        dependencies.arguments = {"sorvane"};
        dependencies.arguments.insert(dependencies.arguments.end(), options.begin(), options.end());
        // Counts the calls, so a test can tell that a first start asks once for untitled documents
        // to be closed and a second start does not ask again.
        dependencies.closeUntitledDocuments = [this] { ++untitledCloses; };
        preview = std::make_unique<WorkspacePreviewApplication>(std::move(dependencies));
        preview->start();
        ASSERT_TRUE(pump([&] { return window().get_mapped(); }));
        settle();
    }

    /// Returns once the jobs queued on the main loop so far have run (one
    /// more job, queued behind them, has run) and the window has drawn two
    /// more frames.
    void settle()
    {
        // Shared with the job instead of captured by reference: if the wait times out, settle()
        // returns while the job is still queued, and the job may then write to the flag later.
        auto ran = std::make_shared<bool>(false);
        mainLoop->post(concurrency::MainJob([ran] { *ran = true; }));
        ASSERT_TRUE(pump([&] { return *ran; }));
        sorvane::test::waitForTwoFrames(GTK_WIDGET(window().gobj()));
    }

    // Waits for a condition, with thirty seconds as the limit. Most callers assert the result;
    // those that drop it check the same values right afterwards, so a failure shows what was
    // actually there.
    static bool pump(const std::function<bool()>& done)
    {
        return sorvane::test::pumpUntil(g_main_context_default(), done, std::chrono::seconds(30));
    }
    // For the moments after a preview is torn down, when no condition is left to wait for.
    static void pumpFor(std::chrono::milliseconds duration)
    {
        sorvane::test::pumpFor(g_main_context_default(), duration);
    }

    // These accessors dereference the preview and its main window, so they hold from a successful
    // launch() until the preview is reset.
    WorkspaceState& state() { return *preview->state(); }
    WorkspaceWindowController& controller() { return *preview->mainWindow(); }
    Gtk::ApplicationWindow& window() { return controller().window(); }
    std::pair<int, int> windowSize()
    {
        int width = 0;
        int height = 0;
        // In GTK 4 a resize also updates the default size, so it can be read back to learn how
        // large the window has become.
        window().get_default_size(width, height);
        return {width, height};
    }

    void screenshot(const std::string& name)
    {
        EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(window().gobj()), name));
    }

    /// What the stand-in `gh` answers for the status of `login`.
    static std::string statusJSON(const std::string& login, bool starred)
    {
        // The login goes in unescaped and must hold no quote or backslash: "octo" becomes
        // "login":"octo". The owner comes from the program's own function, so the answer names the
        // repository the program asks about.
        return R"({"data":{"viewer":{"login":")" + login + R"("},"repository":{"nameWithOwner":")" +
               projectRepositoryOwner() + R"(/quarlo","isPrivate":false,"viewerHasStarred":)" +
               (starred ? "true" : "false") + "}}}";
    }

    // Searches depth first, the root included, and returns the first widget whose C++ type is T,
    // or nullptr when the tree holds none.
    template <class T>
    static T* findWidget(Gtk::Widget& root)
    {
        if (auto* found = dynamic_cast<T*>(&root)) return found;
        for (Gtk::Widget* child = root.get_first_child(); child; child = child->get_next_sibling())
            if (auto* found = findWidget<T>(*child)) return found;
        return nullptr;
    }
    // A bar that is in the widget tree but not mapped counts as absent, so tests can wait with
    // this for the bar to appear as well as to go away.
    WorkspaceProjectSupportView* supportView()
    {
        auto* view = findWidget<WorkspaceProjectSupportView>(window());
        return view && view->get_mapped() ? view : nullptr;
    }

    /// Gives the workspace window the X input focus, so keys typed through
    /// the X server reach it.
    static void focusWorkspaceWindow()
    {
        // Both --sync flags make xdotool wait, first for a match and then for the focus to arrive.
        // The anchored name matches the title Quarlo exactly, so a window that merely contains the
        // word is passed over.
        ASSERT_EQ(std::system("xdotool search --sync --onlyvisible --name '^Quarlo$' windowfocus --sync >/dev/null"), 0);
    }
    // The arguments become part of a shell command, so quoting is up to the caller. Keys reach the
    // window by way of the X server after this returns; a test has to pump until it sees their
    // effect.
    static void typeKeys(const std::string& xdotoolArguments)
    {
        ASSERT_EQ(std::system(("xdotool " + xdotoolArguments).c_str()), 0);
    }

    // Static, as gtest builds a new fixture object for each test and these three have to outlast
    // it. The optional tells a PATH not yet recorded from one that is.
    static inline std::optional<std::string> originalPath;
    static inline Glib::RefPtr<Gtk::Application> application;
    static inline concurrency::GLibMainLoop* mainLoop = nullptr;
    // Declared before the preview, so it is destroyed after it and the directories outlive the
    // application that uses them.
    sorvane::test::TempDir home{"workspace-window-home"};
    std::unique_ptr<WorkspacePreviewApplication> preview;
    int untitledCloses = 0;
};

const std::vector<std::string> kWelcomeToolbar = {kToolbarFlexibleSpace, kToolbarSettings};

TEST_F(WorkspaceWindowGuiTest, AFreshHomeShowsQuarloOnTheWelcomeRoute)
{
    launch({});
    EXPECT_EQ(window().get_title(), "Quarlo");
    EXPECT_EQ(windowSize(), std::make_pair(1060, 820));
    EXPECT_EQ(state().route.get(), WorkspaceRoute::welcome);
    EXPECT_TRUE(controller().sidebarCollapsed());
    EXPECT_EQ(controller().toolbarIdentifiers(), kWelcomeToolbar);
    // Read before the second start below, which must leave the count at one.
    EXPECT_EQ(untitledCloses, 1);

    // A second start only brings the window forward.
    auto* first = preview->mainWindow();
    preview->start();
    EXPECT_EQ(preview->mainWindow(), first);
    EXPECT_EQ(untitledCloses, 1);

    // The menu bar: six menus, the preview keys bound, the edit keys not.
    auto menubar = application->get_menubar();
    ASSERT_TRUE(menubar);
    ASSERT_EQ(menubar->get_n_items(), 6);
    std::vector<std::string> titles;
    for (int index = 0; index < menubar->get_n_items(); ++index) {
        // The attribute arrives as a variant without a static type, so it is cast to a string
        // variant before its text can be compared.
        auto label = menubar->get_item_attribute(index, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
        titles.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Quarlo", "文件", "编辑", "前往", "界面预览", "窗口"}));
    // The name carries its target in GVariant text form: this asks for the shortcut of the one
    // action with target H, not of the action in general.
    EXPECT_EQ(application->get_accels_for_action("app.workspace-review('H')"),
              (std::vector<Glib::ustring>{"<Control><Alt>h"}));
    EXPECT_TRUE(application->get_accels_for_action("app.workspace-copy").empty());
    screenshot("workspace-window-welcome.png");
}

TEST_F(WorkspaceWindowGuiTest, OpeningAFolderGrowsTheWindowAndShowsTheTree)
{
    sorvane::test::TempDir library{"workspace-window-library"};
    library.write("notes/one.md", "# One\n");
    library.write("notes/two.md", "# Two\n");
    library.write("three.md", "# Three\n");
    launch({"--open-folder", library.path().string()});
    // The label reads three files once the folder has been scanned; the folder `notes` is not
    // counted among them.
    ASSERT_TRUE(pump([&] { return controller().sidebar().countLabel().get_text() == "3 个文件"; }));
    EXPECT_EQ(state().route.get(), WorkspaceRoute::guide);
    EXPECT_FALSE(controller().sidebarCollapsed());
    // The test display's 1600 x 1200 leaves room for the whole size.
    pump([&] { return windowSize() == std::make_pair(1440, 900); });
    // The wait above drops its result, so a window that stops at another size is reported here
    // with both sizes. The growth from 1060 is the one that a change to the guide route asks for.
    EXPECT_EQ(windowSize(), std::make_pair(1440, 900));
    EXPECT_EQ(controller().sidebarWidth(), 280);
    std::vector<std::string> rows;
    for (const auto* node : controller().sidebar().visibleNodes()) rows.push_back(node->title);
    // The collections row, `notes` and `three` make three. The assertion also keeps front() from
    // being called on an empty list.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.front(), "智能集合");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "notes"), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "three"), rows.end());
    EXPECT_EQ(controller().sidebar().headerTitle().get_text(), "文件");
    screenshot("workspace-window-library.png");
}

TEST_F(WorkspaceWindowGuiTest, AFolderOpenedByItsArrowStaysOpenAndHighlightsTheDocumentInIt)
{
    sorvane::test::TempDir library{"workspace-window-library"};
    library.write("notes/one.md", "# One\n");
    library.write("notes/two.md", "# Two\n");
    library.write("three.md", "# Three\n");
    launch({"--open-folder", library.path().string()});
    ASSERT_TRUE(pump([&] { return controller().sidebar().countLabel().get_text() == "3 个文件"; }));
    WorkspaceSidebar& sidebar = controller().sidebar();
    // Positions count visible rows, so a document in a closed folder has none. They shift whenever
    // a folder opens or closes, which is why the test looks them up again instead of keeping them.
    const auto rowOf = [&](const std::string& id) -> std::optional<guint> {
        const auto nodes = sidebar.visibleNodes();
        for (guint row = 0; row < nodes.size(); ++row)
            if (nodes[row]->id == id) return row;
        return std::nullopt;
    };
    // Files are keyed by their path below the opened folder, extension included, and the sidebar
    // rows carry the same text as their id.
    const auto& files = state().libraryTree.get()->filesByID;
    state().openReader(state().libraryDocument(files.at("notes/one.md")));
    sorvane::test::drainMainContext();
    // Opening a document leaves its closed folder closed: there is no row for it, and so nothing
    // to highlight.
    ASSERT_FALSE(rowOf("notes/one.md"));
    EXPECT_EQ(sidebar.selectedPosition(), std::nullopt);

    // The row's arrow expands the row itself, without a click on the row.
    const auto folder = rowOf("notes");
    ASSERT_TRUE(folder);
    // The list view hands out its model and rows as base types. Each cast gives null for another
    // type, which the assertions catch before the pointer is used.
    auto model = std::dynamic_pointer_cast<Gtk::SingleSelection>(sidebar.listView().get_model());
    ASSERT_TRUE(model);
    auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(model->get_object(*folder));
    ASSERT_TRUE(row);
    row->set_expanded(true);
    // Lets go of the row before the main context runs, so the test holds no reference to it while
    // the sidebar updates.
    row.reset();
    sorvane::test::drainMainContext();
    ASSERT_TRUE(rowOf("notes/one.md"));
    // The highlight has to be found again when the row appears, as the state's document has not
    // changed. The assertion before this line rules out that both sides are empty and equal for
    // that reason.
    EXPECT_EQ(sidebar.selectedPosition(), rowOf("notes/one.md"));

    // A rebuild, as a click on the other document in it brings, keeps it open.
    sidebar.clickRow(*rowOf("notes/two.md"));
    sidebar.reloadTree();
    sorvane::test::drainMainContext();
    ASSERT_TRUE(rowOf("notes/two.md"));
    EXPECT_EQ(sidebar.selectedPosition(), rowOf("notes/two.md"));
}

TEST_F(WorkspaceWindowGuiTest, ARegularFileIsNoFolderToOpen)
{
    const fs::path file = home.write("plain.txt", "x");
    // The launch turns the file down as it starts: a folder it opened would
    // have taken the route to the guide at once.
    launch({"--open-folder", file.string()});
    EXPECT_EQ(state().route.get(), WorkspaceRoute::welcome);
    // A change to the guide would also have widened the window to 1440.
    EXPECT_EQ(windowSize().first, 1060);
    EXPECT_FALSE(state().libraryTree.get());
}

TEST_F(WorkspaceWindowGuiTest, EveryPreviewScreenShowsItsRouteSheetOrPane)
{
    // An empty optional means that the case makes no claim about that part. In the table each code
    // fills in exactly one of route, pane and sheet.
    struct Case {
        const char* code;
        std::optional<WorkspaceRoute> route;
        std::optional<WorkspaceSettingsPane> pane;
        std::optional<std::string> sheet;
    };
    const std::vector<Case> cases = {
        {"H", WorkspaceRoute::welcome, {}, {}},
        {"L", WorkspaceRoute::guide, {}, {}},
        {"A", WorkspaceRoute::reader, {}, {}},
        {"C", WorkspaceRoute::search, {}, {}},
        {"G", WorkspaceRoute::stars, {}, {}},
        {"E", {}, WorkspaceSettingsPane::summaries, {}},
        {"D", {}, WorkspaceSettingsPane::search, {}},
        {"I", {}, WorkspaceSettingsPane::stars, {}},
        {"F", {}, WorkspaceSettingsPane::sync, {}},
        {"J", {}, {}, "从云端打开"},
        {"K", {}, {}, "同步冲突"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        launch({"--preview-screen", c.code});
        // Waits for what the screen shows, not for a time.
        pump([&] {
            if (c.route && state().route.get() != *c.route) return false;
            // The settings window may not exist before a pane is asked for, so its pointer is
            // tested before its visibility.
            if (c.pane && !(preview->settingsWindow() && preview->settingsWindow()->window().get_visible()))
                return false;
            return !c.sheet || preview->sheets().activeSheet() != nullptr;
        });
        // The wait is not asserted: after a timeout, the checks from here on name the route, pane
        // or sheet that is wrong.
        if (c.route) {
            EXPECT_EQ(state().route.get(), *c.route);
        }
        if (c.pane) {
            ASSERT_NE(preview->settingsWindow(), nullptr);
            EXPECT_TRUE(preview->settingsWindow()->window().get_visible());
            EXPECT_EQ(state().settingsPane.get(), *c.pane);
        }
        if (c.sheet) {
            Gtk::Window* sheet = preview->sheets().activeSheet();
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(std::string(sheet->get_title()), *c.sheet);
            EXPECT_TRUE(sheet->get_modal());
            // A sheet belongs to the workspace window, which its modality then blocks.
            EXPECT_EQ(sheet->get_transient_for(), &window());
        }
        // Turned into a string because == on two character pointers would compare addresses, not
        // text.
        if (std::string(c.code) == "K") {
            EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(preview->sheets().activeSheet()->gobj()),
                                                      "workspace-sheet-conflict.png"));
        }
        // Without this, the next launch() would build its preview before the assignment destroys
        // the old one, and two would exist on the same application at once.
        preview.reset();
        pumpFor(std::chrono::milliseconds(50));
    }
}

TEST_F(WorkspaceWindowGuiTest, TheSampleSidebarExpandsItsFoldersAndRebuildsOncePerTurn)
{
    launch({"--preview-screen", "L"});
    ASSERT_TRUE(pump([&] { return !controller().sidebarCollapsed(); }));
    WorkspaceSidebar& sidebar = controller().sidebar();
    const auto titles = [&] {
        std::vector<std::string> result;
        for (const auto* node : sidebar.visibleNodes()) result.push_back(node->title);
        return result;
    };
    // Two top rows, the inner folder below the second of them, and six more rows: nine in all,
    // with the folders open from the start.
    ASSERT_EQ(titles().size(), 2u + 1u + 6u);
    EXPECT_EQ(titles()[0], "Agent");
    EXPECT_EQ(titles()[1], "内容与营销");
    EXPECT_EQ(titles()[2], "参考资料");
    EXPECT_EQ(sidebar.headerTitle().get_text(), "文件");
    EXPECT_EQ(sidebar.countLabel().get_text(), "示例资料");
    screenshot("workspace-window-sample-guide.png");
    // The sample library's folder menu has no smart collections item.
    const auto firstSection = [&] {
        return sidebar.headerMenu()->get_item_link(0, Gio::MenuModel::Link::SECTION);
    };
    EXPECT_EQ(firstSection()->get_n_items(), 2);
    EXPECT_EQ(sidebar.headerMenu()->get_item_link(1, Gio::MenuModel::Link::SECTION)->get_n_items(), 4);

    // Summaries arriving one by one in one turn give one rebuild.
    const int before = sidebar.rebuildCount();
    for (int round = 0; round < 5; ++round) {
        // Takes a copy, extends it and sets it back, so each round is a change of its own. With
        // the stars flag that makes six changes before the main context gets to run.
        auto texts = state().summaryTexts.get();
        texts["note" + std::to_string(round)] = "概述";
        state().summaryTexts.set(texts);
    }
    state().starsImported.set(true);
    ASSERT_TRUE(pump([&] { return sidebar.rebuildCount() > before; }));
    // The wait ends at the first rebuild. Draining what is still queued gives a second one the
    // chance to happen, so that the count of one below means something.
    sorvane::test::drainMainContext();
    EXPECT_EQ(sidebar.rebuildCount(), before + 1);
    // The new first row moves the others down by one: the folder that was row 1 is row 2 in the
    // clicks that follow, and the inner folder becomes row 3.
    EXPECT_EQ(titles().front(), "GitHub Stars");

    // Collapsing the folder hides the documents; the remembered inner folder
    // opens again with it.
    sidebar.clickRow(2);
    EXPECT_EQ(titles().size(), 3u);
    sidebar.clickRow(2);
    // Three top rows, the inner folder and its six make ten. Had the inner folder come back
    // closed, there would be fewer.
    EXPECT_EQ(titles().size(), 3u + 1u + 6u);

    // The highlight follows the state's document; a document inside a
    // collapsed folder leaves nothing highlighted.
    state().openReader(WorkspaceDocument::samples()[1]);
    ASSERT_TRUE(pump([&] { return sidebar.selectedPosition().has_value(); }));
    EXPECT_EQ(sidebar.visibleNodes()[*sidebar.selectedPosition()]->id, "sample:" + WorkspaceDocument::samples()[1].id);
    // Row 3 is the inner folder, and closing it takes the selected sample's row away.
    sidebar.clickRow(3);
    EXPECT_EQ(sidebar.selectedPosition(), std::nullopt);
}

TEST_F(WorkspaceWindowGuiTest, NoticesShowOneDialogAfterAnother)
{
    launch({});
    // Both are set before the main context runs. The state has room for one notice, so the first
    // has to be taken over at once or the second would replace it.
    state().notice.set("第一条");
    state().notice.set("第二条");
    ASSERT_TRUE(pump([&] { return preview->notices().current() != nullptr; }));
    EXPECT_EQ(state().notice.get(), std::nullopt);
    Gtk::MessageDialog* first = preview->notices().current();
    EXPECT_EQ(first->property_secondary_text().get_value(), "第一条");
    EXPECT_EQ(first->property_text().get_value(), "界面预览");
    // The first notice is on show and no longer counted as waiting; the second is.
    EXPECT_EQ(preview->notices().waiting(), 1u);
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(first->gobj()), "workspace-notice.png"));
    first->response(Gtk::ResponseType::OK);
    ASSERT_TRUE(pump([&] { return preview->notices().current() && preview->notices().current() != first; }));
    EXPECT_EQ(preview->notices().current()->property_secondary_text().get_value(), "第二条");
    preview->notices().current()->response(Gtk::ResponseType::OK);
    // No pump stands before this check: the answer to the last dialog clears the current one
    // within the call.
    EXPECT_EQ(preview->notices().current(), nullptr);
}

TEST_F(WorkspaceWindowGuiTest, ASheetOutlivingTheDialogItStoodOverIsPutOverTheWorkspaceWindow)
{
    launch({});
    // A sheet asked for while a dialog was the active window stands over it;
    // the dialog is freed once dismissed, as the about dialog is.
    auto* dialog = new Gtk::Window();
    application->add_window(*dialog);
    dialog->present();
    // Goes to the sheets directly to name the dialog as parent; presentSheet() further down takes
    // no parent.
    preview->sheets().present(WorkspaceSheet::conflict, dialog);
    ASSERT_NE(preview->sheets().activeSheet(), nullptr);
    EXPECT_EQ(preview->sheets().sheetParent(), dialog);
    delete dialog;
    // The sheet's parent has to be forgotten when the dialog is deleted, or the next sheet would
    // be placed over a freed window.
    EXPECT_EQ(preview->sheets().sheetParent(), nullptr);

    // Asks for another sheet while the first is still up. The title shows that it was replaced,
    // and the parent is now the workspace window.
    preview->presentSheet(WorkspaceSheet::restore);
    ASSERT_NE(preview->sheets().activeSheet(), nullptr);
    EXPECT_EQ(preview->sheets().activeSheet()->get_title(), "从云端打开");
    EXPECT_EQ(preview->sheets().activeSheet()->get_transient_for(), &window());
    preview->presentSheet(std::nullopt);
}

TEST_F(WorkspaceWindowGuiTest, TheMenuActionsReachTheSheetAndTheSearchField)
{
    launch({});
    application->activate_action("workspace-review", Glib::Variant<Glib::ustring>::create("K"));
    ASSERT_TRUE(pump([&] { return preview->sheets().activeSheet() != nullptr; }));
    EXPECT_EQ(preview->sheets().activeSheet()->get_title(), "同步冲突");
    // H is a route screen without a sheet, so choosing it also has to take the open sheet away.
    application->activate_action("workspace-review", Glib::Variant<Glib::ustring>::create("H"));
    ASSERT_TRUE(pump([&] { return preview->sheets().activeSheet() == nullptr; }));

    const auto fieldFocused = [&] {
        Gtk::Widget* focus = window().get_focus();
        // In GTK 4 the focus sits on the text widget inside a search entry, not on the entry
        // itself, so a descendant counts as well.
        return focus && (focus == &controller().searchEntry() || focus->is_ancestor(controller().searchEntry()));
    };
    application->activate_action("workspace-search");
    ASSERT_TRUE(pump(fieldFocused));
    EXPECT_EQ(state().route.get(), WorkspaceRoute::search);
    EXPECT_EQ(controller().toolbarIdentifiers().back(), kToolbarSettings);
    EXPECT_TRUE(controller().sidebarCollapsed());

    // Down from the field steps through the list and leaves the field, so
    // Return then opens the entry instead of searching again.
    const auto listed = state().visibleDocuments();
    // Down moves from the first entry to the second, so there must be two.
    ASSERT_GE(listed.size(), 2u);
    ASSERT_TRUE(fieldFocused());
    EXPECT_TRUE(controller().handleSearchKey(GDK_KEY_Down, Gdk::ModifierType{}));
    EXPECT_EQ(state().selectedID.get(), listed[1].id);
    EXPECT_FALSE(fieldFocused());
    // False means the key was not taken. With Control held, Down is left to others and the
    // selection stays where it was.
    EXPECT_FALSE(controller().handleSearchKey(GDK_KEY_Down, Gdk::ModifierType::CONTROL_MASK));
    EXPECT_TRUE(controller().handleSearchKey(GDK_KEY_Return, Gdk::ModifierType{}));
    EXPECT_EQ(state().route.get(), WorkspaceRoute::reader);
    EXPECT_EQ(state().selectedID.get(), listed[1].id);

    // The empty field says what it searches.
    gchar* placeholder = nullptr;
    // g_object_get() returns a newly allocated copy of the string, which the test has to free.
    g_object_get(controller().searchEntry().gobj(), "placeholder-text", &placeholder, nullptr);
    EXPECT_STREQ(placeholder, "搜索文件与内容");
    g_free(placeholder);

    // Typing in the field sets the query on every edit; a query set elsewhere
    // comes back into the field.
    controller().searchEntry().set_text("设");
    // Checked without pumping, so the query has to follow the edit itself. The search-changed
    // signal of GtkSearchEntry comes after a short delay and would be too late here.
    EXPECT_EQ(state().query.get(), "设");
    state().query.set("");
    EXPECT_EQ(controller().searchEntry().get_text(), "");
}

TEST_F(WorkspaceWindowGuiTest, CtrlKTypingDownAndReturnFromTheKeyboardOpenTheSecondHit)
{
    launch({});
    focusWorkspaceWindow();
    typeKeys("key --clearmodifiers ctrl+k");
    ASSERT_TRUE(pump([&] {
        Gtk::Widget* focus = window().get_focus();
        return focus && (focus == &controller().searchEntry() || focus->is_ancestor(controller().searchEntry()));
    })) << "Ctrl+K focuses the search field";
    EXPECT_EQ(state().route.get(), WorkspaceRoute::search);
    typeKeys("type --delay 50 AI");
    // The letters arrive 50 milliseconds apart. Reading the hits after the first one would give
    // the list for another query.
    ASSERT_TRUE(pump([&] { return state().query.get() == "AI"; }));
    const auto hits = state().visibleDocuments();
    ASSERT_GE(hits.size(), 2u);
    // Typing leaves the first hit selected, so a single Down reaches the second.
    ASSERT_EQ(state().selectedID.get(), hits[0].id);
    typeKeys("key --clearmodifiers Down");
    ASSERT_TRUE(pump([&] { return state().selectedID.get() == hits[1].id; }));
    typeKeys("key --clearmodifiers Return");
    ASSERT_TRUE(pump([&] { return state().route.get() == WorkspaceRoute::reader; }));
    EXPECT_EQ(state().selectedID.get(), hits[1].id);
    EXPECT_EQ(state().selectedDocument().id, hits[1].id);
    screenshot("workspace-window-keyboard-hit.png");
}

TEST_F(WorkspaceWindowGuiTest, TheReadingHistoryItemListsTheFilesReadAndOpensTheChosenOne)
{
    sorvane::test::TempDir library{"workspace-window-history"};
    library.write("notes/one.md", "# One\n");
    library.write("two.md", "# Two\n");
    launch({"--open-folder", library.path().string()});
    ASSERT_TRUE(pump([&] { return state().libraryTree.get() && controller().readingNavigation(); }));
    // Flattens the menu into its labels and puts "--" after each section, so one comparison covers
    // the order as well as the grouping. The flush brings a pending update of the item into the
    // menu first.
    const auto labels = [&] {
        ui::WorkspaceReadingNavigation* navigation = controller().readingNavigation();
        navigation->flush();
        std::vector<std::string> texts;
        auto menu = navigation->recentMenu().get_menu_model();
        for (int section = 0; section < menu->get_n_items(); ++section) {
            auto items = menu->get_item_link(section, Gio::MenuModel::Link::SECTION);
            for (int index = 0; index < items->get_n_items(); ++index) {
                auto label =
                    items->get_item_attribute(index, Gio::MenuModel::Attribute::LABEL, Glib::VARIANT_TYPE_STRING);
                texts.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
            }
            texts.push_back("--");
        }
        return texts;
    };
    // With nothing read yet, the first section holds a line that says so in place of files.
    EXPECT_EQ(labels(), (std::vector<std::string>{"还没有阅读记录", "--", "全部阅读笔记…", "--"}));
    EXPECT_FALSE(controller().readingNavigation()->backButton().get_sensitive());

    for (const char* id : {"notes/one.md", "two.md"}) {
        state().selectLibraryFile(state().libraryTree.get()->filesByID.at(id), false);
        // Waits until this file is open before choosing the next, so the visits are recorded in
        // the order of the list.
        ASSERT_TRUE(pump([&] { return state().openDocument.get() && state().openDocument.get()->id == id; }));
    }
    ASSERT_NE(controller().readingNavigation(), nullptr);
    // The file read last comes first, and titles drop the extension.
    EXPECT_EQ(labels(), (std::vector<std::string>{"two", "one", "--", "全部阅读笔记…", "--"}));
    EXPECT_TRUE(controller().readingNavigation()->backButton().get_sensitive());

    // Ctrl+[ steps back from any route that shows the item.
    state().navigate(WorkspaceRoute::collections);
    ASSERT_TRUE(pump([&] { return controller().toolbarIdentifiers().front() == kToolbarToggleSidebar; }));
    settle();
    focusWorkspaceWindow();
    // xdotool takes key names, and bracketleft is the one for the [ key. The step leads from
    // two.md back to one.md.
    typeKeys("key --clearmodifiers ctrl+bracketleft");
    ASSERT_TRUE(pump([&] { return state().openDocument.get() && state().openDocument.get()->id == "notes/one.md"; }));
    EXPECT_EQ(labels(), (std::vector<std::string>{"two", "one", "--", "全部阅读笔记…", "--"}))
        << "a step through the history records no visit";

    // Choosing an entry opens its file as a new visit.
    controller().readingNavigation()->activate_action("reading.open", Glib::Variant<std::string>::create("two.md"));
    ASSERT_TRUE(pump([&] { return state().openDocument.get() && state().openDocument.get()->id == "two.md"; }));
    // two.md already stood on top, so its new visit changes nothing and adds no second entry.
    EXPECT_EQ(labels(), (std::vector<std::string>{"two", "one", "--", "全部阅读笔记…", "--"}));
    // After the step back, forward would have led to two.md. The visit started from one.md cuts
    // that part off.
    EXPECT_FALSE(controller().readingNavigation()->forwardButton().get_sensitive()) << "a new visit ends the history";
    controller().readingNavigation()->recentMenu().popup();
    ASSERT_TRUE(pump([&] { return controller().readingNavigation()->recentMenu().get_popover()->get_mapped(); }));
    // A popover has a surface of its own, so it is captured separately from the window.
    EXPECT_TRUE(sorvane::test::saveScreenshot(
        GTK_WIDGET(controller().readingNavigation()->recentMenu().get_popover()->gobj()),
        "workspace-window-reading-history.png"));
    screenshot("workspace-window-reading-history-toolbar.png");
    controller().readingNavigation()->recentMenu().popdown();
    controller().readingNavigation()->activate_action("reading.notebook");
    EXPECT_TRUE(state().readingNotebookPresented.get());
}

TEST_F(WorkspaceWindowGuiTest, TheProjectSupportBarChecksAndStarsThroughGh)
{
    launch({});
    // Not logged in: the launch's check ends with its text and shows nothing.
    ASSERT_TRUE(pump([&] {
        // With no status.json the script exits with an error, and the check ends in a message
        // instead of an account's status.
        return std::holds_alternative<ProjectStarStatus::Message>(state().projectStarStatus.get().value);
    }));
    // What the check's end brings has run, and a bar it showed is mapped.
    settle();
    EXPECT_FALSE(state().projectSupportVisible.get());
    EXPECT_EQ(supportView(), nullptr);

    // The menu item shows the bar and checks again.
    application->activate_action("workspace-project-support");
    // Waits for both: the bar on its own could still be showing the check in progress.
    ASSERT_TRUE(pump([&] { return supportView() && !state().projectStarTask.isRunning(); }));
    WorkspaceProjectSupportView* view = supportView();
    EXPECT_EQ(view->titleLabel().get_text(), "支持 Quarlo");
    EXPECT_EQ(std::string(view->detailLabel().get_text()), ProjectStarError{ProjectStarError::Kind::unavailable}.description());
    EXPECT_TRUE(view->recheckButton().get_visible());
    screenshot("workspace-project-support-message.png");

    // Logged in now, not starred: checking again offers the star.
    home.write("gh/status.json", statusJSON("octo", false));
    // The script answers from status.json, where the star is missing, until the star request
    // replaces it with this file.
    home.write("gh/starred.json", statusJSON("octo", true));
    view->recheckButton().activate();
    // On a timeout the texts of the bar are printed, as they say how the check ended.
    ASSERT_TRUE(pump([&] { return view->starButton().get_visible(); }))
        << view->titleLabel().get_text() << " / " << view->detailLabel().get_text();
    EXPECT_EQ(view->titleLabel().get_text(), "喜欢 Quarlo？给项目点个 Star");
    EXPECT_EQ(std::string(view->detailLabel().get_text()),
              "GitHub 账号：octo · " + projectRepositoryOwner() + "/quarlo · 点击后直接完成");
    EXPECT_FALSE(view->recheckButton().get_visible());
    screenshot("workspace-project-support-star.png");

    // Sends the star request through the script. The thanks below then rest on an answer that
    // reports the star.
    view->starButton().activate();
    ASSERT_TRUE(pump([&] { return view->titleLabel().get_text() == "感谢支持 Quarlo"; }));
    EXPECT_EQ(std::string(view->detailLabel().get_text()),
              "GitHub 账号：octo · " + projectRepositoryOwner() + "/quarlo · 已 Star");
    EXPECT_FALSE(view->starButton().get_visible());
    EXPECT_FALSE(view->recheckButton().get_visible());
    EXPECT_FALSE(view->progress().get_visible());
    screenshot("workspace-project-support-thanks.png");

    view->closeButton().activate();
    // Closing unmaps the bar or removes it; supportView() returns nullptr in either case.
    ASSERT_TRUE(pump([&] { return supportView() == nullptr; }));
    EXPECT_FALSE(state().projectSupportVisible.get());
}

TEST(WorkspaceAcceptanceCatalog, AnAddressReplacesEveryDownloadBaseAndAnEmptyOneNone)
{
    const auto standard = applicationModelDescriptors(std::nullopt);
    ASSERT_FALSE(standard.empty());
    EXPECT_EQ(applicationModelDescriptors(ModelAcceptance{"/models", ""}), standard);
    // An address without a scheme is treated like an empty one and leaves the standard list as it
    // is.
    EXPECT_EQ(applicationModelDescriptors(ModelAcceptance{"/models", "models/"}), standard);
    const auto moved = applicationModelDescriptors(ModelAcceptance{"/models", "http://127.0.0.1:9/models/"});
    ASSERT_EQ(moved.size(), standard.size());
    for (std::size_t index = 0; index < moved.size(); ++index) {
        EXPECT_EQ(moved[index].downloadBaseURL, "http://127.0.0.1:9/models/");
        // Comparing by index also shows that the order is kept: the base address changes, the
        // repository does not.
        EXPECT_EQ(moved[index].repository, standard[index].repository);
    }
}

}  // namespace
}  // namespace sorvane::workspace
