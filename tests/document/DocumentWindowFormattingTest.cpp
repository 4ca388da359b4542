/*
 * Drives the formatting bar, its pickers and the format menus of a live document window and checks
 * the Markdown that comes out. A test opens a file with openEditing, presses a bar button or opens
 * its picker, chooses something there, and waits for the editor page's text to change. State also
 * flows the other way: reports from the page set the look of the buttons and must not run
 * commands. Pickers are replaced and destroyed as they close, so their pointers are fetched anew
 * after each opening.
 */
#include "DocumentWindowFixture.h"

#include "document/DocumentWindowEditing.h"
#include "editor/core/EditorPageCalls.h"
#include "editor/formatting/CodeLanguagePopover.h"
#include "editor/formatting/FormatMenu.h"
#include "editor/formatting/LinkFormatPopover.h"
#include "editor/formatting/StylingFormatPopover.h"
#include "editor/formatting/core/CodeLanguageOption.h"
#include "support/WindowPicture.h"
#include "support/X11BellListener.h"

#include <gtk/gtk.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/settings.h>
#include <webkit/webkit.h>


namespace sorvane::document::test {
namespace {

namespace formatting = editor::formatting;

/// The first widget under `root` (itself included) that `matches`.
GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& matches) {
    // A null root finds nothing instead of failing, so one search can be fed straight into
    // another, as symbolOf does. The search goes depth first and tests a parent before its
    // children.
    if (!root) return nullptr;
    if (matches(root)) return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = findWidget(child, matches)) return found;
    }
    return nullptr;
}

// Goes by the GTK widget name, which the pickers set on their rows and choices. A widget without a
// name of its own answers with its type's name.
GtkWidget* named(Gtk::Widget& root, const std::string& name) {
    return findWidget(root.gobj(), [&](GtkWidget* w) { return name == gtk_widget_get_name(w); });
}

/// Counts the formatting bars laid over the content.
int installedBars(DocumentWindowController& window) {
    // Looks at the overlay's direct children only, where the bar is laid; a second installation
    // would show up as a count of 2.
    int count = 0;
    auto& overlay = window.splitViewController().layeredContentController().view();
    for (GtkWidget* child = gtk_widget_get_first_child(overlay.gobj()); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (gtk_widget_has_css_class(child, "formatting-bar")) ++count;
    }
    return count;
}

class DocumentWindowFormattingTest : public DocumentWindowFixture {
protected:
    // Like openShown, but goes on into the editor. The preview must have painted before the Edit
    // button is activated, and the editor must be visible before a test can run scripts in it.
    // Null when any of these steps timed out.
    std::shared_ptr<DocumentWindowController> openEditing(const std::string& name, const std::string& text) {
        file = dir.write(name, text);
        auto window = makeWindow(file);
        if (!window) return nullptr;
        window->present();
        if (!waitUntil([&] { return window->previewViewController().hasPaintedFirstDocument(); })) return nullptr;
        gtk_widget_activate(GTK_WIDGET(window->editing().editButton().gobj()));
        if (!waitUntil([&] { return window->splitViewController().isEditorVisible(); })) return nullptr;
        return window;
    }

    // Both sides are compared as JSON text, since that is what the editor page answers: the text
    // `- item` with its line end is looked for as "- item\n", quotes and escape included.
    static bool editorTextBecomes(DocumentWindowController& window, const std::string& expected) {
        const std::string json = nlohmann::json(expected).dump();
        return waitUntil([&] { return evaluateInEditor(window, editor::getMarkdownCall()) == json; });
    }

    static DocumentWindowFormatting& bar(DocumentWindowController& window) { return window.editing().formatting(); }

    // Needs a window in edit mode, as the bar exists only there, and an identifier the bar knows.
    static Gtk::Button& barButton(DocumentWindowController& window, const std::string& identifier) {
        auto* button = bar(window).formattingBar()->button(identifier);
        EXPECT_TRUE(button) << identifier;
        return *button;
    }

