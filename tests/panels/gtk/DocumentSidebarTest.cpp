// The document sidebar on screen: both modes, the live file tree, its menu
// and Copy.
#include "panels/gtk/DocumentSidebar.h"

#include "platform/concurrency/GLibMainLoop.h"
#include "platform/concurrency/ManualClock.h"
#include "support/FakeFileManager.h"
#include "support/MainContextPump.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gdkmm/clipboard.h>
#include <gtkmm/init.h>
#include <glibmm/convert.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <gtkmm/window.h>

#include <chrono>
#include <fstream>

namespace sorvane::panels {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A small project on disk: two chapters whose order depends on their numbers, an empty folder, a
// Markdown file, and a text file that the navigator leaves out.
struct Project {
    fs::path root;
    Project()
    {
        std::string pattern = (fs::temp_directory_path() / "sidebar-XXXXXX").string();
        root = mkdtemp(pattern.data());
        fs::create_directory(root / "Chapters");
        fs::create_directory(root / "Empty");
        for (const char* name : {"Chapters/Chapter 2.md", "Chapters/Chapter 10.md", "README.md", "notes.txt"})
            std::ofstream(root / name) << "# " << name << "\n";
    }
    ~Project() { fs::remove_all(root); }
};

// A window with the sidebar as its only child. The clock and the defaults are declared before the
// sidebar because its initialiser uses them. The clock is manual, so a debounce ends only when a
// test advances it.
struct Shown {
    concurrency::ManualClock clock;
    std::shared_ptr<platform::UserDefaults> defaults = platform::makeInMemoryDefaults();
    Gtk::Window window;
    // The widget is managed: the window owns it after set_child, and nothing here deletes it.
    DocumentSidebar* sidebar = Gtk::make_managed<DocumentSidebar>(clock, defaults);
    Shown()
    {
        window.set_default_size(280, 360);
        window.set_child(*sidebar);
        window.present();
    }
    // GTK keeps its own reference to a toplevel window, so it has to be destroyed explicitly to
    // leave the screen.
    ~Shown() { window.destroy(); }
    // The window mapped, laid out and drawn (the file list has bound its
    // rows), and what waited for an idle turn (the folder watches) done.
    void settle()
    {
        sorvane::test::waitForTwoFrames(GTK_WIDGET(window.gobj()));
        sorvane::test::drainMainContext();
    }
};

// The main loop the outline's headings come back on, counting the jobs it
// has run.
struct CountingLoop final : concurrency::MainLoop {
    concurrency::GLibMainLoop loop;
    int ran = 0;
    concurrency::Clock& clock() override { return loop.clock(); }
    void post(concurrency::MainJob job) override
    {
        // Wraps the job so that the count rises after it has run. A test that sees ran == 2
        // therefore knows that the effects of both jobs are in place. The wrapper holds this, so
        // the loop has to outlive the jobs posted to it.
        loop.post(concurrency::MainJob([this, job = std::move(job)]() mutable {
            job();
            ++ran;
        }));
    }
};

// Reads the clipboard as text. GTK only offers this asynchronously, so the main context is pumped
// until the callback has run, for at most ten seconds. A failed read gives an empty optional.
std::optional<std::string> clipboardText(Gtk::Widget& widget)
{
    std::optional<std::string> text;
    bool done = false;
    auto clipboard = widget.get_clipboard();
    clipboard->read_text_async([&](Glib::RefPtr<Gio::AsyncResult>& result) {
        try {
            text = clipboard->read_text_finish(result);
        } catch (const Glib::Error&) {
        }
        done = true;
    });
    // The callback writes to locals of this function, so the function stays here until done is
    // set.
    sorvane::test::pumpUntil(nullptr, [&] { return done; }, 10s, 1ms);
    return text;
}

TEST(DocumentSidebar, BothModesWithTheLiveFileTree)
{
    Project project;
    Shown shown;
    const fs::path readme = project.root / "README.md";
    shown.sidebar->setProjectFolder(project.root);
    shown.sidebar->update("# Read me\n\n## Setup\n", "README.md", readme);
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(shown.window.gobj()), "sidebar-outline-mode.png"));

    std::vector<SidebarMode> modes;
    shown.sidebar->onModeChanged = [&](SidebarMode m) { modes.push_back(m); };
    shown.sidebar->setMode(SidebarMode::files);
    // One change of mode is reported once, and the choice is stored in the defaults, where 1
    // stands for the files mode.
    EXPECT_EQ(modes, std::vector<SidebarMode>{SidebarMode::files});
    EXPECT_EQ(shown.defaults->integerValue("Sidebar.Mode"), 1);
    ProjectNavigatorView& navigator = shown.sidebar->navigator();
    // rowOf gives an empty optional for a path that has no row, which includes files in closed
    // folders.
    const auto chapters = navigator.rowOf(project.root / "Chapters");
    ASSERT_TRUE(chapters);
    navigator.activateRow(*chapters);  // opens the folder
    shown.settle();
    ASSERT_TRUE(navigator.rowOf(project.root / "Chapters" / "Chapter 2.md"));
    // Digits are compared as numbers. A plain comparison of the text would put "Chapter 10" before
    // "Chapter 2".
    EXPECT_LT(*navigator.rowOf(project.root / "Chapters" / "Chapter 2.md"),
              *navigator.rowOf(project.root / "Chapters" / "Chapter 10.md"));
    EXPECT_FALSE(navigator.rowOf(project.root / "notes.txt"));
    EXPECT_EQ(navigator.markedPath(), project.root / "Chapters") << "a picked folder is marked";
    // The mark and the current file are two things: picking a folder moves the mark to it, but the
    // file shown in the document stays the current one.
    EXPECT_EQ(navigator.currentFile(), readme);
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(shown.window.gobj()), "sidebar-files-mode.png"));

    // Clicks: another file is reported, the current one is not.
    std::vector<fs::path> picked;
    shown.sidebar->onSelectFile = [&](const fs::path& f) { picked.push_back(f); };
    // README.md is already the current file, so activating its row must not report it; only the
    // second activation ends up in picked.
    navigator.activateRow(*navigator.rowOf(readme));
    navigator.activateRow(*navigator.rowOf(project.root / "Chapters" / "Chapter 10.md"));
    EXPECT_EQ(picked, std::vector<fs::path>{project.root / "Chapters" / "Chapter 10.md"});

    // A new file in the open folder: one reload once the debounce passed;
    // the folder stays open and the current file stays current.
    std::ofstream(project.root / "Chapters" / "Chapter 3.md") << "x";
    // The change is reported by a real folder watch and arrives through the main context at a time
    // the test cannot set. A pending timer on the manual clock shows that it has arrived and that
    // the debounce has begun.
    ASSERT_TRUE(sorvane::test::pumpUntil(nullptr, [&] { return shown.clock.pendingTimers() > 0; }, 10s, 1ms));
    // The debounce is 150 ms: after 149 the tree is still the old one, and one more millisecond
    // reloads it.
    shown.clock.advance(149ms);
    EXPECT_FALSE(navigator.rowOf(project.root / "Chapters" / "Chapter 3.md"));
    shown.clock.advance(1ms);
    EXPECT_TRUE(navigator.rowOf(project.root / "Chapters" / "Chapter 3.md"));
    // Picking a file only reports it. README.md stays current because nothing here answers the
    // report by showing the other file.
    EXPECT_EQ(navigator.currentFile(), readme) << "a marked folder never becomes the current file";
    shown.settle();
    // Empty is watched although it was never opened, so a first file made in it can be noticed.
    EXPECT_EQ(navigator.watchers().watchers().size(), 3u);  // root, Chapters, Empty
}

