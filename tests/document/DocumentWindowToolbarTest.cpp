// The main toolbar of a document window: its items, the sidebar items that
// follow the sidebar, the item actions and the customisation dialog.
#include "DocumentWindowFixture.h"
#include "RealKeyboard.h"
#include "RealPointer.h"

#include "document/DocumentWindowEditing.h"
#include "document/DocumentWindowFind.h"
#include "document/DocumentWindowToolbar.h"
#include "document/core/ToolbarItemIdentifiers.h"
#include "document/toolbar/CustomizeToolbarDialog.h"
#include "document/toolbar/ToolbarItemFace.h"
#include "document/opentargets/OpenTargetToolbarItem.h"
#include "settings/ui/CustomizeThemeSheet.h"
#include "settings/ui/ThemesPopoverView.h"
#include "support/WindowPicture.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <giomm/menumodel.h>

namespace sorvane::document::test {
namespace {

using Ids = std::vector<std::string>;

// A click as the button's own gesture makes it (toggle buttons flip).
void click(Gtk::Widget& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// Helpers shared by the toolbar tests, on top of the window fixture. The tests change the toolbar
// through its model, its widgets or the window's actions, then compare what the model lists, what
// the widgets show and what the user defaults hold. Those three can rightly differ: a hidden
// sidebar takes items out of the model but not out of the stored list.
class DocumentWindowToolbarTest : public DocumentWindowFixture {
protected:
    // A null window is returned as it is, so the caller's ASSERT_TRUE reports the failure.
    // Otherwise the toolbar is waited for, since the tests dereference window->toolbar() right
    // away.
    std::shared_ptr<DocumentWindowController> shown(const std::string& name, const std::string& text) {
        auto window = openShown(name, text);
        if (window) waitUntil([&] { return window->toolbar() != nullptr; });
        return window;
    }
    // A missing key reads as the single entry "absent", so it differs from a stored empty list and
    // shows up by name in a failed comparison.
    static Ids storedItems(platform::UserDefaults& defaults) {
        return defaults.stringArrayValue(kToolbarItemIdentifiersKey).value_or(Ids{"absent"});
    }
    // Returns ids.size() when the identifier is missing: in {"a", "b"} "b" gives 1 and "c" gives
    // 2. The result may be used as a subscript or for erase only when the identifier is known to
    // be in the list.
    static std::size_t indexOf(const Ids& ids, std::string_view identifier) {
        return std::size_t(std::find(ids.begin(), ids.end(), identifier) - ids.begin());
    }
    // A button without a face gives an empty name, so a comparison with an icon name fails instead
    // of dereferencing null.
    static std::string iconOf(Gtk::Button& button) {
        auto* face = ToolbarItemFace::of(button);
        return face ? face->iconName() : std::string();
    }
    // Turns the asynchronous clipboard read into a blocking one. The callback writes to locals
    // captured by reference, so the function must not return before it has run. A failed read
    // gives nullopt.
    static std::optional<std::string> clipboardText(Gtk::Window& window) {
        std::optional<std::string> text;
        bool done = false;
        auto clipboard = window.get_clipboard();
        clipboard->read_text_async([&](const Glib::RefPtr<Gio::AsyncResult>& result) {
            try {
                text = clipboard->read_text_finish(result).raw();
            } catch (const Glib::Error&) {
            }
            // Set after a failure too. An empty `text` alone could mean either "not read yet" or
            // "could not be read", and waiting on it would hang on an error until the wait gives
            // up.
            done = true;
        });
        waitUntil([&] { return done; });
        return text;
    }
};

TEST_F(DocumentWindowToolbarTest, TheDefaultBarFollowsTheSidebarAndKeepsTheStoredArrangement) {
    auto window = shown("notes.md", "# Notes\n\nSome text.\n");
    ASSERT_TRUE(window);
    auto& toolbar = *window->toolbar();
    const auto defaultIds = defaultToolbarItemIdentifiers();
    // The first window starts with the sidebar hidden: the sidebar-mode item
    // and its spacer are out, the stored arrangement still has them.
    EXPECT_FALSE(window->sidebarState().visible);
    // The offset of 2 relies on the sidebar-mode item and its spacer being the first two defaults.
    // The rest must keep its order, so a default item placed ahead of them would need a new offset
    // here.
    EXPECT_EQ(toolbar.model().itemIdentifiers(), Ids(defaultIds.begin() + 2, defaultIds.end()));
    EXPECT_EQ(storedItems(*defaults), defaultIds);
    EXPECT_TRUE(toolbar.bar().view().is_ancestor(*window->window().get_titlebar()));
    const auto widgets = toolbar.bar().itemWidgets();
    const auto& ids = toolbar.model().itemIdentifiers();
    // Widgets and identifiers share positions, so an identifier's index finds its widget. The edit
    // button and the search field must be the very objects the editing and find parts own, not
    // copies.
    EXPECT_EQ(widgets[indexOf(ids, toolbar_item::editDocument)], &window->editing().editButton());
    EXPECT_EQ(widgets[indexOf(ids, toolbar_item::search)], &window->find().searchField());
    EXPECT_TRUE(window->find().searchField().get_mapped());
    EXPECT_TRUE(settledScreenshot(window->window(), "main-toolbar-sidebar-hidden.png"));

    window->showSidebar(panels::SidebarMode::outline);
    EXPECT_EQ(toolbar.model().itemIdentifiers(), defaultIds);
    ASSERT_TRUE(toolbar.sidebarModeItem);
    // Segment 0 stands for the outline and segment 1 for the files, an order the rest of this test
    // depends on.
    EXPECT_TRUE(toolbar.sidebarModeItem->segment(0).get_active());
    EXPECT_FALSE(toolbar.sidebarModeItem->segment(1).get_active());
    // The leading group ends where the sidebar does.
    ASSERT_TRUE(waitUntil([&] {
        // The group's right edge is its x plus its width, and it may miss the sidebar's width by
        // 12 pixels. With x 6, width 250 and a sidebar of 260 the difference is 4 and passes. The
        // checks for a positive width and a mapped group keep a layout that has not happened yet
        // from passing as 0 against 0.
        const int sidebar = window->splitViewController().sidebarPane().get_width();
        const auto& leading = toolbar.bar().leadingGroup();
        return sidebar > 0 && leading.get_mapped() && std::abs(leading.get_width() + leading.get_allocation().get_x() -
                                                               sidebar) <= 12;
    })) << toolbar.bar().leadingGroup().get_width() << " vs " << window->splitViewController().sidebarPane().get_width();
    EXPECT_TRUE(settledScreenshot(window->window(), "main-toolbar-default.png"));

    // The files segment switches the sidebar, and the group shows it.
    click(toolbar.sidebarModeItem->segment(1));
    drainMainContext();
    // Compares visibility and mode together, so a click that switched the mode but closed the
    // sidebar would fail.
    EXPECT_EQ(window->sidebarState(), (DocumentWindowController::SidebarState{true, panels::SidebarMode::files}));
    EXPECT_TRUE(toolbar.sidebarModeItem->segment(1).get_active());
    EXPECT_FALSE(toolbar.sidebarModeItem->segment(0).get_active());

    if (haveRealPointer()) {
        // A real click runs the segment's action and the group's for one
        // event: the mode changes once, to the clicked segment's.
        auto& outline = toolbar.sidebarModeItem->segment(0);
        clickAt(*window, GTK_WIDGET(outline.gobj()), outline.get_width() / 2.0, outline.get_height() / 2.0);
        EXPECT_TRUE(waitUntil([&] { return window->sidebarState().mode == panels::SidebarMode::outline; }));
        // The wait above ends at the first change of mode. Letting the input settle and comparing
        // again catches a second change made by the same click.
        settleRealInput();
        EXPECT_EQ(window->sidebarState(), (DocumentWindowController::SidebarState{true, panels::SidebarMode::outline}));
        EXPECT_TRUE(outline.get_active());
        EXPECT_FALSE(toolbar.sidebarModeItem->segment(1).get_active());
        // Clicking the selected segment keeps its mode and the sidebar.
        clickAt(*window, GTK_WIDGET(outline.gobj()), outline.get_width() / 2.0, outline.get_height() / 2.0);
        settleRealInput();
        EXPECT_EQ(window->sidebarState(), (DocumentWindowController::SidebarState{true, panels::SidebarMode::outline}));
        EXPECT_TRUE(outline.get_active());
    }

    // The search field keeps the keyboard while the sidebar items move.
    auto& searchField = window->find().searchField();
    searchField.grab_focus();
    // GTK 4 gives the focus to the text widget inside an entry, so a descendant of the search
    // field counts as the field itself.
    auto inSearchField = [&] {
        auto* focus = window->window().get_focus();
        return focus && (focus == &searchField || focus->is_ancestor(searchField));
    };
    ASSERT_TRUE(inSearchField());
    window->hideSidebar();
    // Checked before the main context runs again: taking the sidebar items out must not drop the
    // focus even for a moment.
    EXPECT_TRUE(inSearchField());
    EXPECT_EQ(toolbar.model().itemIdentifiers(), Ids(defaultIds.begin() + 2, defaultIds.end()));
    // The sidebar-mode item has left the bar here, but the toolbar still holds it, so its segments
    // can be read.
    EXPECT_FALSE(toolbar.sidebarModeItem->segment(1).get_active()) << "a hidden sidebar selects no segment";
    drainMainContext();
    // Draining first lets a queued save run. Items missing only because the sidebar is hidden must
    // not be stored as if the user had removed them, or they would not come back with the sidebar.
    EXPECT_EQ(storedItems(*defaults), defaultIds);
    // The bar's own sidebar button shows it again.
    auto* sidebarButton = dynamic_cast<Gtk::Button*>(toolbar.bar().itemWidgets()[0]);
    ASSERT_TRUE(sidebarButton);
    // The action name is all the button needs: GTK's own handler for "clicked" activates it, which
    // is what the emitted signal below sets off.
    EXPECT_EQ(sidebarButton->get_action_name(), "win.toggle-sidebar");
    click(*sidebarButton);
    drainMainContext();
    EXPECT_TRUE(window->sidebarState().visible);
    EXPECT_EQ(toolbar.model().itemIdentifiers(), defaultIds);
}

TEST_F(DocumentWindowToolbarTest, NavigationShowsOnlyWithHistoryAndGoesBackAndForward) {
    const auto second = dir.write("second.md", "# Second\n");
    auto window = shown("first.md", "# First\n");
    ASSERT_TRUE(window);
    // The toolbar gives out its items as weak pointers. The locked pointer keeps this widget alive
    // for the rest of the test, and the ASSERT catches an item that is not in the bar.
    auto group = window->toolbar()->navigationItem.lock();
    ASSERT_TRUE(group);
    EXPECT_FALSE(group->get_visible());

    window->navigate(FileURLTarget{second, std::nullopt}, NavigationIntent::normal);
    // Navigation finishes later, so the new URL is waited for before the buttons are read. After
    // one step there is an entry to go back to and none ahead.
    ASSERT_TRUE(waitUntil([&] { return window->currentFileURL() == second; }));
    EXPECT_TRUE(group->get_visible());
    // Back is the group's first child and Forward its last.
    auto* back = group->get_first_child();
    auto* forward = group->get_last_child();
    EXPECT_TRUE(back->get_sensitive());
    EXPECT_FALSE(forward->get_sensitive());

    click(*back);
    // Going back to the oldest entry swaps the two states: Back turns insensitive and Forward
    // sensitive.
    ASSERT_TRUE(waitUntil([&] { return window->currentFileURL() == file; }));
    EXPECT_FALSE(back->get_sensitive());
    EXPECT_TRUE(forward->get_sensitive());
    click(*forward);
    ASSERT_TRUE(waitUntil([&] { return window->currentFileURL() == second; }));
}

// The bar's own symbols are drawn in the colour of its text: light on the
// dark bar, dark on the light one, as the desktop's symbols beside them.
TEST_F(DocumentWindowToolbarTest, ItsOwnSymbolsTakeTheColourOfTheBarsTextInEitherAppearance) {
    // These settings belong to the display, so changing the preference below restyles the open
    // window and the same widgets can be measured in both appearances.
    auto settings = Gtk::Settings::get_default();
    ASSERT_TRUE(settings);
    auto window = shown("notes.md", "# Notes\n");
    ASSERT_TRUE(window);
    // Always on Top shows our pin, Copy the desktop's symbol.
    window->toolbar()->model().insertItem(std::string(toolbar_item::alwaysOnTop), 0);
    // Both items go in at position 0, so Copy ends up first with the pin right after it, and the
    // two symbols are compared on the same stretch of bar.
    window->toolbar()->model().insertItem(std::string(toolbar_item::copyMarkdown), 0);
    auto pin = window->toolbar()->alwaysOnTopButton.lock();
    ASSERT_TRUE(pin);
    auto* face = ToolbarItemFace::of(*pin);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->iconName(), "sorvane-pin-outline-symbolic");
    auto copy = window->toolbar()->copyItem.lock();
    ASSERT_TRUE(copy && ToolbarItemFace::of(*copy));
    struct Case {
        bool dark;
        const char* screenshot;
    };
    for (const Case& c : {Case{true, "main-toolbar-dark.png"}, Case{false, "main-toolbar-light.png"}}) {
        SCOPED_TRACE(c.screenshot);
        settings->property_gtk_application_prefer_dark_theme() = c.dark;
        EXPECT_TRUE(settledScreenshot(window->window(), c.screenshot));
        ASSERT_TRUE(waitUntil([&] { return face->image().get_mapped(); }));
        const auto ours = inkLightness(face->image());
        const auto desktops = inkLightness(ToolbarItemFace::of(*copy)->image());
        ASSERT_TRUE(ours && desktops);
        // The fixed limits prove that the pin stands out from the bar, and the comparison after
        // them ties it to the desktop's symbol. On the dark bar, 0.8 against 0.95 passes the limit
        // but fails the comparison, since 0.15 is more than 0.1.
        if (c.dark) {
            EXPECT_GT(*ours, 0.7);
        } else {
            EXPECT_LT(*ours, 0.4);
        }
        EXPECT_NEAR(*ours, *desktops, 0.1);
    }
}

TEST_F(DocumentWindowToolbarTest, TheInspectorButtonShowsThePaneHoweverItWasToggled) {
    auto window = shown("notes.md", "# Notes\n");
    ASSERT_TRUE(window);
    auto button = window->toolbar()->inspectorButton.lock();
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->get_active());
    click(*button);
    EXPECT_TRUE(window->splitViewController().inspectorPane().get_visible());
    EXPECT_TRUE(button->get_active());
    // The pane is closed behind the button's back here, so the button can only turn inactive by
    // following the pane.
    window->splitViewController().toggleInspectorCollapsed();
    EXPECT_FALSE(button->get_active());
    // The dialog's picture shows the state but is not the bar's button.
    auto picture = window->toolbar()->makeToolbarItem(std::string(toolbar_item::inspector), false);
    EXPECT_NE(picture.get(), window->toolbar()->inspectorButton.lock().get());
}

TEST_F(DocumentWindowToolbarTest, ZoomStepsThroughTheStepsAndStoresEachOne) {
    auto window = shown("notes.md", "# Notes\n");
    ASSERT_TRUE(window);
    auto& toolbar = *window->toolbar();
    auto& web = window->previewViewController().webView();
    struct ZoomCase {
        double from;
        bool in;
        double expected;
    };
    // Each case starts from a given zoom and takes one step. 1.0995 lies so close to the 1.1 step
    // that it counts as being there, so zooming in goes to 1.25 and not to 1.1. 3.0 and 0.5 are
    // the ends of the range, where a further step changes nothing.
    for (const auto& c : {ZoomCase{1.0, true, 1.1}, ZoomCase{1.0995, true, 1.25}, ZoomCase{3.0, true, 3.0},
                          ZoomCase{0.5, false, 0.5}, ZoomCase{1.25, false, 1.1}}) {
        web.setPageZoom(c.from, true, false);
        c.in ? toolbar.zoomPreviewIn() : toolbar.zoomPreviewOut();
        EXPECT_NEAR(web.pageZoom(), c.expected, 1e-9) << c.from << (c.in ? " in" : " out");
        // A missing value reads as 1.0. None of the expected zooms is 1.0, so a step that stored
        // nothing cannot pass by way of this default.
        EXPECT_NEAR(defaults->doubleValue("Sorvane.pageZoom").value_or(1.0), c.expected, 1e-9) << c.from;
        EXPECT_NEAR(toolbar.currentPreviewZoom(), c.expected, 1e-9);
    }
    // The Zoom item's segments run the same steps.
    toolbar.model().insertItem(std::string(toolbar_item::zoom), 0);
    auto* zoomGroup = dynamic_cast<Gtk::Box*>(toolbar.bar().itemWidgets()[0]);
    ASSERT_TRUE(zoomGroup);
    // Back to a known step first: the last segment then takes 1.0 to 1.1, and the first takes 1.1
    // back to 1.0.
    web.setPageZoom(1.0, true, false);
    click(*zoomGroup->get_last_child());
    EXPECT_NEAR(web.pageZoom(), 1.1, 1e-9);
    click(*zoomGroup->get_first_child());
    EXPECT_NEAR(web.pageZoom(), 1.0, 1e-9);
}

TEST_F(DocumentWindowToolbarTest, CopyPutsTheSourceOnTheClipboardAndShowsACheckmarkForAMoment) {
    // With the manual clock the checkmark's timer runs on advance() alone, so the tests below can
    // tell 1199 ms from 1200 ms.
    useManualClock();
    auto window = shown("notes.md", "# Notes\n\nCopied *text*.\n");
    ASSERT_TRUE(window);
    auto& toolbar = *window->toolbar();
    toolbar.model().insertItem(std::string(toolbar_item::copyMarkdown), 0);
    auto copy = toolbar.copyItem.lock();
    ASSERT_TRUE(copy);
    int bells = 0;
    // The toolbar's bell is a replaceable callback; counting its calls makes the sound testable.
    toolbar.bell = [&] { ++bells; };

    click(*copy);
    EXPECT_EQ(clipboardText(window->window()), "# Notes\n\nCopied *text*.\n");
    EXPECT_EQ(iconOf(*copy), "object-select-symbolic");
    // 1199 ms still shows the checkmark, and one more makes 1200 and brings the copy symbol back.
    advance(std::chrono::milliseconds(1199));
    EXPECT_EQ(iconOf(*copy), "object-select-symbolic");
    advance(std::chrono::milliseconds(1));
    EXPECT_EQ(iconOf(*copy), "edit-copy-symbolic");
    EXPECT_EQ(bells, 0);
    // Share offers the text; without a mail portal on the bus it is off.
    EXPECT_EQ(toolbar.shareText(), "# Notes\n\nCopied *text*.\n");
    auto share = toolbar.shareButton.lock();
    ASSERT_TRUE(share);
    EXPECT_FALSE(toolbar.canShare());
    EXPECT_FALSE(share->get_sensitive());
}

// The desktop portal's mail service on the test's session bus: it records
// the options of every ComposeEmail call.
class FakeEmailPortal {
public:
    // The object is registered before the name is requested, so whoever finds the name on the bus
    // also finds something to answer. `this` is handed to both callbacks as plain user data, so
    // the portal must stay at the same address until its destructor has run.
    FakeEmailPortal() {
        connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        // GDBus checks calls and replies against this description. The argument types must
        // therefore match what call() unpacks, a string and a dictionary, and what it returns, an
        // object path.
        static const char* xml =
            "<node><interface name='org.freedesktop.portal.Email'>"
            "<method name='ComposeEmail'><arg type='s' name='parent_window' direction='in'/>"
            "<arg type='a{sv}' name='options' direction='in'/><arg type='o' name='handle' direction='out'/></method>"
            "<property name='version' type='u' access='read'/></interface></node>";
        info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {&FakeEmailPortal::call, &FakeEmailPortal::property, nullptr, {}};
        registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop",
                                                          info_->interfaces[0], &vtable, this, nullptr, nullptr);
        owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              [](GDBusConnection*, const char*, gpointer self) {
                                                  // Runs from the main loop some time after the
                                                  // constructor has returned, which is why the tests
                                                  // wait for `owned` before they open a window.
                                                  static_cast<FakeEmailPortal*>(self)->owned = true;
                                              },
                                              nullptr, this, nullptr);
    }
    // Undoes the constructor in reverse, giving up the name first. g_bus_get_sync returns a
    // connection shared by the whole process, so dropping the reference would not end the
    // registration: a later call would reach a destroyed object.
    ~FakeEmailPortal() {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(connection_, registration_);
        g_dbus_node_info_unref(info_);
        g_object_unref(connection_);
    }

    // True once the bus has granted the name; nothing sets it back.
    bool owned = false;
    // The "body" option of each call, in the order of arrival. A call without a string body is
    // answered but adds no entry.
    std::vector<std::string> bodies;