    /// Presses `identifier` on the bar and waits for its picker to show at it.
    static Gtk::Popover* openPicker(DocumentWindowController& window, const std::string& identifier) {
        auto& button = barButton(window, identifier);
        press(button);
        Gtk::Popover* popover = nullptr;
        // The picker is asked for again on every turn, because the current one may be replaced
        // while waiting. Visible alone is not enough: it must be mapped before it can be pictured
        // or take the focus.
        if (!waitUntil([&] {
                popover = bar(window).formattingPopover();
                return popover && popover->get_visible() && popover->get_mapped();
            })) {
            return nullptr;
        }
        EXPECT_EQ(popover->get_parent(), &button) << identifier << " picker is not anchored at its button";
        return popover;
    }

    /// A click's signal at once (activating a button clicks it only after a
    /// short pressed look).
    static void press(GtkWidget* button) {
        // An assertion leaves only this function, not the test. A widget that named() did not find
        // is therefore reported here, and the test runs on to its next check.
        ASSERT_TRUE(button);
        g_signal_emit_by_name(button, "clicked");
    }
    static void press(Gtk::Widget& button) { press(GTK_WIDGET(button.gobj())); }

    // A GTK entry gives the focus to a text widget inside itself, so a field counts as focused
    // when the focus lies anywhere below it.
    static bool hasFocusWithin(Gtk::Window& window, Gtk::Widget& widget) {
        auto* focus = window.get_focus();
        return focus && (focus == &widget || focus->is_ancestor(widget));
    }

    /// A picture of a popover, a surface of its own, once it has drawn.
    static bool settledPicture(Gtk::Popover& popover, const std::string& name) {
        return savedPicture(GTK_WIDGET(popover.gobj()), name);
    }

    /// Saves the picture once the surface has drawn something of it.
    static bool savedPicture(GtkWidget* widget, const std::string& name) {
        // Two frames come first so the picture shows the latest state; the save is then repeated
        // until it succeeds or the wait runs out.
        return drawnTwice(widget) && waitUntil([&] { return sorvane::test::saveWindowPicture(widget, name); });
    }

    /// Waits until `widget`'s surface has drawn two frames since the call.
    static bool drawnTwice(GtkWidget* widget) {
        // An unmapped widget, or one without a size, draws nothing, so counting frames starts only
        // after both are settled.
        if (!waitUntil([&] { return gtk_widget_get_mapped(widget) && gtk_widget_get_width(widget) > 0; })) return false;
        GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
        if (!clock) return false;
        const gint64 start = gdk_frame_clock_get_frame_counter(clock);
        return waitUntil([&] {
            // Asked for on every turn, because a surface with nothing new to show would not draw
            // and the counter would stand still.
            gtk_widget_queue_draw(widget);
            return gdk_frame_clock_get_frame_counter(clock) >= start + 2;
        });
    }

    // The file openEditing wrote last; in this class `file` means this member. The bell test reads
    // its write time.
    std::filesystem::path file;
};

