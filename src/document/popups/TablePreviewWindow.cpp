/*
 * Shows a table by building a window around a MarkdownWebView and loading the markdown into it,
 * and takes both down again on close. show() builds the pair when either is missing and otherwise
 * loads into the open one. Escape goes through the window's close request, like any other close,
 * and ends in windowWillClose(), which empties the page, saves the size and releases the pair.
 * Callbacks hold self_ weakly and check the pointer inside it, which the destructor clears, so a
 * late one does nothing.
 */
#include "document/popups/TablePreviewWindow.h"

#include "document/core/WindowSize.h"
#include "document/popups/MonitorWorkArea.h"
#include "document/popups/core/TableWindowLayout.h"
#include "preview/webview/MarkdownPageRenderer.h"

#include <gtkmm/eventcontrollerkey.h>
#include <glibmm/main.h>
#include <webkit/webkit.h>

#include <cmath>

namespace sorvane::document::popups {

namespace {

// Rebuilds the GDK state from the layout code's own modifier bits for closesTableWindow(). Shift
// with Caps Lock gives kShiftModifier | kCapsLockModifier; other bits, such as held pointer
// buttons, are dropped.
unsigned keyModifiers(Gdk::ModifierType state) {
    const auto has = [state](Gdk::ModifierType bit) { return (state & bit) == bit; };
    unsigned modifiers = 0;
    if (has(Gdk::ModifierType::SHIFT_MASK)) modifiers |= kShiftModifier;
    if (has(Gdk::ModifierType::CONTROL_MASK)) modifiers |= kControlModifier;
    if (has(Gdk::ModifierType::ALT_MASK)) modifiers |= kAltModifier;
    if (has(Gdk::ModifierType::SUPER_MASK)) modifiers |= kSuperModifier;
    if (has(Gdk::ModifierType::HYPER_MASK)) modifiers |= kHyperModifier;
    if (has(Gdk::ModifierType::META_MASK)) modifiers |= kMetaModifier;
    if (has(Gdk::ModifierType::LOCK_MASK)) modifiers |= kCapsLockModifier;
    return modifiers;
}

}  // namespace

TablePreviewWindow::TablePreviewWindow() : TablePreviewWindow(Dependencies{}) {}

TablePreviewWindow::TablePreviewWindow(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), self_(std::make_shared<TablePreviewWindow*>(this)) {
    if (!dependencies_.mainLoop) {
        // Declared before preview_ in the class, so the loop is still there when the preview that
        // uses it is destroyed.
        ownLoop_ = std::make_unique<concurrency::GLibMainLoop>();
        dependencies_.mainLoop = ownLoop_.get();
    }
    if (!dependencies_.defaults) dependencies_.defaults = platform::openDefaultsDomain(platform::kApplicationDefaultsDomain);
}

TablePreviewWindow::~TablePreviewWindow() {
    *self_ = nullptr;
    // self_ is cleared first, so a signal raised during the teardown finds no owner. The preview
    // goes before the window that holds its widget.
    preview_.reset();
    window_.reset();
}

TablePreviewWindow& TablePreviewWindow::shared() {
    // Never deleted, so static destruction at exit does not tear down a window and web view.
    static auto* service = new TablePreviewWindow();
    return *service;
}

void TablePreviewWindow::show(const std::string& markdown, const std::optional<std::string>& title,
                              const std::optional<std::filesystem::path>& baseFolder, Gtk::Window* parent) {
    if (markdown.empty()) return;
    // The parent matters only here: a window that is already open stays on its monitor.
    if (!window_ || !preview_) buildWindow(parent);
    window_->set_title(tableWindowTitle(title));
    std::weak_ptr<TablePreviewWindow*> weak = self_;
    // Set before the load starts so that the replacement cannot be missed. It takes the place of a
    // callback left from an earlier show().
    preview_->contentDidReplace = [weak] {
        auto self = weak.lock();
        if (!self || !*self || !(*self)->preview_) return;
        auto* owner = *self;
        // One-shot: later in-place updates leave the window where it is.
        Glib::signal_idle().connect_once([weak] {
            // Put off to a later turn because assigning null now would destroy the function that
            // is still running, with its captures.
            auto self = weak.lock();
            if (self && *self && (*self)->preview_) (*self)->preview_->contentDidReplace = nullptr;
        });
        if (owner->window_) owner->window_->present();
    };
    preview_->loadMarkdown(markdown, baseFolder, false);
    // Opens the window without waiting for the page; the callback above presents it again once the
    // content is in.
    window_->present();
}

void TablePreviewWindow::buildWindow(Gtk::Window* parent) {
    const auto frame = tableWindowContentFrame(monitorWorkArea(parent));
    const WindowSize computed{int(std::lround(frame.width)), int(std::lround(frame.height))};
    const auto size = restoredWindowSize(dependencies_.defaults.get(), kTableWindowAutosaveName, computed);

    window_ = std::make_unique<Gtk::Window>();
    window_->add_css_class("table-preview-window");
    window_->set_default_size(size.width, size.height);
    // The computed origin fits only the computed size. If that is 900 x 600 and 1100 x 700 was
    // restored, the position is left to the window system.
    if (size == computed) {
        const PixelPoint origin{int(std::lround(frame.x)), int(std::lround(frame.y))};
        placeWindow(*window_, {size.width, size.height}, [origin](PixelSize) { return origin; });
    }

    preview::MarkdownWebView::Dependencies web;
    web.renderer = preview::markdownPageRenderer();
    web.mainLoop = dependencies_.mainLoop;
    web.standardDefaults = dependencies_.defaults;
    web.vendorFolder = dependencies_.vendorFolder;
    web.warmUp = false;
    preview_ = std::make_unique<preview::MarkdownWebView>(std::move(web));
    WebKitUserScript* style = webkit_user_script_new(
        std::string(kTableWindowStyleScript).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    // The script runs at the end of each top-level document loaded from now on, so it has to be
    // added before show() loads the first one.
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(preview_->webView()), style);
    // The content manager keeps its own reference.
    webkit_user_script_unref(style);
    gtk_widget_set_hexpand(preview_->widget(), TRUE);
    gtk_widget_set_vexpand(preview_->widget(), TRUE);
    gtk_window_set_child(GTK_WINDOW(window_->gobj()), preview_->widget());

    std::weak_ptr<TablePreviewWindow*> weak = self_;
    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the window sees Escape before the focused web view can consume it. Keys
    // that do not close the window return false and travel on to the page.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [weak](guint keyval, guint, Gdk::ModifierType state) {
            auto self = weak.lock();
            if (!self || !*self || !(*self)->window_) return false;
            if (!closesTableWindow(keyval == GDK_KEY_Escape, keyModifiers(state))) return false;
            (*self)->window_->close();
            return true;
        },
        false);
    window_->add_controller(keys);
    // Connected ahead of GTK's default handler, and returning true stops that handler from
    // destroying the window. windowWillClose() hides and releases it instead.
    window_->signal_close_request().connect(
        [weak] {
            auto self = weak.lock();
            if (self && *self) (*self)->windowWillClose();
            return true;
        },
        false);
}

void TablePreviewWindow::windowWillClose() {
    if (!window_) return;
    if (preview_) {
        // A replacement that arrives late must not present the window that is closing.
        preview_->contentDidReplace = nullptr;
        if (preview_->isPageReady()) {
            webkit_web_view_evaluate_javascript(preview_->webView(), std::string(kTableWindowEmptyPageScript).c_str(),
                                                -1, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (didEmptyPage) didEmptyPage();
        }
    }
    // A maximized window would store the size of the whole monitor, so the size saved earlier is
    // kept.
    if (!window_->is_maximized()) {
        saveWindowSize(dependencies_.defaults.get(), kTableWindowAutosaveName,
                       {window_->get_width(), window_->get_height()});
    }
    window_->hide();
    // The window is in the middle of its own signal: it goes on a later turn.
    auto window = std::shared_ptr<Gtk::Window>(std::move(window_));
    // Moving both out leaves the members null at once, so a show() before the idle turn builds a
    // new pair. They are shared pointers because the slot must be copyable.
    auto preview = std::shared_ptr<preview::MarkdownWebView>(std::move(preview_));
    Glib::signal_idle().connect_once([window, preview]() mutable {
        preview.reset();
        window.reset();
    });
}

}  // namespace sorvane::document::popups