TEST(DocumentSidebar, ShowInFilesAsksTheFileManagerForTheEntry)
{
    Project project;
    Shown shown;
    sorvane::test::FakeFileManager manager;
    ASSERT_TRUE(manager.owned());
    shown.sidebar->setProjectFolder(project.root);
    shown.sidebar->setMode(SidebarMode::files);
    ProjectNavigatorView& navigator = shown.sidebar->navigator();
    shown.settle();
    const fs::path readme = project.root / "README.md";
    // The reveal action below takes no argument; it acts on the entry whose menu was made here, so
    // this call has to come first.
    ASSERT_TRUE(navigator.menuFor(*navigator.rowOf(readme)));
    ASSERT_TRUE(navigator.activate_action("navigator.reveal"));
    ASSERT_TRUE(sorvane::test::pumpUntil(nullptr, [&] { return !manager.calls().empty(); }, 10s, 1ms));
    ASSERT_TRUE(manager.roundTrip());
    // One request with one file URI. The path is converted as a file name, which escapes
    // characters that a URI cannot hold.
    EXPECT_EQ(manager.calls(), (std::vector<std::vector<std::string>>{{Glib::filename_to_uri(readme.string())}}));
}

TEST(DocumentSidebar, FolderMenuHasThreeEntriesAndTheNewestCopyWins)
{
    Project project;
    Shown shown;
    shown.sidebar->setProjectFolder(project.root);
    shown.sidebar->setMode(SidebarMode::files);
    ProjectNavigatorView& navigator = shown.sidebar->navigator();
    shown.settle();

    auto menu = navigator.menuFor(*navigator.rowOf(project.root / "Empty"));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->get_n_items(), 2) << "two sections: a separator between them";
    int entries = 0;
    for (int s = 0; s < menu->get_n_items(); ++s) entries += menu->get_item_link(s, Gio::MenuModel::Link::SECTION)->get_n_items();
    // A menu model has no item for a separator; GTK draws one between sections. The three are the
    // two items and that line.
    EXPECT_EQ(entries + 1, 3);

    // Copy A, then B; A's read finishes last and must not win.
    std::vector<std::function<void(std::optional<std::string>)>> pending;
    std::vector<fs::path> asked;
    // Replaces reading from disk by a list of callbacks, so the test decides which read finishes
    // first.
    navigator.setFileReader([&](const fs::path& file, std::function<void(std::optional<std::string>)> done) {
        asked.push_back(file);
        pending.push_back(std::move(done));
    });
    navigator.copyContents(project.root / "README.md");
    navigator.copyContents(project.root / "Chapters" / "Chapter 2.md");
    ASSERT_EQ(pending.size(), 2u);
    pending[1]("text of B");
    // The read for README.md ends last, but a newer copy was asked for after it. Its text has to
    // be dropped, or the clipboard would hold the older choice.
    pending[0]("text of A");
    EXPECT_EQ(clipboardText(navigator), "text of B");
}