TEST_F(DocumentWindowFormattingTest, EnteringTwiceKeepsOneBarAndReportsChangeOnlyTheLook) {
    auto window = openEditing("notes.md", "# Notes\n\nSome text.\n");
    ASSERT_TRUE(window);
    ASSERT_TRUE(bar(*window).hasFormattingBar());
    EXPECT_EQ(installedBars(*window), 1);
    // Entering edit mode again and installing the bar again are both repeated on purpose: each
    // must find the bar already there. The drain lets any delayed second installation happen
    // before the count.
    window->editing().session().enterEditMode(false);
    bar(*window).installFormattingBar();
    drainMainContext();
    EXPECT_EQ(installedBars(*window), 1);
    auto* editor = window->splitViewController().cachedEditorViewController();
    // The editor must know the very bar that the window shows, and keep room for it at the top of
    // the page.
    EXPECT_EQ(editor->formattingBar(), bar(*window).editBar());
    EXPECT_GT(editor->topObscuredInset(), 0);
    ASSERT_TRUE(settledScreenshot(window->window(), "document-window-formatting-bar.png"));

    auto& bold = barButton(*window, "bold");
    auto& italic = barButton(*window, "italic");
    auto* link = dynamic_cast<Gtk::ToggleButton*>(&barButton(*window, "link"));
    ASSERT_TRUE(link);
    auto& heading = bar(*window).formattingBar()->headingButton();
    // Kept to prove at the end that none of the reports below changed the text.
    const std::string before = evaluateInEditor(*window, editor::getMarkdownCall());

    // Hands the editor a message as if its page had sent it, so the state is exact and does not
    // depend on a cursor. The buttons follow within the call, which is why nothing is waited for
    // here.
    editor->handleScriptMessage({{"kind", "formattingState"}, {"heading", 2}, {"commands", {"bold", "link"}}});
    EXPECT_TRUE(bold.has_css_class("formatting-active"));
    EXPECT_FALSE(italic.has_css_class("formatting-active"));
    EXPECT_TRUE(link->get_active());
    EXPECT_EQ(heading.title(), "Heading 2");
    int width = 0, height = 0;
    heading.get_size_request(width, height);
    EXPECT_GE(width, 70);

    // Out-of-range levels and malformed command lists are not reports.
    editor->handleScriptMessage({{"kind", "formattingState"}, {"heading", 7}, {"commands", nlohmann::json::array()}});
    editor->handleScriptMessage({{"kind", "formattingState"}, {"heading", 0}, {"commands", {1, 2}}});
    // The look must still be that of the last good report. Had the first bad one been taken, its
    // empty command list would have switched bold and link off; heading 7 lies beyond the six
    // levels of Markdown.
    EXPECT_TRUE(bold.has_css_class("formatting-active"));
    EXPECT_TRUE(link->get_active());
    EXPECT_EQ(heading.title(), "Heading 2");

    // Level 0 means no heading and is titled "Body". Setting the link toggle off from code must
    // not count as a press, which the check for an open picker below covers.
    editor->handleScriptMessage({{"kind", "formattingState"}, {"heading", 0}, {"commands", {"italic", "quote"}}});
    EXPECT_FALSE(bold.has_css_class("formatting-active"));
    EXPECT_TRUE(italic.has_css_class("formatting-active"));
    EXPECT_FALSE(link->get_active());
    EXPECT_EQ(heading.title(), "Body");
    drainMainContext();
    EXPECT_EQ(evaluateInEditor(*window, editor::getMarkdownCall()), before) << "a report ran a command";
    EXPECT_EQ(bar(*window).formattingPopover(), nullptr) << "a report opened a picker";

    // Leaving the editor takes the bar away; a late report changes nothing.
    gtk_widget_activate(GTK_WIDGET(window->editing().editButton().gobj()));
    ASSERT_TRUE(waitUntil([&] { return !window->isEditing(); }));
    EXPECT_FALSE(bar(*window).hasFormattingBar());
    EXPECT_EQ(installedBars(*window), 0);
    // The editor controller is cached by the split view and outlives edit mode, so it can still be
    // asked; it must have let go of the bar.
    EXPECT_EQ(editor->formattingBar(), nullptr);
}

TEST_F(DocumentWindowFormattingTest, TheBarsCommandButtonsGoThroughTheSharedAction) {
    auto window = openEditing("bold.md", "word\n");
    ASSERT_TRUE(window);
    // Selects the four letters without the line end, so the asterisks close right after the word.
    // The trailing `true` gives the script a simple value to answer with.
    evaluateInEditor(*window, "window.__mdEditor.select(0, 4); true");
    press(barButton(*window, "bold"));
    EXPECT_TRUE(editorTextBecomes(*window, "**word**\n"));
}

TEST_F(DocumentWindowFormattingTest, TheHeadingPickerSendsTheChosenLevelOnly) {
    auto window = openEditing("heading.md", "Title\n");
    ASSERT_TRUE(window);
    auto* popover = openPicker(*window, "heading");
    ASSERT_TRUE(popover);
    EXPECT_TRUE(settledPicture(*popover, "document-window-heading-picker.png"));
    press(named(*popover, "level-2"));
    ASSERT_TRUE(editorTextBecomes(*window, "## Title\n"));
    EXPECT_EQ(bar(*window).formattingBar()->headingButton().title(), "Heading 2");
    // The picker has to go before the next press, since pressing the button while it shows would
    // close it and not open a new one.
    ASSERT_TRUE(waitUntil([&] { return bar(*window).formattingPopover() != popover; }));

    // It opens with the level at the cursor; choosing that level only closes it.
    popover = openPicker(*window, "heading");
    ASSERT_TRUE(popover);
    auto* selected = findWidget(GTK_WIDGET(popover->gobj()),
                                [](GtkWidget* w) { return gtk_widget_has_css_class(w, "selected-choice"); });
    ASSERT_TRUE(selected);
    // Only the Markdown tells the new picker its level: the text is now "## Title", so level 2
    // must be the marked choice.
    EXPECT_STREQ(gtk_widget_get_name(selected), "level-2");
    press(selected);
    ASSERT_TRUE(waitUntil([&] { return bar(*window).formattingPopover() == nullptr; }));
    // Choosing the current level must not toggle it off, which would have left "Title", nor add a
    // second prefix.
    EXPECT_EQ(evaluateInEditor(*window, editor::getMarkdownCall()), nlohmann::json("## Title\n").dump());
    EXPECT_EQ(bar(*window).formattingPopover(), nullptr);

    // A second press while the picker shows closes it and opens nothing.
    popover = openPicker(*window, "heading");
    ASSERT_TRUE(popover);
    press(barButton(*window, "heading"));
    EXPECT_TRUE(waitUntil([&] { return bar(*window).formattingPopover() == nullptr; }));
}

