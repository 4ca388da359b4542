/*
 * Shows an SVG diagram in one reused window around a web view, which stays at opacity 0 until the
 * page is fitted and drawn. `show` starts a numbered load; its finish runs the fit script, then a
 * snapshot, then `finishReveal`, while errors and the time limit end in `failLoad`.
 * `pendingGeneration_` joins these steps: one whose number is no longer pending does nothing.
 * Closing clears that state and loads a blank page. Scrolling and the space bar act on the page
 * through scripts. GTK and WebKit need all of it on the main thread.
 */
#include "document/popups/MermaidDiagramPopup.h"

#include "document/popups/MonitorWorkArea.h"
#include "document/popups/core/DiagramPage.h"
#include "document/popups/core/DiagramPopupLayout.h"
#include "platform/crypto/RandomUUID.h"
#include "platform/l10n/Localization.h"
#include "preview/webview/WebViewKeyboardFocus.h"

#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/messagedialog.h>
#include <glibmm/main.h>
#include <webkit/webkit.h>

namespace sorvane::document::popups {

// The way back to the popup for callbacks that may outlive it. The destructor sets `popup` to
// null; timers and idle steps hold this weakly and must check both the lock and the pointer.
struct MermaidDiagramPopup::Shared {
    MermaidDiagramPopup* popup = nullptr;
};

namespace {

// The `await` makes WebKit answer only after the fonts are ready and the reset has run; without
// `velmoraReset` the script throws, and the load fails with that message.
constexpr const char* kFitScript = "await document.fonts.ready; window.velmoraReset();";
// `?.` makes this do nothing on a page without the function, such as the blank one loaded on
// close.
constexpr const char* kResetScript = "window.velmoraReset?.();";

/// What an asynchronous WebKit call reports back to: the popup, while it
/// lives, and the page the call was made for.
struct PageCall {
    std::weak_ptr<void> alive;
    // Owned elsewhere: read it only after `alive` is found not expired.
    MermaidDiagramPopup::Shared* shared;
    std::uint64_t generation;
};

void defaultPresentError(Gtk::Window* parent, const std::string& message) {
    auto* dialog = new Gtk::MessageDialog(message, false, Gtk::MessageType::ERROR, Gtk::ButtonsType::OK, false);
    if (parent) dialog->set_transient_for(*parent);
    dialog->signal_response().connect([dialog](int) {
        dialog->hide();
        // Deleted from an idle step, as the dialog is still emitting its response signal here.
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
    });
    dialog->present();
}

}  // namespace

MermaidDiagramPopup::MermaidDiagramPopup() : MermaidDiagramPopup(Dependencies{}) {}

MermaidDiagramPopup::MermaidDiagramPopup(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), shared_(std::make_shared<Shared>()) {
    shared_->popup = this;
    if (!dependencies_.clock) {
        ownLoop_ = std::make_unique<concurrency::GLibMainLoop>();
        dependencies_.clock = &ownLoop_->clock();
    }
    if (!dependencies_.presentError) dependencies_.presentError = defaultPresentError;
}

// The pointer is cleared first, so a callback fired during the rest finds no popup. The signal
// handlers got `shared_` as a raw pointer and must be off before it goes, and the hide connection
// is cut so that destroying the panel cannot run `panelDidClose`.
MermaidDiagramPopup::~MermaidDiagramPopup() {
    shared_->popup = nullptr;
    if (loadLimitTimer_) dependencies_.clock->cancel(loadLimitTimer_);
    if (webView_) g_signal_handlers_disconnect_by_data(webView_, shared_.get());
    hideConnection_.disconnect();
    panel_.reset();
}

MermaidDiagramPopup& MermaidDiagramPopup::shared() {
    // Lives until the process ends, like the application's other panels.
    static auto* popup = new MermaidDiagramPopup();
    return *popup;
}

bool MermaidDiagramPopup::isShown() const {
    // Exact comparison works because only 0 and 1 are ever set as the opacity.
    return panel_ && panel_->get_visible() && !pendingGeneration_ && gtk_widget_get_opacity(GTK_WIDGET(webView_)) == 1.0;
}

void MermaidDiagramPopup::show(const std::string& svg, const std::optional<std::string>& heading,
                               Gtk::Window* parent) {
    if (svg.empty()) return;
    const auto workArea = monitorWorkArea(parent);
    const auto size = diagramContentSize(workArea);
    ensurePanel();
    requestingWindow_.reset(parent);
    // A reused panel may still be at opacity 1 from the last diagram; `finishReveal` brings it
    // back.
    gtk_widget_set_opacity(GTK_WIDGET(webView_), 0);
    panel_->unset_transient_for();
    panel_->set_default_size(size.width, size.height);
    if (workArea) {
        placeWindow(*panel_, size, [area = *workArea](PixelSize frame) { return centredOrigin(frame, area); });
    }
    panel_->set_title(diagramWindowTitle(heading));
    loadPage(svg);
    panel_->present();
    gtk_widget_grab_focus(GTK_WIDGET(webView_));
}

void MermaidDiagramPopup::ensurePanel() {
    if (panel_) return;
    panel_ = std::make_unique<Gtk::Window>();
    // Closing only hides the panel, so `webView_` stays valid for the next `show`, and the hide
    // signal leads to `panelDidClose`.
    panel_->set_hide_on_close(true);
    panel_->set_resizable(true);
    panel_->add_css_class("mermaid-diagram-panel");
    panel_->set_size_request(kDiagramPanelMinimumSize.width, kDiagramPanelMinimumSize.height);

    webView_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    const GdkRGBA transparent{0, 0, 0, 0};
    webkit_web_view_set_background_color(webView_, &transparent);
    gtk_widget_set_hexpand(GTK_WIDGET(webView_), TRUE);
    gtk_widget_set_vexpand(GTK_WIDGET(webView_), TRUE);
    // The panel takes over the new view's floating reference; `webView_` is a plain pointer, valid
    // as long as the panel.
    gtk_window_set_child(GTK_WINDOW(panel_->gobj()), GTK_WIDGET(webView_));
    // Tab past the diagram's last link comes round to the page again.
    preview::keepHelpersOutOfFocusChain(webView_);

    Shared* shared = shared_.get();
    g_signal_connect(webView_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) -> gboolean {
                         auto* popup = static_cast<Shared*>(data)->popup;
                         if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
                         if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && popup &&
                             popup->isAwaitingOwnLoad_) {
                             auto* action = webkit_navigation_policy_decision_get_navigation_action(
                                 WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                             const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                             // HTML loaded without a base address navigates to about:blank, so
                             // that address and type OTHER, while the flag is up, mark the load
                             // made by `loadOwnHTML`.
                             if (webkit_navigation_action_get_navigation_type(action) ==
                                     WEBKIT_NAVIGATION_TYPE_OTHER &&
                                 uri && std::string_view(uri) == "about:blank") {
                                 webkit_policy_decision_use(decision);
                                 return TRUE;
                             }
                         }
                         // A link in the diagram, a script or a new window:
                         // the panel shows only the page it built.
                         webkit_policy_decision_ignore(decision);
                         return TRUE;
                     }),
                     shared);
    g_signal_connect(webView_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         auto* popup = static_cast<Shared*>(data)->popup;
                         if (!popup) return;
                         // From here on the page is ours and may go nowhere.
                         if (event == WEBKIT_LOAD_COMMITTED) popup->isAwaitingOwnLoad_ = false;
                         if (event == WEBKIT_LOAD_FINISHED) popup->pageDidFinishLoading();
                     }),
                     shared);
    g_signal_connect(webView_, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char*, GError* error, gpointer data) -> gboolean {
                         auto* popup = static_cast<Shared*>(data)->popup;
                         // Our next load replacing this one cancels it.
                         if (!popup || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                             g_error_matches(error, WEBKIT_POLICY_ERROR,
                                             WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
                             return FALSE;
                         }
                         if (popup->pendingGeneration_) popup->failLoad(*popup->pendingGeneration_, error->message);
                         return FALSE;
                     }),
                     shared);
    g_signal_connect(webView_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                         auto* popup = static_cast<Shared*>(data)->popup;
                         if (popup && popup->pendingGeneration_) {
                             popup->failLoad(*popup->pendingGeneration_,
                                             SV_L10N("The diagram’s page stopped unexpectedly.",
                                                     "Error when the Mermaid diagram page’s process ended"));
                         }
                     }),
                     shared);

    // Input is taken before WebKit sees it: wheel and touchpad scrolling
    // zoom the diagram, the space bar fits it, pinching is left alone.
    // The web view has no C++ wrapper: controllers go on through the C API,
    // which takes a reference of its own.
    GtkWidget* widget = GTK_WIDGET(webView_);
    const auto attach = [widget](const Glib::RefPtr<Gtk::EventController>& controller) {
        // `gtk_widget_add_controller` takes over the reference it is given, so an extra one is
        // made; the `RefPtr` drops its own when it goes out of scope.
        gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(g_object_ref(controller->gobj())));
    };
    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    scroll->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    scroll->signal_scroll().connect([this](double, double dy) { return handleScroll(dy); }, false);
    attach(scroll);
    scrollController_ = scroll->gobj();

    auto motion = Gtk::EventControllerMotion::create();
    motion->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The scroll signal carries no position, so the last one is kept; entering counts too, for a
    // wheel step made before the pointer moves.
    motion->signal_enter().connect([this](double x, double y) {
        pointerX_ = x;
        pointerY_ = y;
    });
    motion->signal_motion().connect([this](double x, double y) {
        pointerX_ = x;
        pointerY_ = y;
    });
    attach(motion);

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_space) return false;
            evaluate(kResetScript);
            return true;
        },
        false);
    attach(keys);

    auto pinch = Gtk::GestureZoom::create();
    pinch->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // Claiming the sequence as it begins keeps the pinch from the web view. The raw pointer avoids
    // a gesture holding a reference to itself through its own slot.
    pinch->signal_begin().connect([raw = pinch.get()](Gdk::EventSequence*) {
        gtk_gesture_set_state(GTK_GESTURE(raw->gobj()), GTK_EVENT_SEQUENCE_CLAIMED);
    });
    attach(pinch);

    hideConnection_ = panel_->signal_hide().connect([this] { panelDidClose(); });
}