// The title colour of the navigator's row for `path`, as GTK draws it.
std::optional<GdkRGBA> titleColor(ProjectNavigatorView& navigator, const fs::path& path)
{
    std::optional<GdkRGBA> found;
    // A std::function rather than auto, because the lambda calls itself by name to go down the
    // widget tree.
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
        // Rows are recognised by their label text, so a name must be unique among the labels; with
        // two matches the last one visited would win.
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && std::string(label->get_text()) == path.filename().string()) {
            GdkRGBA color;
            // GTK 4 marks the style context as deprecated, so the warning is switched off around
            // this one call.
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gtk_style_context_get_color(gtk_widget_get_style_context(GTK_WIDGET(label->gobj())), &color);
            G_GNUC_END_IGNORE_DEPRECATIONS
            found = color;
        }
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) visit(*child);
    };
    visit(navigator);
    return found;
}

// The texts of the navigator's row labels, top down.
std::vector<std::string> rowTitles(ProjectNavigatorView& navigator)
{
    std::vector<std::string> titles;
    // Collects the text of each label below the navigator, in the order of the widget tree. A list
    // view makes widgets only for rows near the visible part, so the window has to be settled
    // first.
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) titles.push_back(label->get_text().raw());
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) visit(*child);
    };
    visit(navigator);
    return titles;
}