TEST_F(DocumentWindowFormattingTest, MenuItemsRunTheSharedCommands) {
    auto window = openEditing("menu.md", "Menu title\n");
    ASSERT_TRUE(window);
    struct Step {
        Glib::RefPtr<Gio::Menu> menu;
        std::string item;
        std::string expected;
    };
    // Each step starts from the text the one before left: plain, then a second-level heading, back
    // to plain, then a list item. Their order matters.
    const Step steps[] = {
        {formatting::makeFormatMenu(), "Heading 2", "## Menu title\n"},
        {formatting::makeHeadingMenu(), "Normal Text", "Menu title\n"},
        {formatting::makeListMenu(), "Bulleted List", "- Menu title\n"},
    };
    for (const auto& step : steps) {
        Gtk::PopoverMenu menu(step.menu);
        // A menu item finds its action by going up the widget tree, so the menu has to hang inside
        // the window for its actions to be found.
        menu.set_parent(window->splitViewController().view());
        menu.popup();
        GtkWidget* item = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            item = findWidget(GTK_WIDGET(menu.gobj()), [&](GtkWidget* w) {
                // GtkModelButton is private to GTK and has no public type check, so it is
                // recognised by its type name. The text read from it is a copy and has to be
                // freed.
                if (std::string(G_OBJECT_TYPE_NAME(w)) != "GtkModelButton") return false;
                gchar* text = nullptr;
                g_object_get(w, "text", &text, nullptr);
                const bool match = text && step.item == text;
                g_free(text);
                return match;
            });
            return item != nullptr;
        })) << step.item;
        gtk_widget_activate(item);
        EXPECT_TRUE(editorTextBecomes(*window, step.expected)) << step.item;
        menu.popdown();
        // A popover given a parent by hand must be taken off it again before it is destroyed, here
        // at the end of each turn of the loop.
        menu.unparent();
    }
}

