// The open-target toolbar items of a document window in a plain header bar,
// with fixture desktop entries whose programs record what they were given.
#include "../DocumentWindowFixture.h"

#include "app/ui/DocumentWindowPushTarget.h"
#include "document/DocumentWindowOpenTargets.h"
#include "document/opentargets/GioHandoffSystem.h"
#include "settings/opentargets/OpenTargetTables.h"

#include "support/TempDir.h"
#include "support/WindowPicture.h"

#include <gtkmm/headerbar.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sorvane::document::test {
namespace {

using Kind = OpenTargetMenuRow::Kind;

// Points to the folder that main() owns and sets before the tests run. All tests share it, so
// desktop entries and logs carry over from one test to the next.
sorvane::test::TempDir* applications = nullptr;

// main() makes the "data" folder the only entry in XDG_DATA_DIRS, and GIO looks for desktop
// entries in the "applications" folder below it.
std::filesystem::path entryFolder() { return applications->path() / "data" / "applications"; }
std::filesystem::path logOf(const std::string& id) { return applications->path() / "logs" / (id + ".log"); }

// Installs a desktop entry whose program appends its arguments, one line per
// start, to its log.
void installEntry(const std::string& id, const std::string& name, const std::string& mimeTypes, const std::string& icon)
{
    std::filesystem::create_directories(entryFolder());
    std::filesystem::create_directories(logOf(id).parent_path());
    const auto script = applications->path() / "bin" / (id + ".sh");
    std::filesystem::create_directories(script.parent_path());
    // "$*" joins the arguments into one line, and a start without arguments still writes an empty
    // line, so the number of lines is the number of starts. The temporary stream closes the script
    // at the end of the statement, before it can be run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << logOf(id).string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // %u takes a single file or URL per start. The MimeType line decides which documents or URL
    // schemes the entry is offered for.
    std::ofstream(entryFolder() / id) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << script.string()
                                      << " %u\nIcon=" << icon << "\nMimeType=" << mimeTypes << "\n";
}

std::vector<std::string> logLines(const std::string& id)
{
    // A log that does not exist yet gives an empty list, which means the program has not been
    // started.
    std::ifstream log(logOf(id));
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

const settings::OpenTargetTables& fixtureTables()
{
    // Static because the catalog is given a pointer to the tables, which therefore have to outlive
    // it. The last table leads from the application identifiers to the fixture entries. Codex
    // comes before Claude, and the tests rely on that order for the default app and for index 1.
    static const settings::OpenTargetTables tables{
        {
            {"codex", "Codex", {"com.openai.codex"}, "codexDesktop"},
            {"claude", "Claude", {"com.anthropic.claudefordesktop"}, "claudeCodeDesktop"},
        },
        {},
        {},
        {"com.microsoft.VSCode"},
        {
            {"com.openai.codex", {"fixture-codex.desktop"}},
            {"com.anthropic.claudefordesktop", {"fixture-claude.desktop"}},
            {"com.microsoft.VSCode", {"fixture-code.desktop"}},
        },
    };
    return tables;
}

// The tables with no AI application of this machine.
const settings::OpenTargetTables& tablesWithoutAIApps()
{
    // Codex is listed, but no desktop entry is named for its identifier, so it does not count as
    // installed although the fixture entry is on disk. The Markdown editor can still be found,
    // through its MIME type.
    static const settings::OpenTargetTables tables{
        {{"codex", "Codex", {"com.openai.codex"}, "codexDesktop"}}, {}, {}, {}, {}};
    return tables;
}

// The desktop of the program, with the bell counted.
class CountingSystem final : public HandoffSystem {
public:
    // The callback captures this, so the bell is counted in this object even when GioHandoffSystem
    // rings it on its own account.
    GioHandoffSystem gio{[this] { ++bells; }};
    int bells = 0;
    int launches = 0;

    void launchApplication(const std::filesystem::path& app, std::function<void(bool)> launched) override
    {
        // Counted before the call is passed on, so a launch that fails is counted too.
        ++launches;
        gio.launchApplication(app, std::move(launched));
    }
    void openURL(const std::string& url) override { gio.openURL(url); }
    void openFile(const std::filesystem::path& file, const std::filesystem::path& app,
                  std::function<void(bool)> opened) override
    {
        ++launches;
        gio.openFile(file, app, std::move(opened));
    }
    void copyText(const std::string& text) override { gio.copyText(text); }
    void bell() override { gio.bell(); }
};

// Reports no Markdown type and no default handler and ignores requests to set one, so the tests
// neither depend on the machine's file associations nor change them.
class NoMarkdownType final : public MarkdownHandlerRegistry {
public:
    std::optional<std::string> markdownContentType() override { return std::nullopt; }
    std::optional<std::string> defaultHandlerID(const std::string&) override { return std::nullopt; }
    void requestDefaultHandler(const std::string&, const std::string&) override {}
};

class OpenTargetItemsTest : public DocumentWindowFixture {
protected:
    // Passing the address is fine here, as the members are already constructed when the
    // constructor's body runs.
    OpenTargetItemsTest() { useMarkdownHandlers(&noMarkdownType); }

    // Each test calls this before it opens its window, so that the window works with this catalog
    // and the counting system.
    void useTables(const settings::OpenTargetTables& tables)
    {
        catalog = std::make_shared<settings::DesktopOpenTargetCatalog>(
            settings::DesktopOpenTargetCatalog::Dependencies{defaults, &tables});
        useOpenTargets(catalog, system);
    }

    /// A plain header bar with the window's three items, shown.
    struct Bar {
        Gtk::Window window;
        Gtk::HeaderBar header;
        // Indexed by the integer value of OpenTargetItemKind. An entry stays null when no item was
        // made for that kind.
        OpenTargetToolbarItem* items[3] = {};
    };
    std::unique_ptr<Bar> barFor(DocumentWindowController& controller)
    {
        auto bar = std::make_unique<Bar>();
        bar->window.set_titlebar(bar->header);
        bar->window.set_default_size(560, 260);
        for (auto kind : {OpenTargetItemKind::openActions, OpenTargetItemKind::openWith, OpenTargetItemKind::openInLLM}) {
            auto* widget = makeOpenTargetToolbarItem(kind, controller);
            // The factory may return null, and dynamic_cast passes null through. That is why
            // packing checks the widget first.
            bar->items[int(kind)] = dynamic_cast<OpenTargetToolbarItem*>(widget);
            if (widget) bar->header.pack_start(*widget);
        }
        bar->window.present();
        return bar;
    }

    // Opens the item's menu and returns it as text: "|" for a separator and "* " before a checked
    // row. The popover stays open, so callers close it themselves.
    static std::vector<std::string> shape(OpenTargetToolbarItem& item)
    {
        // Opened from the focused item, as a click does: a popover opened in a
        // window without a focus widget makes GTK look up a null widget.
        item.button().grab_focus();
        item.menuButton().popup();
        // The menu view may appear only after the main loop has run. If it never does, the
        // expectation fails and the early return keeps the null view from being used.
        EXPECT_TRUE(waitUntil([&] { return item.menuView() != nullptr; }));
        std::vector<std::string> lines;
        if (!item.menuView()) return lines;
        for (const auto& row : item.menuView()->menu())
            lines.push_back(row.kind == Kind::separator ? "|" : (row.checked ? "* " : "") + row.title);
        return lines;
    }

    /// A popover once it has drawn twice.
    static bool surfacePicture(GtkWidget* widget, const std::string& name)
    {
        // Holds the frame counter seen on the first look at a mapped widget. With a start at 10,
        // the picture is taken once the counter has reached 12.
        std::optional<gint64> start;
        return waitUntil([&] {
            GdkFrameClock* clock = gtk_widget_get_mapped(widget) ? gtk_widget_get_frame_clock(widget) : nullptr;
            if (!clock) return false;
            if (!start) start = gdk_frame_clock_get_frame_counter(clock);
            if (gdk_frame_clock_get_frame_counter(clock) < *start + 2) {
                // A popover at rest draws no new frames, so without this request the counter might
                // never get far enough.
                gtk_widget_queue_draw(widget);
                return false;
            }
            return sorvane::test::saveWindowPicture(widget, name);
        });
    }

    NoMarkdownType noMarkdownType;
    std::shared_ptr<CountingSystem> system = std::make_shared<CountingSystem>();
    std::shared_ptr<settings::DesktopOpenTargetCatalog> catalog;
    using Lines = std::vector<std::string>;
};

TEST_F(OpenTargetItemsTest, ItemsInAHeaderBarWithTheOpenMenuOpen)
{
    useTables(fixtureTables());
    auto window = openShown("notes.md", "# Notes\n");
    ASSERT_TRUE(window);
    // The catalog finds applications in the background, so the candidates may not be there when
    // the window opens. The item is refreshed only once they are.
    ASSERT_TRUE(waitUntil([&] { return !catalog->editorCandidatesForFile(file).empty(); }));
    window->updateOpenActionsItem();
    auto bar = barFor(*window);
    auto* open = bar->items[int(OpenTargetItemKind::openActions)];
    auto* openWith = bar->items[int(OpenTargetItemKind::openWith)];
    auto* openInLLM = bar->items[int(OpenTargetItemKind::openInLLM)];
    ASSERT_TRUE(open && openWith && openInLLM);

    // Nothing stored: the AI app is preferred, and the first one is the default.
    EXPECT_EQ(open->state().label, "Open");
    EXPECT_EQ(open->button().get_tooltip_text(), "Open in Codex");
    EXPECT_EQ(openWith->button().get_tooltip_text(), "Open in Code Fixture");
    EXPECT_EQ(openInLLM->state().label, "Open in Codex");
    EXPECT_TRUE(open->has_css_class("linked"));

    // Only one row is ticked across both groups, because the default is a single choice between AI
    // apps and editors.
    EXPECT_EQ(shape(*open), (Lines{"AI Apps", "* Codex", "Claude", "|", "Editors", "Code Fixture"}));
    EXPECT_TRUE(settledScreenshot(bar->window, "open-target-items-header-bar.png"));
    // The menu is a surface of its own.
    auto* popover = open->menuButton().get_popover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(surfacePicture(GTK_WIDGET(popover->gobj()), "open-target-items-open-menu.png"));
    open->menuButton().popdown();

    // Picking the editor stores it, ticks it in both menus and opens the file
    // with it.
    openWith->menuButton().popup();
    ASSERT_TRUE(waitUntil([&] { return openWith->menuView() != nullptr; }));
    // Row 0 is the heading "Open with…", so row 1 is the first editor.
    openWith->menuView()->activateRow(1);
    EXPECT_EQ(defaults->stringValue(settings::kDefaultOpenActionKindKey), "editor");
    EXPECT_EQ(shape(*openWith), (Lines{"Open with…", "* Code Fixture"}));
    openWith->menuButton().popdown();
    EXPECT_EQ(shape(*open), (Lines{"AI Apps", "Codex", "Claude", "|", "Editors", "* Code Fixture"}));
    open->menuButton().popdown();
    EXPECT_EQ(open->button().get_tooltip_text(), "Open in Code Fixture");
    // The program writes its log in a process of its own, hence the wait. A count of exactly 1
    // also shows that opening the menus started nothing.
    EXPECT_TRUE(waitUntil([&] { return logLines("fixture-code.desktop").size() == 1; }));
    EXPECT_EQ(logLines("fixture-code.desktop"), Lines{file.string()});  // GIO gives local files as paths
    window->window().close();
}

// Choosing the default in Settings reaches open windows through the
// settings pushes.
TEST_F(OpenTargetItemsTest, AChoiceMadeInSettingsRefreshesTheOpenItem)
{
    useTables(fixtureTables());
    auto window = openShown("notes.md", "# Notes\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return !catalog->markdownEditorCandidates().empty(); }));
    window->updateOpenTargetItems();
    auto bar = barFor(*window);
    auto* open = bar->items[int(OpenTargetItemKind::openActions)];
    ASSERT_TRUE(open);
    EXPECT_EQ(open->button().get_tooltip_text(), "Open in Codex");

    // Storing an editor has to move the default away from the AI app too: the tooltip goes from
    // Codex to the editor once the push arrives.
    catalog->saveDefaultEditor(catalog->markdownEditorCandidates().front());
    app::DocumentWindowPushTarget(*window).refreshOpenTargetItems();
    EXPECT_EQ(open->button().get_tooltip_text(), "Open in Code Fixture");
    window->window().close();
}

TEST_F(OpenTargetItemsTest, WithoutCandidatesOpenAndOpenInLLMRingTheBell)
{
    useTables(tablesWithoutAIApps());
    // No fixture entry opens plain text.
    auto window = openShown("notes.txt", "plain\n");
    ASSERT_TRUE(window);
    auto bar = barFor(*window);
    EXPECT_FALSE(bar->items[int(OpenTargetItemKind::openInLLM)]);  // made only with an AI app
    auto* open = bar->items[int(OpenTargetItemKind::openActions)];
    auto* openWith = bar->items[int(OpenTargetItemKind::openWith)];
    ASSERT_TRUE(open && openWith);
    // With nothing to offer, the menu still has one explanatory row, so the popover is never
    // empty.
    EXPECT_EQ(shape(*open), Lines{"No apps available"});
    open->menuButton().popdown();
    EXPECT_EQ(shape(*openWith), Lines{"No editors available"});
    openWith->menuButton().popdown();
    EXPECT_EQ(openWith->state().label, "Open With");
    EXPECT_EQ(open->button().get_tooltip_text(), "Open document in another app");

    // Emitting the signal runs the button's own action as a click would, without needing pointer
    // input.
    g_signal_emit_by_name(open->button().gobj(), "clicked");
    EXPECT_EQ(system->bells, 1);
    window->openTargets().openInLLMPrimaryAction();
    EXPECT_EQ(system->bells, 2);
    // Open With does not ring without an editor, unlike the two actions before it, so the count
    // stays at 2.
    g_signal_emit_by_name(openWith->button().gobj(), "clicked");
    EXPECT_EQ(system->bells, 2);
    EXPECT_EQ(system->launches, 0);

    // Showing a Markdown file refreshes the items: now it has an editor.
    const auto markdown = dir.write("notes.md", "# Notes\n");
    // The items in the bar are not made again: the same widgets have to change their label and
    // tooltip when the document changes.
    window->displayDocument(markdown, false, NavigationIntent::normal, std::nullopt, std::string("# Notes\n"));
    EXPECT_EQ(openWith->state().label, "Open in Code Fixture");
    EXPECT_EQ(open->button().get_tooltip_text(), "Open in Code Fixture");
    window->window().close();
}

TEST_F(OpenTargetItemsTest, ClaudeGetsOneURLOnlyAfterTheLaunchDelay)
{
    // Called before the window opens, so that the launch delay runs on the test's clock and the
    // test decides when it ends.
    useManualClock();
    useTables(fixtureTables());
    defaults->setString(settings::kDefaultLLMTargetIDKey, "claude");
    auto window = openShown("plan.md", "# Plan\n\nA + B = C & D\n");
    ASSERT_TRUE(window);
    // Both AI apps must be there before index 1 is read below, where the table's order puts
    // Claude.
    ASSERT_TRUE(waitUntil([&] { return catalog->installedLLMCandidates().size() == 2; }));
    // Built with the same planner the window's action is measured against, so this test is about
    // when and how often the URL is delivered, not about its format.
    const auto expected =
        HandoffPlanner().plan(catalog->installedLLMCandidates()[1], file, window->currentMarkdown()).url;

    window->openTargets().openInLLMPrimaryAction();
    // Expects a log that starts out empty, so no test placed before this one may start Claude.
    ASSERT_TRUE(waitUntil([&] { return logLines("fixture-claude.desktop").size() == 1; }));
    EXPECT_EQ(logLines("fixture-claude.desktop"), Lines{""});  // launched without arguments
    // One millisecond short of the 1250 ms delay the timer must still be waiting; the next
    // millisecond sets it off.
    advance(std::chrono::milliseconds(1249));
    EXPECT_EQ(clock.pendingTimers(), 1u);
    advance(std::chrono::milliseconds(1));
    // Two starts in all: the empty line of the plain launch and then the URL. A second URL would
    // make the list longer than expected.
    ASSERT_TRUE(waitUntil([&] { return logLines("fixture-claude.desktop").size() == 2; }));
    EXPECT_EQ(logLines("fixture-claude.desktop"), (Lines{"", expected}));
    window->window().close();
}

// While the editor is open, the prompt carries the text typed there.
TEST_F(OpenTargetItemsTest, TheAIAppGetsTheTextTypedInTheEditor)
{
    useManualClock();
    useTables(fixtureTables());
    defaults->setString(settings::kDefaultLLMTargetIDKey, "claude");
    auto window = openShown("typed.md", "# Plan\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return catalog->installedLLMCandidates().size() == 2; }));
    // Typing at offset 0 puts the words in front of the heading. The file on disk still holds "#
    // Plan", so the expected text can come only from the editor.
    ASSERT_TRUE(typeInTheEditor(*window, "Unsaved words ", 0));
    const auto expected =
        HandoffPlanner().plan(catalog->installedLLMCandidates()[1], file, std::string("Unsaved words # Plan\n")).url;

    // The fixture's log keeps the starts of earlier tests.
    const std::size_t before = logLines("fixture-claude.desktop").size();
    window->openTargets().openInLLMPrimaryAction();
    ASSERT_TRUE(waitUntil([&] { return logLines("fixture-claude.desktop").size() == before + 1; }));
    advance(kHandoffLaunchDelay);
    ASSERT_TRUE(waitUntil([&] { return logLines("fixture-claude.desktop").size() == before + 2; }));
    EXPECT_EQ(logLines("fixture-claude.desktop").back(), expected);
    // Handing the text over must not save it or mark it as saved.
    EXPECT_TRUE(window->hasUnsavedEditorChanges());
}

TEST_F(OpenTargetItemsTest, AStoredEditorPathIsNeverRun)
{
    // The script's only effect is to create this file, so its existence would show that the script
    // had run.
    const auto marker = dir.path() / "ran";
    const auto script = dir.path() / "editor.sh";
    std::ofstream(script) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    useTables(tablesWithoutAIApps());
    // The stored value is the path of an executable script, not of a desktop entry. The calls
    // below try it through the stored default, through the context menu's action and directly
    // through the system.
    defaults->setString(settings::kDefaultEditorURLKey, script.string());
    auto window = openShown("notes.txt", "plain\n");
    ASSERT_TRUE(window);
    window->openTargets().openWithPrimaryAction();
    window->openTargets().contextLaunchEditor({file, script});
    bool answered = false;
    GioHandoffSystem().launchApplication(script, [&](bool launched) {
        answered = true;
        EXPECT_FALSE(launched);
    });
    // There is no wait before this check, so the callback has to run before launchApplication
    // returns. It also captures a local by reference.
    EXPECT_TRUE(answered);
    // Loading a program as a desktop file fails before anything is spawned.
    EXPECT_FALSE(std::filesystem::exists(marker));
    window->window().close();
}

// A name need not be UTF-8 on Linux: the navigator's menu for such a file is
// made, and its rows open that very file, byte for byte.
TEST_F(OpenTargetItemsTest, TheFileMenuCarriesANameThatIsNotUtf8)
{
    useTables(tablesWithoutAIApps());
    auto window = openShown("notes.md", "# Notes\n");
    ASSERT_TRUE(window);
    // 0xE9 followed by a space is an incomplete UTF-8 sequence, and 0xFF never occurs in UTF-8.
    // The space and the dot also end the two hex escapes, so no further characters are drawn into
    // them.
    const auto odd = dir.write("caf\xE9 \xFF.md", "# Odd\n");

    auto menu = window->openTargets().makeExternalEditorMenu(odd);
    ASSERT_TRUE(menu);
    auto actions = window->openTargets().actionGroup();
    // Does what a menu does on a click: it reads the row's action and target and activates them.
    // ASSERT_TRUE leaves only this lambda, so a row that is missing its action shows up again as a
    // failed wait in the test.
    auto openRow = [&](const Glib::RefPtr<Gio::MenuModel>& model, int index) {
        Glib::VariantBase action = model->get_item_attribute(index, Gio::MenuModel::Attribute::ACTION, Glib::VariantType("s"));
        Glib::VariantBase target = model->get_item_attribute(index, Gio::MenuModel::Attribute::TARGET, {});
        ASSERT_TRUE(action && target);
        std::string name = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(action).get();
        // Menu rows name their action with a group prefix, while the group itself knows the bare
        // name. Without a dot, npos + 1 is 0 and nothing is erased.
        name.erase(0, name.find('.') + 1);
        actions->activate_action(name, target);
    };
    // GIO hands a local file to the entry's %u as its path.
    const std::string expected = odd.string();
    // Counts only lines equal to this file's path, so starts logged by earlier tests do not
    // matter.
    auto opened = [&] {
        const auto lines = logLines("fixture-code.desktop");
        return std::count(lines.begin(), lines.end(), expected);
    };
    openRow(menu, 0);
    ASSERT_TRUE(waitUntil([&] { return opened() == 1; }));
    // Item 1 holds a submenu instead of an action of its own, and its first row must open the same
    // file. That makes the second start.
    openRow(menu->get_item_link(1, Gio::MenuModel::Link::SUBMENU), 0);
    ASSERT_TRUE(waitUntil([&] { return opened() == 2; }));
    window->window().close();
}

// Last: it takes the AI apps away and puts them back.
TEST_F(OpenTargetItemsTest, TheOpenInLLMItemLeavesWithTheLastAIApp)
{
    useTables(fixtureTables());
    auto window = openShown("notes.md", "# Notes\n");
    ASSERT_TRUE(window);
    auto bar = barFor(*window);
    ASSERT_TRUE(bar->items[int(OpenTargetItemKind::openInLLM)]);
    const auto folder = entryFolder();
    // Moves the entries out of the folder GIO searches but keeps them in the same temporary tree,
    // so they can be moved back later.
    for (const char* id : {"fixture-codex.desktop", "fixture-claude.desktop"})
        std::filesystem::rename(folder / id, applications->path() / id);
    // The catalog learns of the change only after a while, so the items are updated once its list
    // is empty.
    ASSERT_TRUE(waitUntil([&] { return catalog->installedLLMCandidates().empty(); }));
    window->updateOpenTargetItems();
    EXPECT_FALSE(window->openTargets().item(OpenTargetItemKind::openInLLM));
    std::vector<std::string> names;
    // Walks the header bar's children to show that the widget itself has left the bar, not just
    // the controller's record of it. The pointer in bar->items is not used again from here on.
    for (auto* child = bar->items[int(OpenTargetItemKind::openActions)]->get_parent()->get_first_child(); child;
         child = child->get_next_sibling())
        names.push_back(child->get_name());
    EXPECT_EQ(std::count(names.begin(), names.end(), "OpenInLLM"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "OpenWith"), 1);
    // The Open item goes on with the editor.
    EXPECT_EQ(bar->items[int(OpenTargetItemKind::openActions)]->button().get_tooltip_text(), "Open in Code Fixture");

    // The entries belong to the whole program, so they go back for tests that may run afterwards.
    for (const char* id : {"fixture-codex.desktop", "fixture-claude.desktop"})
        std::filesystem::rename(applications->path() / id, folder / id);
    ASSERT_TRUE(waitUntil([&] { return catalog->installedLLMCandidates().size() == 2; }));
    window->updateOpenTargetItems();
    EXPECT_FALSE(window->openTargets().item(OpenTargetItemKind::openInLLM));  // back only when made again
    window->window().close();
}

}  // namespace
}  // namespace sorvane::document::test

int main(int argc, char** argv)
{
    // Lives until main() returns, so the folder is there for the whole run and is removed after
    // the last test.
    sorvane::test::TempDir root;
    sorvane::document::test::applications = &root;
    using sorvane::document::test::installEntry;
    installEntry("fixture-code.desktop", "Code Fixture", "text/markdown;", "accessories-text-editor");
    installEntry("fixture-codex.desktop", "Codex", "x-scheme-handler/codex;", "applications-development");
    installEntry("fixture-claude.desktop", "Claude", "x-scheme-handler/claude;", "applications-science");
    // Only the fixture entries, and the machine's MIME database and icons.
    std::filesystem::create_directory_symlink("/usr/share/mime", root.path() / "data" / "mime");
    // With XDG_DATA_DIRS replaced below, the system's own folders are no longer searched, so MIME
    // types and icons have to be linked in.
    std::filesystem::create_directory_symlink("/usr/share/icons", root.path() / "data" / "icons");
    // Writes the cache GIO uses to get from a MIME type to its desktop entries, so it has to run
    // after the entries are installed. If the tool is missing or fails, the program ends with 1
    // before any test starts.
    const std::string update = "update-desktop-database '" + sorvane::document::test::entryFolder().string() + "'";
    if (std::system(update.c_str()) != 0) return 1;
    // Must come before GLib is first used, since GLib reads the data folders once and keeps them.
    // The last argument replaces a value that is already set.
    setenv("XDG_DATA_DIRS", (root.path() / "data").c_str(), 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