TEST(DocumentSidebar, NamesInAnotherEncodingShowReadablyAndOpenAsTheyAre)
{
    Project project;
    // Latin-1 names, as older archives unpack them.
    const fs::path file = project.root / "caf\xE9.md";
    std::ofstream(file) << "x";
    fs::create_directory(project.root / "d\xE9j\xE0");
    Shown shown;
    shown.sidebar->setProjectFolder(project.root);
    shown.sidebar->setMode(SidebarMode::files);
    shown.settle();
    ProjectNavigatorView& navigator = shown.sidebar->navigator();

    const std::vector<std::string> titles = rowTitles(navigator);
    // The length -1 makes the check read up to the terminating zero. GTK labels need valid UTF-8,
    // so raw file names cannot be handed to them.
    for (const std::string& title : titles) EXPECT_TRUE(g_utf8_validate(title.data(), -1, nullptr)) << title;
    // Each byte that is not valid UTF-8 is shown as one replacement character: the folder name has
    // two such bytes and gets two.
    for (const char* shown : {"caf\uFFFD.md", "d\uFFFDj\uFFFD"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), shown), titles.end()) << shown;

    std::vector<fs::path> picked;
    shown.sidebar->onSelectFile = [&](const fs::path& f) { picked.push_back(f); };
    // Lookup and report use the bytes of the name on disk. A path rebuilt from the readable title
    // would name a file that does not exist.
    ASSERT_TRUE(navigator.rowOf(file));
    navigator.activateRow(*navigator.rowOf(file));
    EXPECT_EQ(picked, std::vector<fs::path>{file});
}

TEST(DocumentSidebar, TheShownFileIsFoundInClosedFoldersAndAfterOneReload)
{
    Project project;
    fs::create_directories(project.root / "Chapters" / "Drafts");
    std::ofstream(project.root / "Chapters" / "Drafts" / "idea.md") << "x";
    Shown shown;
    shown.sidebar->setProjectFolder(project.root);
    shown.sidebar->setMode(SidebarMode::files);
    ProjectNavigatorView& navigator = shown.sidebar->navigator();
    EXPECT_FALSE(navigator.rowOf(project.root / "Chapters" / "Drafts")) << "Chapters starts closed";

    // The folders on the way open, top down.
    const fs::path idea = project.root / "Chapters" / "Drafts" / "idea.md";
    // The row must be there when the call returns: nothing runs the main loop between here and the
    // check.
    navigator.setCurrentFile(idea);
    EXPECT_TRUE(navigator.rowOf(idea));
    EXPECT_EQ(navigator.markedPath(), idea);

    // A file made after the listing, before any change was reported.
    const fs::path fresh = project.root / "Chapters" / "fresh.md";
    std::ofstream(fresh) << "x";
    // No loop turn and no clock step lets the folder watch report the new file, so setCurrentFile
    // has to list the folder again by itself when it cannot find the path.
    navigator.setCurrentFile(fresh);
    EXPECT_TRUE(navigator.rowOf(fresh));
    EXPECT_EQ(navigator.markedPath(), fresh);
    EXPECT_TRUE(navigator.rowOf(idea)) << "open folders stay open";

    // A file outside the folder leaves nothing marked.
    navigator.setCurrentFile(project.root.parent_path() / "elsewhere.md");
    // The mark of the earlier file has to go as well, or the tree would point at a file that is no
    // longer shown.
    EXPECT_EQ(navigator.markedPath(), std::nullopt);
}