private:
    static void call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                     GDBusMethodInvocation* invocation, gpointer self) {
        // The parameters are the tuple (parent_window, options), so child 1 is the options
        // dictionary. It comes with a reference of its own, released below.
        GVariant* options = g_variant_get_child_value(parameters, 1);
        const char* body = nullptr;
        // "&s" lends a pointer into `options` instead of copying, so the text has to be in the
        // vector before `options` is released.
        if (g_variant_lookup(options, "body", "&s", &body)) static_cast<FakeEmailPortal*>(self)->bodies.push_back(body);
        g_variant_unref(options);
        // The caller waits for this reply, whether or not a body was found. The path is fixed, as
        // the tests look only at the bodies.
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(o)", "/org/freedesktop/portal/desktop/request/1_1/t"));
    }
    // `version` is the only property described above, so the name is not looked at.
    static GVariant* property(GDBusConnection*, const char*, const char*, const char*, const char*, GError**,
                              gpointer) {
        return g_variant_new_uint32(4);
    }

    GDBusConnection* connection_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint registration_ = 0;
    guint owner_ = 0;
};

TEST_F(DocumentWindowToolbarTest, ShareMailsTheDocumentThroughTheDesktopPortal) {
    // Declared before the window, so the portal is on the bus when the toolbar looks for it and is
    // still there when the window pointer goes.
    FakeEmailPortal portal;
    ASSERT_TRUE(waitUntil([&] { return portal.owned; }));
    auto window = shown("mail.md", "# Mail me\n");
    ASSERT_TRUE(window);
    auto& toolbar = *window->toolbar();
    auto share = toolbar.shareButton.lock();
    ASSERT_TRUE(share);
    // The toolbar learns of the portal only after a while, so sharing is waited for before the
    // button's state is read.
    ASSERT_TRUE(waitUntil([&] { return toolbar.canShare(); }));
    EXPECT_TRUE(share->get_sensitive());
    click(*share);
    ASSERT_TRUE(waitUntil([&] { return !portal.bodies.empty(); }));
    // Comparing the whole list checks the text and also that no second mail has been recorded.
    EXPECT_EQ(portal.bodies, (std::vector<std::string>{"# Mail me\n"}));
    window->window().close();
    drainMainContext();
}