void MermaidDiagramPopup::loadPage(const std::string& svg) {
    // If load 4 is still pending when load 5 starts, the answers to 4 no longer match
    // `pendingGeneration_` and are dropped.
    const auto generation = ++generation_;
    pendingGeneration_ = generation;
    if (loadLimitTimer_) dependencies_.clock->cancel(loadLimitTimer_);
    std::weak_ptr<Shared> weak = shared_;
    loadLimitTimer_ = dependencies_.clock->schedule(
        dependencies_.clock->now() + kLoadLimit, [weak, generation] {
            // The main loop's clock fires on the main thread.
            auto shared = weak.lock();
            if (!shared || !shared->popup) return;
            // The timer has fired, so its id is cleared before `failLoad`, which would otherwise
            // cancel it.
            shared->popup->loadLimitTimer_ = 0;
            shared->popup->failLoad(generation, SV_L10N("The diagram took too long to show.",
                                                        "Error when the Mermaid diagram page did not finish loading"));
        });
    loadOwnHTML(diagramPageHTML(svg, platform::randomUUIDString()));
}

void MermaidDiagramPopup::loadOwnHTML(const std::string& html) {
    // Raised before the load starts, because the policy handler blocks any navigation that finds
    // it down; the commit lowers it again.
    isAwaitingOwnLoad_ = true;
    webkit_web_view_load_html(webView_, html.c_str(), nullptr);
}