// A shown file the tree cannot place gets one fresh listing when it is
// shown, not one for every new text of it: re-listing a big project on each
// edit held the window up and closed the folders' scroll.
TEST(DocumentSidebar, AShownFileTheTreeCannotPlaceIsLookedForOnce)
{
    Project project;
    fs::create_directory(project.root / ".drafts");
    struct Case {
        const char* name;
        fs::path file;
    };
    // Three reasons why a file never gets a row: it lies outside the project, a folder on the way
    // is hidden, or its extension is not listed. The hidden file is not even created, only named.
    const Case cases[] = {
        {"outside the folder", project.root.parent_path() / "elsewhere.md"},
        {"in a hidden folder", project.root / ".drafts" / "idea.md"},
        {"not Markdown", project.root / "notes.txt"},
    };
    for (const Case& c : cases) {
        Shown shown;
        shown.sidebar->setProjectFolder(project.root);
        shown.sidebar->setMode(SidebarMode::files);
        ProjectNavigatorView& navigator = shown.sidebar->navigator();
        shown.settle();
        // Reaches the list through the widget tree: the navigator's first child is the scroller,
        // and the list is inside it. A change to that structure ends the test at the assertion
        // below.
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(navigator.get_first_child());
        auto* list = scroller ? dynamic_cast<Gtk::ListView*>(scroller->get_child()) : nullptr;
        ASSERT_TRUE(list) << c.name;
        shown.sidebar->update("# One\n", c.file.filename().string(), c.file);
        // A new listing would show as a new model object, so the test compares pointers. Holding
        // the reference keeps the old model alive, and a new one cannot get the same address. It
        // is taken after the first update, which may still list once.
        const auto listed = list->get_model();
        for (const char* text : {"# One more\n", "# One more line\n"}) {
            shown.sidebar->update(text, c.file.filename().string(), c.file);
            EXPECT_EQ(list->get_model().get(), listed.get()) << c.name << ": listed again";
        }
        EXPECT_EQ(navigator.markedPath(), std::nullopt) << c.name;
        // The search for the missing file must leave the tree as usable as before.
        EXPECT_TRUE(navigator.rowOf(project.root / "README.md")) << c.name;
    }
}

// The shown file's row is scrolled to before the list has laid out rows (it
// has no size yet, or has just been given its folder); a big folder above it
// opened afterwards must still leave rows on screen.
TEST(DocumentSidebar, ABigFolderOpenedAboveTheShownFileLeavesRowsOnScreen)
{
    Project project;
    // Enough files to push README.md far out of view: with the two chapters, opening the folder
    // puts 402 rows above it.
    for (int i = 0; i < 400; ++i) std::ofstream(project.root / "Chapters" / ("Part " + std::to_string(i) + ".md")) << "x";
    const fs::path readme = project.root / "README.md";
    // Covers both moments at which the scroll can come too early: the folder set before the window
    // was ever laid out, and the folder set on a settled window whose list was still empty.
    for (const bool folderFirst : {true, false}) {
        Shown shown;
        if (folderFirst) shown.sidebar->setProjectFolder(project.root);
        shown.sidebar->update("# Read me\n", "README.md", readme);
        shown.sidebar->setMode(SidebarMode::files);
        ProjectNavigatorView& navigator = shown.sidebar->navigator();
        shown.settle();
        if (!folderFirst) shown.sidebar->setProjectFolder(project.root);
        ASSERT_EQ(navigator.markedPath(), readme);
        // The rows go in above the marked one, so a scroll position kept from before no longer
        // matches the rows around it.
        navigator.activateRow(*navigator.rowOf(project.root / "Chapters"));
        shown.settle();
        int drawn = 0;
        std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
            // A label counts only when it is mapped, that is, when the widget and its parents are
            // shown. No mapped label at all means an empty navigator.
            if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_mapped()) ++drawn;
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) visit(*child);
        };
        visit(*navigator.get_first_child());
        EXPECT_GT(drawn, 0) << (folderFirst ? "folder first" : "folder once shown") << ": the navigator is blank";
        if (folderFirst)
            EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(shown.window.gobj()), "sidebar-big-folder-opened.png"));
    }
}