TEST_F(DocumentWindowFormattingTest, TheLanguagePickerFiltersRemembersAndMakesAFencedBlock) {
    auto window = openEditing("code.md", "echo hi\n");
    ASSERT_TRUE(window);
    auto* popover = openPicker(*window, "more");
    ASSERT_TRUE(popover);
    auto* styling = dynamic_cast<formatting::StylingFormatPopover*>(popover->get_child());
    ASSERT_TRUE(styling);
    press(named(*styling, "fenced"));
    // The language picker is created on demand inside the styling picker, so it is fetched only
    // once it shows.
    ASSERT_TRUE(waitUntil([&] { return styling->showsLanguages() && styling->languagePicker()->get_mapped(); }));
    auto* picker = styling->languagePicker();
    // No recent language yet: common and all only.
    EXPECT_EQ(picker->shownRowKeys().front(), "common-swift");
    // With nothing remembered the list is 9 common rows and 22 for all languages, 31 together. A
    // language can appear in both parts, which is why the row keys carry a prefix.
    EXPECT_EQ(picker->shownRowKeys().size(), 9u + 22u);
    ASSERT_TRUE(waitUntil([&] { return hasFocusWithin(window->window(), picker->filterField()); }));

    picker->filterField().set_text("sh");
    // The filter finds text inside a name, not only at its start: "sh" is in both "bash" and
    // "csharp". While filtering, the sections give way to one list with keys of its own.
    EXPECT_EQ(picker->shownRowKeys(), (std::vector<std::string>{"filter-bash", "filter-csharp"}));
    // Popovers are surfaces of their own: each is pictured by itself.
    auto* languagePopover = gtk_widget_get_ancestor(GTK_WIDGET(picker->gobj()), GTK_TYPE_POPOVER);
    ASSERT_TRUE(languagePopover);
    EXPECT_TRUE(savedPicture(languagePopover, "document-window-code-language-picker.png"));
    EXPECT_TRUE(savedPicture(GTK_WIDGET(popover->gobj()), "document-window-styling-picker.png"));
    // "golang" is not the key of any row; it has to be found as another name for Go.
    picker->filterField().set_text("golang");
    EXPECT_EQ(picker->shownRowKeys(), (std::vector<std::string>{"filter-go"}));
    picker->filterField().set_text("cobol");
    EXPECT_TRUE(picker->shownRowKeys().empty());
    picker->filterField().set_text("sh");
    press(named(*picker, "filter-bash"));
    // The block takes the line the cursor was in, with the chosen language after the opening
    // fence.
    ASSERT_TRUE(editorTextBecomes(*window, "```bash\necho hi\n```\n"));
    EXPECT_EQ(defaults->stringArrayValue(formatting::kRecentCodeLanguagesKey), (std::vector<std::string>{"bash"}));

    // The next picker offers the recent language first; Return takes the first match.
    evaluateInEditor(*window, "window.__mdEditor.select(9, 9); true");
    popover = openPicker(*window, "more");
    ASSERT_TRUE(popover);
    // Fetched again, since the first picker closed with the choice and its children went with it.
    styling = dynamic_cast<formatting::StylingFormatPopover*>(popover->get_child());
    ASSERT_TRUE(styling);
    // Code Block flips the language picker: a second press hides it.
    press(named(*styling, "fenced"));
    ASSERT_TRUE(waitUntil([&] { return styling->showsLanguages(); }));
    press(named(*styling, "fenced"));
    // Hiding takes effect within the press and drops the language picker altogether, so the old
    // `picker` pointer may not be used and is fetched again below.
    EXPECT_FALSE(styling->showsLanguages());
    EXPECT_EQ(styling->languagePicker(), nullptr);
    press(named(*styling, "fenced"));
    ASSERT_TRUE(waitUntil([&] { return styling->showsLanguages(); }));
    picker = styling->languagePicker();
    EXPECT_EQ(picker->shownRowKeys().front(), "recent-bash");
    picker->filterField().set_text("yml");
    // Stands for Return in the field. "yml" is another name for YAML, and the first match is taken
    // without a row being pressed.
    g_signal_emit_by_name(picker->filterField().gobj(), "activate");
    // The newest language goes to the front and the earlier one stays behind it.
    EXPECT_EQ(defaults->stringArrayValue(formatting::kRecentCodeLanguagesKey),
              (std::vector<std::string>{"yaml", "bash"}));
    // Inside an existing block the choice changes the language of its fence; it does not wrap the
    // code in a second block.
    ASSERT_TRUE(editorTextBecomes(*window, "```yaml\necho hi\n```\n")) << evaluateInEditor(*window, editor::getMarkdownCall());
}