void MermaidDiagramPopup::pageDidFinishLoading() {
    // The blank page loaded on close finishes with nothing pending and must not be fitted or
    // revealed.
    if (!pendingGeneration_) return;
    // The popup a finished step still belongs to, or null; a step that failed
    // ends the load with its message.
    static constexpr auto stillWaiting = [](const PageCall& call, GError* error) -> MermaidDiagramPopup* {
        const std::string message = error ? error->message : std::string();
        if (error) g_error_free(error);
        if (call.alive.expired() || !call.shared->popup) return nullptr;
        auto* popup = call.shared->popup;
        // An empty `pendingGeneration_` equals no number, so a closed or failed load ends here
        // too.
        if (popup->pendingGeneration_ != call.generation) return nullptr;
        if (!message.empty()) {
            popup->failLoad(call.generation, message);
            return nullptr;
        }
        return popup;
    };
    // One `PageCall` serves both calls: the first callback owns it through a `unique_ptr` and
    // releases it to the snapshot's callback; an early return frees it.
    auto* call = new PageCall{shared_, shared_.get(), *pendingGeneration_};
    webkit_web_view_call_async_javascript_function(
        webView_, kFitScript, -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<PageCall> call(static_cast<PageCall*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
            if (value) g_object_unref(value);
            auto* popup = stillWaiting(*call, error);
            if (!popup) return;
            // The picture is not used: it is taken once the fitted page
            // has been drawn.
            webkit_web_view_get_snapshot(
                popup->webView_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                +[](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<PageCall> call(static_cast<PageCall*>(data));
                    GError* error = nullptr;
                    GdkTexture* texture = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
                    if (texture) g_object_unref(texture);
                    if (auto* popup = stillWaiting(*call, error)) popup->finishReveal(call->generation);
                },
                call.release());
        },
        call);
}