TEST(DocumentSidebar, TheMarkedTitleTakesTheThemesLinkColourOfTheAppearance)
{
    Project project;
    Shown shown;
    auto theme = platform::makeInMemoryDefaults();
    // Only the dark appearance gets a colour. Pure red is easy to tell from the colours the rows
    // have otherwise.
    theme->setString("Sorvane.themeColor.dark.linkColor", "#FF0000");
    shown.sidebar->setThemeDefaults(theme);
    shown.sidebar->setProjectFolder(project.root);
    shown.sidebar->setMode(SidebarMode::files);
    ProjectNavigatorView& navigator = shown.sidebar->navigator();
    const fs::path readme = project.root / "README.md";
    navigator.setCurrentFile(readme);
    shown.settle();

    // Leaves a little room for rounding in the colour channels. It is also false when no label
    // with that name is found, so the dark check cannot pass without a row.
    auto isRed = [&] {
        const auto color = titleColor(navigator, readme);
        return color && color->red > 0.99 && color->green < 0.01 && color->blue < 0.01;
    };
    // The argument chooses the appearance, true for dark. The same marked row is recoloured in
    // place, without a new listing.
    shown.sidebar->refreshRowColors(true);
    EXPECT_TRUE(isRed());
    const auto other = titleColor(navigator, project.root / "Chapters");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->red > 0.99 && other->green < 0.01) << "unmarked rows keep the text colour";

    // The light look has no colour of its own: the selection colour.
    shown.sidebar->refreshRowColors(false);
    EXPECT_FALSE(isRed());
    EXPECT_TRUE(sorvane::test::saveWindowPicture(GTK_WIDGET(shown.window.gobj()), "sidebar-marked-row-light.png"));
    shown.sidebar->refreshRowColors(true);
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(shown.window.gobj()), "sidebar-marked-row-dark-link.png"));
    shown.sidebar->refreshRowColors(false);
}

TEST(DocumentSidebar, HeadingsFoundOnTheWorkerShowTheNewestTextAndAMarkMadeMeanwhile)
{
    Shown shown;
    CountingLoop loop;
    // From here on headings are worked out elsewhere and handed back as jobs on this loop, so
    // update returns before the outline has them.
    shown.sidebar->setOutlineWorker(&loop);
    auto& outline = shown.sidebar->outline();
    // Two texts follow each other without a loop turn between them, so the headings of the first
    // are already out of date when they come back.
    shown.sidebar->update("# Old\n## Kept\n## Third\n", "a.md", fs::path("/tmp/a.md"));
    shown.sidebar->update("# New\n## Second\n", "a.md", fs::path("/tmp/a.md"));
    // Marks heading 1 while the outline is still empty. The mark has to be kept and applied once
    // the headings of the newest text arrive.
    shown.sidebar->selectHeading(1);
    EXPECT_TRUE(outline.state().roots().empty()) << "the headings come on a later turn";
    // Both texts' headings are back: the older ones, had they been taken,
    // would show by now.
    ASSERT_TRUE(sorvane::test::pumpUntil(nullptr, [&] { return loop.ran == 2; }, 10s, 1ms));
    ASSERT_EQ(outline.state().roots().size(), 1u);
    EXPECT_EQ(outline.state().roots()[0]->title, "New");
    // "New" has one heading below it, "Second". The older text had two, "Kept" and "Third", so the
    // count also tells the two texts apart.
    EXPECT_EQ(outline.state().roots()[0]->children.size(), 1u) << "the older text's headings never show";
    EXPECT_EQ(outline.selectedHeading(), 1);

    // The first show asks for them at once.
    shown.sidebar->update("# Now\n", "a.md", fs::path("/tmp/a.md"), true);
    EXPECT_EQ(outline.state().roots()[0]->title, "Now");
}

}  // namespace
}  // namespace sorvane::panels