// The styling picker's own quote and code symbols are drawn in the colour of
// their text, as the desktop's symbols beside them: light in the dark
// appearance, dark in the light one.
TEST_F(DocumentWindowFormattingTest, TheStylingPickersOwnSymbolsTakeTheColourOfTheirText) {
    auto settings = Gtk::Settings::get_default();
    ASSERT_TRUE(settings);
    auto window = openEditing("styles.md", "Some text\n");
    ASSERT_TRUE(window);
    auto* popover = openPicker(*window, "more");
    ASSERT_TRUE(popover);
    auto* styling = dynamic_cast<formatting::StylingFormatPopover*>(popover->get_child());
    ASSERT_TRUE(styling);
    // The symbol a row shows beside its title.
    auto symbolOf = [&](const std::string& row, const std::string& icon) -> Gtk::Widget* {
        // Searches within the named row only, because two rows carry the same code symbol and a
        // search of the whole picker would find just the first.
        GtkWidget* image = findWidget(named(*styling, row), [&](GtkWidget* w) {
            return GTK_IS_IMAGE(w) && gtk_image_get_icon_name(GTK_IMAGE(w)) &&
                   icon == gtk_image_get_icon_name(GTK_IMAGE(w));
        });
        return image ? Glib::wrap(image) : nullptr;
    };
    struct Row {
        const char* row;
        const char* icon;
    };
    const Row ours[] = {{"quote", "sorvane-format-quote-symbolic"},
                        {"code", "sorvane-format-code-symbolic"},
                        {"fenced", "sorvane-format-code-symbolic"}};
    // The plain text row's symbol comes from the desktop's icon theme and serves as the measure
    // for the program's own three.
    auto* desktops = symbolOf("none", "format-text-plaintext-symbolic");
    ASSERT_TRUE(desktops);
    struct Case {
        bool dark;
        const char* picture;
    };
    for (const Case& c : {Case{true, "document-window-styling-picker-dark.png"},
                          Case{false, "document-window-styling-picker-light.png"}}) {
        SCOPED_TRACE(c.picture);
        // This setting belongs to the whole process and not to one window. The dark case runs
        // first, so the test ends with the light appearance.
        settings->property_gtk_application_prefer_dark_theme() = c.dark;
        // Must come before the measuring: it waits for frames drawn after the switch, by when the
        // widgets have taken their new colours.
        EXPECT_TRUE(settledPicture(*popover, c.picture));
        const auto reference = inkLightness(*desktops);
        ASSERT_TRUE(reference);
        // Checks the measure itself first. If the theme had not switched, all symbols could agree
        // with each other and still be the wrong shade.
        EXPECT_EQ(*reference > 0.5, c.dark) << *reference;
        for (const auto& row : ours) {
            auto* symbol = symbolOf(row.row, row.icon);
            ASSERT_TRUE(symbol) << row.row;
            const auto lightness = inkLightness(*symbol);
            ASSERT_TRUE(lightness) << row.row;
            // Compared with the desktop's symbol and not with a fixed shade, so any theme will do.
            // For a reference of 0.85, anything from 0.75 to 0.95 passes.
            EXPECT_NEAR(*lightness, *reference, 0.1) << row.row;
        }
    }
}

TEST_F(DocumentWindowFormattingTest, TheListAndLinkPickersApplyTheirChoice) {
    auto window = openEditing("list.md", "item\n");
    ASSERT_TRUE(window);
    auto* popover = openPicker(*window, "lists");
    ASSERT_TRUE(popover);
    EXPECT_TRUE(settledPicture(*popover, "document-window-list-picker.png"));
    press(named(*popover, "bullet"));
    ASSERT_TRUE(editorTextBecomes(*window, "- item\n"));

    // In "- item" offsets 2 to 6 cover the word without its list marker. The link form must offer
    // just that as its text.
    evaluateInEditor(*window, "window.__mdEditor.select(2, 6); true");
    popover = openPicker(*window, "link");
    ASSERT_TRUE(popover);
    auto* form = dynamic_cast<formatting::LinkFormatPopover*>(popover->get_child());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->textField().get_text(), "item");
    EXPECT_EQ(form->urlField().get_text(), "");
    // Save is off while there is no address, so a link without a target can't be inserted.
    EXPECT_FALSE(form->saveButton().get_sensitive());
    // The blanks and the line end round the address must be gone in the Markdown checked below, as
    // is usual with a pasted address.
    form->urlField().set_text("  https://example.org/a \n");
    EXPECT_TRUE(form->saveButton().get_sensitive());
    EXPECT_TRUE(settledPicture(*popover, "document-window-link-form.png"));
    press(form->saveButton());
    ASSERT_TRUE(editorTextBecomes(*window, "- [item](https://example.org/a)\n"));

    // Cancel inserts nothing.
    popover = openPicker(*window, "link");
    ASSERT_TRUE(popover);
    form = dynamic_cast<formatting::LinkFormatPopover*>(popover->get_child());
    ASSERT_TRUE(form);
    // A usable address is filled in, so that Cancel has something to throw away and an insertion
    // by mistake would show in the text.
    form->urlField().set_text("https://other.example");
    press(form->cancelButton());
    EXPECT_TRUE(waitUntil([&] { return bar(*window).formattingPopover() == nullptr; }));
    EXPECT_EQ(evaluateInEditor(*window, editor::getMarkdownCall()), nlohmann::json("- [item](https://example.org/a)\n").dump());
}