void MermaidDiagramPopup::finishReveal(std::uint64_t generation) {
    if (pendingGeneration_ != generation) return;
    pendingGeneration_.reset();
    if (loadLimitTimer_) dependencies_.clock->cancel(loadLimitTimer_);
    loadLimitTimer_ = 0;
    gtk_widget_set_opacity(GTK_WIDGET(webView_), 1);
}

// Several failures can hit one load, such as a dead process and then the time limit; the first
// resets the number and the rest return, so one message is shown.
void MermaidDiagramPopup::failLoad(std::uint64_t generation, const std::string& message) {
    if (pendingGeneration_ != generation) return;
    pendingGeneration_.reset();
    if (loadLimitTimer_) dependencies_.clock->cancel(loadLimitTimer_);
    loadLimitTimer_ = 0;
    // Read before `close`, since hiding the panel runs `panelDidClose`, which clears
    // `requestingWindow_`.
    auto* parent = requestingWindow_.get();
    panel_->close();
    dependencies_.presentError(parent, message);
}

void MermaidDiagramPopup::panelDidClose() {
    if (loadLimitTimer_) dependencies_.clock->cancel(loadLimitTimer_);
    loadLimitTimer_ = 0;
    pendingGeneration_.reset();
    requestingWindow_.reset();
    // Drops the diagram's page instead of keeping it alive in the hidden panel.
    loadOwnHTML("");
}

bool MermaidDiagramPopup::handleScroll(double dy) {
    auto* controller = scrollController_;
    // GDK reports wheel steps and surface pixels in the same `dy`, so the unit goes along to tell
    // them apart; without a controller the distance counts as wheel steps.
    const auto unit = controller && gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE
                          ? ScrollDistanceUnit::surface
                          : ScrollDistanceUnit::wheel;
    // An idle step is queued only when `add` asks for one; it holds no bare `this`, as the popup
    // may be gone by then.
    if (wheel_.add(dy, unit, pointerX_, pointerY_)) {
        std::weak_ptr<Shared> weak = shared_;
        Glib::signal_idle().connect_once([weak] {
            auto shared = weak.lock();
            if (shared && shared->popup) shared->popup->flushPendingZoom();
        });
    }
    // Scrolling never moves the page: it zooms, or (sideways) does nothing.
    return true;
}

void MermaidDiagramPopup::flushPendingZoom() {
    if (auto script = wheel_.flush()) evaluate(*script);
}

void MermaidDiagramPopup::evaluate(const std::string& script) {
    // The hook hears of zoom scripts only; the space bar's reset comes through here as well and is
    // left out.
    if (zoomScriptEvaluated && script != kResetScript) zoomScriptEvaluated(script);
    webkit_web_view_evaluate_javascript(webView_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace sorvane::document::popups