// While the editor is open, Copy and Share take the text typed there, not
// the text shown when the editor was opened.
TEST_F(DocumentWindowToolbarTest, CopyAndShareWhileEditingTakeTheTextTypedInTheEditor) {
    FakeEmailPortal portal;
    ASSERT_TRUE(waitUntil([&] { return portal.owned; }));
    auto window = shown("notes.md", "# Notes\n");
    ASSERT_TRUE(window);
    auto& toolbar = *window->toolbar();
    toolbar.model().insertItem(std::string(toolbar_item::copyMarkdown), 0);
    auto copy = toolbar.copyItem.lock();
    auto share = toolbar.shareButton.lock();
    ASSERT_TRUE(copy && share);
    ASSERT_TRUE(waitUntil([&] { return toolbar.canShare(); }));
    // A known marker on the clipboard lets the copy case tell "nothing copied yet" from the new
    // text.
    window->window().get_clipboard()->set_text("before");

    ASSERT_TRUE(typeInTheEditor(*window, "Typed ", 0));

    // The text goes in at offset 0: "Typed " in front of "# Notes\n" gives "Typed # Notes\n". The
    // file's own text would lack the first word.
    const std::string typed = "Typed # Notes\n";
    struct Case {
        const char* name;
        std::function<void()> run;
        std::function<std::optional<std::string>()> result;
    };
    const Case cases[] = {
        {"copy", [&] { click(*copy); },
         [&]() -> std::optional<std::string> {
             auto text = clipboardText(window->window());
             // The marker counts as no result, so the loop below keeps polling until the clipboard
             // has changed. A failed read is nullopt as well and is tried again.
             return text == "before" ? std::nullopt : text;
         }},
        {"share", [&] { click(*share); },
         [&]() -> std::optional<std::string> {
             if (portal.bodies.empty()) return std::nullopt;
             return portal.bodies.back();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
        std::optional<std::string> result;
        // The assignment inside the condition keeps the very value that ended the wait, so the
        // comparison after it does not read the clipboard or the portal again.
        ASSERT_TRUE(waitUntil([&] { return (result = c.result()).has_value(); }));
        EXPECT_EQ(result, typed);
    }
    // Both actions only read the editor: it stays open and its text stays unsaved.
    EXPECT_TRUE(window->isEditing());
    EXPECT_TRUE(window->hasUnsavedEditorChanges());
}

TEST_F(DocumentWindowToolbarTest, CopyOfAnEmptyDocumentRingsTheBellAndShareHasTheEmptyText) {
    auto window = shown("empty.md", "");
    ASSERT_TRUE(window);
    auto& toolbar = *window->toolbar();
    window->window().get_clipboard()->set_text("before");
    int bells = 0;
    toolbar.bell = [&] { ++bells; };
    // Called directly, because this test puts no Copy item in the bar.
    toolbar.copyMarkdownToPasteboard();
    EXPECT_EQ(bells, 1);
    // With nothing to copy, what the user had on the clipboard must survive.
    EXPECT_EQ(clipboardText(window->window()), "before");
    // Spelled out as an optional to tell an empty document, which has a text of length zero, from
    // having no text to share at all.
    EXPECT_EQ(toolbar.shareText(), std::optional<std::string>(""));
}

TEST_F(DocumentWindowToolbarTest, ThemesPopoverClosesOnASecondClickAndOnEscapeAndBeforeTheCustomizer) {
    auto window = shown("notes.md", "# Notes\n");
    ASSERT_TRUE(window);
    auto& toolbar = *window->toolbar();
    auto button = toolbar.themesButton.lock();
    ASSERT_TRUE(button);

    click(*button);
    ASSERT_TRUE(toolbar.themesPopover());
    ASSERT_TRUE(waitUntil([&] { return toolbar.themesPopover()->get_mapped(); }));
    // Gives the popover time to finish appearing before its picture is taken.
    pump(200);
    EXPECT_TRUE(sorvane::test::saveWindowPicture(GTK_WIDGET(toolbar.themesPopover()->gobj()),
                                                 "main-toolbar-themes-popover.png"));
    // An emitted click brings no pointer event, so the popover cannot close itself here: this
    // checks the button's own toggling alone.
    click(*button);
    drainMainContext();
    // Closed may mean that the popover is gone or that it is merely hidden, and both are accepted
    // here and below.
    EXPECT_FALSE(toolbar.themesPopover() && toolbar.themesPopover()->get_visible());

    if (haveRealPointer()) {
        // A real second click: the popover's own outside-click handling and
        // the button's click together leave it closed.
        click(*button);
        ASSERT_TRUE(waitUntil([&] { return toolbar.themesPopover() && toolbar.themesPopover()->get_mapped(); }));
        clickAt(*window, GTK_WIDGET(button->gobj()), button->get_width() / 2.0, button->get_height() / 2.0);
        settleRealInput();
        EXPECT_FALSE(toolbar.themesPopover() && toolbar.themesPopover()->get_visible());
    }

    if (haveRealKeyboard()) {
        int escapesSeen = 0;
        auto keys = Gtk::EventControllerKey::create();
        keys->signal_key_pressed().connect(
            [&](guint key, guint, Gdk::ModifierType) {
                if (key == GDK_KEY_Escape) ++escapesSeen;
                // Returning false passes the key on, so the controller counts Escapes without
                // changing who handles them.
                return false;
            },
            false);
        window->window().add_controller(keys);
        click(*button);
        ASSERT_TRUE(waitUntil([&] { return toolbar.themesPopover() && toolbar.themesPopover()->get_mapped(); }));
        pressKey(XK_Escape);
        ASSERT_TRUE(waitUntil([&] { return !toolbar.themesPopover() || !toolbar.themesPopover()->get_visible(); }));
        // The Escape that closed the popover could still reach the window afterwards, so input is
        // settled before the count is checked.
        settleRealInput();
        EXPECT_EQ(escapesSeen, 0) << "the popover's Escape goes no further";
        pressKey(XK_Escape);
        // Also proves that the counter works: without this, the zero above could come from a
        // controller that hears nothing.
        EXPECT_TRUE(waitUntil([&] { return escapesSeen == 1; }, 3000)) << "later Escapes reach the window";
        // The handler refers to `escapesSeen`, which ends with this block, so it must not stay on
        // the window.
        window->window().remove_controller(keys);
    }

    click(*button);
    ASSERT_TRUE(waitUntil([&] { return toolbar.themesPopover() && toolbar.themesPopover()->get_mapped(); }));
    auto* view = dynamic_cast<settings::ui::ThemesPopoverView*>(toolbar.themesPopover()->get_child());
    ASSERT_TRUE(view);
    click(view->customizeButton());
    // Checked without a wait: the popover has to be hidden by the time the click returns, whenever
    // the sheet appears.
    EXPECT_FALSE(toolbar.themesPopover()->get_visible()) << "closed before the sheet shows";
    Gtk::Window* sheet = nullptr;
    // The sheet is looked up by type among the application's top-level windows, and hidden ones
    // are passed over.
    ASSERT_TRUE(waitUntil([&] {
        for (auto* candidate : Gtk::Window::list_toplevels()) {
            if (dynamic_cast<settings::ui::CustomizeThemeSheet*>(candidate) && candidate->get_visible()) {
                sheet = candidate;
            }
        }
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->get_transient_for(), &window->window());
    sheet->close();
    drainMainContext();
}

// Every icon-and-text face in `root`, the open-target items' included.
struct FaceLook {
    // The face's text, recorded even while its label is hidden, so it can name the item in a
    // failure message.
    std::string text;
    bool image = false;
    bool label = false;
};

// Walks the widget tree depth first and adds faces in the order they stand in the bar. A group
// holding two faced buttons adds two entries, and a widget with no face, such as a spacer, adds
// none.
void collectFaces(Gtk::Widget& root, std::vector<FaceLook>& faces) {
    if (auto* face = dynamic_cast<ToolbarItemFace*>(&root)) {
        faces.push_back({face->text(), face->image().get_visible(), face->label().get_visible()});
        // Nothing below a face is searched, since its image and label are already in the entry.
        return;
    }
    if (auto* item = dynamic_cast<OpenTargetToolbarItem*>(&root)) {
        // An open-target item is built without a ToolbarItemFace: its button holds a container
        // with the image first and the label last. An item that lacks either is left out, so
        // callers should check how many faces they got.
        auto* content = item->button().get_child();
        auto* image = content ? content->get_first_child() : nullptr;
        auto* label = dynamic_cast<Gtk::Label*>(content ? content->get_last_child() : nullptr);
        if (image && label) faces.push_back({label->get_text(), image->get_visible(), label->get_visible()});
        return;
    }
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) collectFaces(*child, faces);
}

std::vector<FaceLook> barFaces(DocumentWindowToolbar& toolbar) {
    std::vector<FaceLook> faces;
    for (auto* widget : toolbar.bar().itemWidgets()) {
        // The list of widgets may hold null entries, which have nothing to show.
        if (widget) collectFaces(*widget, faces);
    }
    return faces;
}

// The context menu's entries as "text -> action(target)".
Ids menuEntries(const Glib::RefPtr<Gio::MenuModel>& menu) {
    // Sections are flattened in place, so indexes into the result run over the whole menu. An item
    // labelled "Icon Only" with the target iconOnly becomes "Icon Only ->
    // win.toolbar-display-mode(iconOnly)".
    Ids entries;
    for (int i = 0; i < menu->get_n_items(); ++i) {
        if (auto section = menu->get_item_link(i, Gio::MenuModel::Link::SECTION)) {
            const auto inner = menuEntries(section);
            entries.insert(entries.end(), inner.begin(), inner.end());
            continue;
        }
        auto* model = menu->gobj();
        gchar* label = nullptr;
        gchar* action = nullptr;
        gchar* target = nullptr;
        // Each attribute found is returned as a new string that has to be freed. One that is
        // missing leaves its pointer null, which g_free accepts.
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        std::string entry = std::string(label ? label : "") + " -> " + (action ? action : "");
        if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_TARGET, "s", &target)) {
            entry += std::string("(") + target + ")";
        }
        g_free(label);
        g_free(action);
        g_free(target);
        entries.push_back(entry);
    }
    return entries;
}

// Gives nullopt while nothing is stored, so callers assert the value before they read it.
std::optional<nlohmann::json> storedConfiguration(platform::UserDefaults& defaults) {
    return defaults.object(kToolbarConfigurationKey);
}

TEST_F(DocumentWindowToolbarTest, TheContextMenuChoosesHowItemsShowAndHidesAndShowsTheBar) {
    useManualClock();
    auto window = shown("notes.md", "# Notes\n\nSome text.\n");
    ASSERT_TRUE(window);
    auto& toolbar = *window->toolbar();
    // With the sidebar open its group is in the bar too, so its segments are among the faces
    // checked below.
    window->showSidebar(panels::SidebarMode::outline);
    // Reads the menu afresh on each call, since the text of its toolbar entry changes with the
    // state of the bar. That entry is at index 3, which the checks further down use.
    const auto menuOf = [](DocumentWindowToolbar& bar) { return menuEntries(bar.bar().contextMenu().get_menu_model()); };
    EXPECT_EQ(menuOf(toolbar), (Ids{"Icon and Text -> win.toolbar-display-mode(iconAndLabel)",
                                    "Icon Only -> win.toolbar-display-mode(iconOnly)",
                                    "Text Only -> win.toolbar-display-mode(labelOnly)",
                                    "Hide Toolbar -> win.toggle-toolbar-shown",
                                    "Customize Toolbar… -> win.customize-toolbar"}));

    struct Case {
        const char* mode;
        bool image;
        bool label;
        const char* screenshot;
    };
    const Case cases[] = {
        {"iconAndLabel", true, true, "main-toolbar-icon-and-text.png"},
        {"labelOnly", false, true, "main-toolbar-text-only.png"},
        {"iconOnly", true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        window->window().activate_action("win.toolbar-display-mode", Glib::Variant<Glib::ustring>::create(c.mode));
        EXPECT_EQ(toolbarDisplayModeName(toolbar.model().configuration().displayMode), std::string(c.mode));
        // The action's state is what marks the chosen entry in the menu, so it has to agree with
        // the model.
        const auto state = window->window().lookup_action("toolbar-display-mode")->get_state_variant();
        EXPECT_EQ(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(state).get(), c.mode);
        const auto faces = barFaces(toolbar);
        // Guards the loop below, which would pass without checking anything if no faces were
        // found.
        ASSERT_GE(faces.size(), 6u);
        for (const auto& face : faces) {
            EXPECT_EQ(face.image, c.image) << face.text;
            EXPECT_EQ(face.label, c.label) << face.text;
            // Holds in the icon-only mode too: the label is hidden there but keeps its text.
            EXPECT_FALSE(face.text.empty());
        }
        drainMainContext();
        const auto stored = storedConfiguration(*defaults);
        ASSERT_TRUE(stored);
        // An exact match: the configuration holds these two keys and nothing else. The arrangement
        // of the items is stored under a key of its own.
        EXPECT_EQ(*stored, (nlohmann::json{{"displayMode", c.mode}, {"isVisible", true}}));
        if (c.screenshot) EXPECT_TRUE(settledScreenshot(window->window(), c.screenshot));
    }

    // An item added later, and the sidebar group when it comes back, show
    // as the bar does; Copy's feedback also shows as text.
    window->window().activate_action("win.toolbar-display-mode", Glib::Variant<Glib::ustring>::create("labelOnly"));
    // The sidebar group leaves the bar and returns while text only is chosen, so it has to pick up
    // the mode again on its way in.
    window->hideSidebar();
    toolbar.model().insertItem(std::string(toolbar_item::copyMarkdown), 0);
    window->showSidebar(panels::SidebarMode::files);
    for (const auto& face : barFaces(toolbar)) {
        EXPECT_FALSE(face.image) << face.text;
        EXPECT_TRUE(face.label) << face.text;
    }
    auto copy = toolbar.copyItem.lock();
    ASSERT_TRUE(copy);
    click(*copy);
    // With the image hidden the checkmark cannot be seen, so the label carries the feedback for
    // the same 1200 ms.
    EXPECT_EQ(ToolbarItemFace::of(*copy)->text(), "Copied");
    advance(std::chrono::milliseconds(1200));
    EXPECT_EQ(ToolbarItemFace::of(*copy)->text(), "Copy");

    // Hiding leaves the title bar with its menu, which shows the bar again.
    auto inspector = toolbar.inspectorButton.lock();
    ASSERT_TRUE(inspector);
    // Waits for the button to be on screen first, so that its disappearance below is a real
    // change.
    ASSERT_TRUE(waitUntil([&] { return inspector->get_mapped(); }));
    window->window().activate_action("win.toggle-toolbar-shown");
    EXPECT_FALSE(toolbar.model().configuration().isVisible);
    EXPECT_TRUE(waitUntil([&] { return !inspector->get_mapped(); }));
    // The bar's view must stay mapped while its items are hidden: it carries the context menu, the
    // way back for a pointer user.
    EXPECT_TRUE(toolbar.bar().view().get_mapped());
    EXPECT_EQ(menuOf(toolbar)[3], "Show Toolbar -> win.toggle-toolbar-shown");
    drainMainContext();
    EXPECT_EQ(*storedConfiguration(*defaults), (nlohmann::json{{"displayMode", "labelOnly"}, {"isVisible", false}}));
    if (haveRealPointer()) {
        auto& bar = toolbar.bar().view();
        // The last argument asks for button 3, the secondary button, which opens the context menu.
        clickAt(*window, GTK_WIDGET(bar.gobj()), bar.get_width() / 2.0, bar.get_height() / 2.0, 3);
        EXPECT_TRUE(waitUntil([&] { return toolbar.bar().contextMenu().get_mapped(); }));
        toolbar.bar().contextMenu().popdown();
    }

    // A second window starts from the stored choice: text only, hidden.
    const auto secondFile = dir.write("second.md", "# Second\n");
    auto second = makeWindow(secondFile);
    ASSERT_TRUE(second);
    // makeWindow does not show the window, so it is presented here, and its toolbar is waited for
    // as shown() does.
    second->present();
    ASSERT_TRUE(waitUntil([&] { return second->toolbar() != nullptr; }));
    EXPECT_EQ(second->toolbar()->model().configuration(),
              (ToolbarConfiguration{ToolbarDisplayMode::labelOnly, false, std::nullopt}));
    for (const auto& face : barFaces(*second->toolbar())) {
        EXPECT_FALSE(face.image) << face.text;
        EXPECT_TRUE(face.label) << face.text;
    }
    second->window().activate_action("win.toggle-toolbar-shown");
    auto secondInspector = second->toolbar()->inspectorButton.lock();
    ASSERT_TRUE(secondInspector);
    EXPECT_TRUE(waitUntil([&] { return secondInspector->get_mapped(); }));
    EXPECT_EQ(menuOf(*second->toolbar())[3], "Hide Toolbar -> win.toggle-toolbar-shown");
    drainMainContext();
    // Showing the bar again changes only the visibility; the text-only mode stays stored.
    EXPECT_EQ(*storedConfiguration(*defaults), (nlohmann::json{{"displayMode", "labelOnly"}, {"isVisible", true}}));
    second->window().close();
    drainMainContext();
}

TEST_F(DocumentWindowToolbarTest, TheCustomizeDialogStoresChangesAndANewWindowStartsFromThem) {
    auto window = shown("notes.md", "# Notes\n");
    ASSERT_TRUE(window);
    auto& toolbar = *window->toolbar();
    if (haveRealPointer()) {
        // The bar's context menu offers the dialog.
        auto& bar = toolbar.bar().view();
        clickAt(*window, GTK_WIDGET(bar.gobj()), bar.get_width() / 2.0, bar.get_height() / 2.0, 3);
        EXPECT_TRUE(waitUntil([&] { return toolbar.bar().contextMenu().get_mapped(); }));
        toolbar.bar().contextMenu().popdown();
    }
    window->window().activate_action("win.customize-toolbar");
    auto* dialog = toolbar.customizeDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->get_mapped(); }));
    EXPECT_EQ(dialog->get_transient_for(), &window->window());

    const auto before = storedItems(*defaults);
    // Counted in the bar as it stands, which is how removeItem takes it. While the sidebar is
    // hidden the stored list has two more entries in front, so `expected` below looks up its own
    // index.
    const auto shareAt = indexOf(toolbar.model().itemIdentifiers(), toolbar_item::share);
    dialog->removeItem(shareAt);
    const auto allowed = allowedToolbarItemIdentifiers(false);
    // With nothing selected the new item goes to the end of the list, which is where `expected`
    // puts it.
    dialog->currentList().unselect_all();
    // The position here is one in the list of allowed items, not in the bar.
    dialog->addItem(indexOf(allowed, toolbar_item::copyMarkdown));
    drainMainContext();
    Ids expected = before;
    expected.erase(expected.begin() + std::ptrdiff_t(indexOf(expected, toolbar_item::share)));
    expected.push_back(std::string(toolbar_item::copyMarkdown));
    EXPECT_EQ(storedItems(*defaults), expected);
    // The open window takes the change at once, not just the stored list.
    EXPECT_TRUE(toolbar.copyItem.lock());
    EXPECT_TRUE(settledScreenshot(GTK_WIDGET(dialog->gobj()), "main-toolbar-customize.png"));

    const auto secondFile = dir.write("second.md", "# Second\n");
    auto second = makeWindow(secondFile);
    ASSERT_TRUE(second);
    second->present();
    ASSERT_TRUE(waitUntil([&] { return second->toolbar() != nullptr; }));
    const auto& secondIds = second->toolbar()->model().itemIdentifiers();
    // The second window leaves out the two leading sidebar items unless its sidebar is open.
    // Removing Share and appending Copy does not touch those two, so the offset still fits.
    EXPECT_EQ(Ids(secondIds.begin(), secondIds.end()),
              Ids(expected.begin() + (second->sidebarState().visible ? 0 : 2), expected.end()));

    // The default set has to replace both changes, bringing Share back and dropping Copy, and be
    // stored as the complete default list.
    dialog->useDefaultSet();
    drainMainContext();
    EXPECT_EQ(storedItems(*defaults), defaultToolbarItemIdentifiers());
    dialog->close();
    second->window().close();
    drainMainContext();
}

}  // namespace
}  // namespace sorvane::document::test