TEST_F(DocumentWindowFormattingTest, TheLinkPickerTakesASelectionHoldingHalfASurrogatePair) {
    // Text pasted into the editor may hold a lone half of a surrogate pair.
    auto window = openEditing("lone.md", "item\n");
    ASSERT_TRUE(window);
    // The doubled backslash leaves the escape for JavaScript to read, which makes the lone half
    // there. Offsets 0 to 3 count UTF-16 units: "a", the lone half and "b", without the blank
    // after them.
    evaluateInEditor(*window, "window.__mdEditor.insertTextAt('a\\ud800b ', 0, 0); window.__mdEditor.select(0, 3); true");
    auto* popover = openPicker(*window, "link");
    ASSERT_TRUE(popover);
    auto* form = dynamic_cast<formatting::LinkFormatPopover*>(popover->get_child());
    ASSERT_TRUE(form);
    // UTF-8 has no form for half a pair, so it has to arrive as the replacement character U+FFFD
    // while its neighbours are kept.
    EXPECT_EQ(form->textField().get_text(), "a\uFFFDb");
}

TEST_F(DocumentWindowFormattingTest, ANewRequestReplacesThePickerAskedForBefore) {
    auto window = openEditing("quick.md", "text\n");
    ASSERT_TRUE(window);
    auto& more = barButton(*window, "more");
    press(more);
    auto* first = bar(*window).formattingPopover();
    // Comes at once, with no turn of the main loop since the first press, so the first picker has
    // not been seen to show yet. The press therefore asks for a new picker, unlike in the heading
    // test, where it closes a shown one.
    press(more);
    auto* second = bar(*window).formattingPopover();
    ASSERT_TRUE(waitUntil([&] { return second->get_visible(); }));
    // `first` is only compared and never followed, as its picker may already have been destroyed.
    EXPECT_NE(first, second);
    EXPECT_EQ(bar(*window).formattingPopover(), second);
    const auto shownPopovers = [&] {
        int shown = 0;
        // Pickers are children of the button they are anchored at, so a leftover one would be
        // found here beside the current one.
        for (auto* child = more.get_first_child(); child; child = child->get_next_sibling()) {
            if (dynamic_cast<Gtk::Popover*>(child) && child->get_visible()) ++shown;
        }
        return shown;
    };
    EXPECT_TRUE(waitUntil([&] { return shownPopovers() == 1; })) << shownPopovers() << " pickers shown";

    // The lists button closes a shown picker and opens its own; the closed
    // one may be gone by the time it is looked at.
    gpointer closed = second->gobj();
    // GObject sets `closed` to null when the widget goes away, which lets the check below tell a
    // destroyed picker from one that is merely hidden.
    g_object_add_weak_pointer(G_OBJECT(closed), &closed);
    ASSERT_TRUE(openPicker(*window, "lists"));
    EXPECT_FALSE(closed && gtk_widget_get_parent(GTK_WIDGET(closed)) && gtk_widget_get_visible(GTK_WIDGET(closed)));
    // If the widget is still alive it holds the address of this local variable, and would write to
    // it after the test has returned.
    if (closed) g_object_remove_weak_pointer(G_OBJECT(closed), &closed);
}

TEST_F(DocumentWindowFormattingTest, SavingWithNothingToSaveRingsTheBell) {
    auto window = openEditing("bell.md", "Calm.\n");
    ASSERT_TRUE(window);
    // Activating Edit a second time leaves the editor. Nothing was typed, so the document has no
    // changes when save is asked for.
    gtk_widget_activate(GTK_WIDGET(window->editing().editButton().gobj()));
    ASSERT_TRUE(waitUntil([&] { return !window->isEditing(); }));

    // Listening starts before the save, so the bell can't ring unheard.
    sorvane::test::X11BellListener bells(window->window().get_display()->gobj());
    ASSERT_TRUE(bells.listening());
    const auto before = std::filesystem::last_write_time(file);
    ASSERT_TRUE(window->window().activate_action("win.save"));
    int rung = 0;
    // Bells are taken in batches and added up over the turns of the wait, which ends with the
    // first one heard.
    EXPECT_TRUE(waitUntil([&] { return (rung += static_cast<int>(bells.take().size())) > 0; }));
    // The bell must come in place of a save: an unchanged write time shows the file was not
    // written again.
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
}

}  // namespace
}  // namespace sorvane::document::test
