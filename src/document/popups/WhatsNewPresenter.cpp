/*
 * Decides once per presenter, some time after a document window has appeared, whether to show the
 * release news, and shows it over a suitable window. documentWindowDidShow() starts a timer, whose
 * end leads to presentWhatsNewIfNeeded(); there chooseWhatsNewWindow() has it stop, wait another
 * round or decide. Two flags allow one pending timer and one decision, while a direct call of
 * showWhatsNewWindow() passes by both. Timer and window callbacks reach the presenter through
 * self_, whose pointer the destructor clears.
 */
#include "document/popups/WhatsNewPresenter.h"

#include "settings/ui/SheetRegistry.h"

#include "app/core/ApplicationInfo.h"
#include "document/popups/MonitorWorkArea.h"
#include "document/popups/WeakWindowRef.h"
#include "document/popups/core/DiagramPopupLayout.h"
#include "document/popups/core/WhatsNewDecision.h"
#include "document/popups/core/WhatsNewRelease.h"
#include "document/popups/core/WhatsNewWindowChoice.h"
#include "platform/windowlevel/WindowLevel.h"

#include <gtkmm/application.h>
#include <glibmm/main.h>

#include <cmath>

namespace sorvane::document::popups {

namespace {

// Puts the active window first, so it appears a second time when the full list follows; callers
// must cope with duplicates. An application without windows gives an empty list and does not fall
// back to the toplevels.
std::vector<Gtk::Window*> defaultWindows() {
    std::vector<Gtk::Window*> windows;
    GApplication* application = g_application_get_default();
    if (application && GTK_IS_APPLICATION(application)) {
        if (GtkWindow* active = gtk_application_get_active_window(GTK_APPLICATION(application)))
            windows.push_back(Glib::wrap(active));
        for (GList* item = gtk_application_get_windows(GTK_APPLICATION(application)); item; item = item->next)
            windows.push_back(Glib::wrap(GTK_WINDOW(item->data)));
        return windows;
    }
    // Reached only when the process has no default GTK application.
    for (auto* window : Gtk::Window::list_toplevels()) windows.push_back(window);
    return windows;
}

void defaultOpenURI(const std::string& uri, Gtk::Window* parent) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_show_uri(parent ? parent->gobj() : nullptr, uri.c_str(), GDK_CURRENT_TIME);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace

WhatsNewPresenter::WhatsNewPresenter() : WhatsNewPresenter(Dependencies{}) {}

WhatsNewPresenter::WhatsNewPresenter(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), self_(std::make_shared<WhatsNewPresenter*>(this)) {
    if (!dependencies_.clock) {
        ownLoop_ = std::make_unique<concurrency::GLibMainLoop>();
        dependencies_.clock = &ownLoop_->clock();
    }
    // Each dependency left out gets a default here, so the methods below use them without testing
    // for empty ones.
    if (!dependencies_.defaults) dependencies_.defaults = platform::openDefaultsDomain(platform::kApplicationDefaultsDomain);
    if (!dependencies_.currentBuild) dependencies_.currentBuild = currentBuildNumber();
    if (!dependencies_.hasSheet) dependencies_.hasSheet = [](Gtk::Window&) { return false; };
    if (!dependencies_.isDocumentWindow)
        dependencies_.isDocumentWindow = [](Gtk::Window& window) { return window.has_css_class("document-window"); };
    if (!dependencies_.windows) dependencies_.windows = defaultWindows;
    if (!dependencies_.openURI) dependencies_.openURI = defaultOpenURI;
}

WhatsNewPresenter::~WhatsNewPresenter() {
    *self_ = nullptr;
    // Zero means that no timer is pending.
    if (timer_) dependencies_.clock->cancel(timer_);
    window_.reset();
}

WhatsNewPresenter& WhatsNewPresenter::shared() {
    // The initializer runs once, so the sheet check is in place before any caller gets the
    // presenter. The object is never deleted.
    static auto* presenter = [] {
        auto* made = new WhatsNewPresenter();
        // A window busy with a sheet (the theme customiser, say) is asked again later.
        made->setHasSheet([](Gtk::Window& window) { return settings::ui::SheetRegistry::shared().hasSheet(window); });
        return made;
    }();
    return *presenter;
}

void WhatsNewPresenter::showWhatsNewWindow(Gtk::Window* parent) {
    // One window at a time: an open one is raised where it is, and `parent` is ignored.
    if (window_) {
        window_->present();
        return;
    }
    std::weak_ptr<WhatsNewPresenter*> weak = self_;
    auto releaseNotes = releaseNotesURL(app::projectAddress(*dependencies_.defaults));
    window_ = std::make_unique<WhatsNewWindow>(std::move(releaseNotes), [weak](const std::string& uri) {
        auto self = weak.lock();
        if (!self || !*self) return;
        (*self)->dependencies_.openURI(uri, (*self)->window_.get());
    });
    // Returning true keeps GTK from destroying the window, which window_ still owns;
    // panelWillClose() hides and releases it.
    window_->signal_close_request().connect(
        [weak] {
            auto self = weak.lock();
            if (self && *self) (*self)->panelWillClose();
            return true;
        },
        false);

    if (parent) {
        window_->set_transient_for(*parent);
        // A parent kept above normal windows would cover the panel, so the panel is raised to the
        // same level. One that is already higher is not lowered.
        if (platform::windowLevel(*window_) < platform::windowLevel(*parent))
            platform::setWindowLevel(*window_, platform::windowLevel(*parent));
    }
    // Centred on the parent, or on the screen, where the display server lets
    // a program place its windows.
    const auto parentFrame = parent ? windowFrame(*parent) : std::nullopt;
    // Counts only if the window is already mapped; otherwise placeWindow() passes on the size of
    // the first real layout.
    const PixelSize expected{window_->get_width(), window_->get_height()};
    if (parentFrame) {
        // The parent's frame is copied because the callback may run later, when the window maps.
        // With a middle at 500 and a panel 401 wide, x is 500 - 200.5 = 299.5, rounded to 300.
        placeWindow(*window_, expected, [parent = *parentFrame](PixelSize frame) {
            return PixelPoint{int(std::lround(parent.midX() - frame.width / 2.0)),
                              int(std::lround(parent.midY() - frame.height / 2.0))};
        });
    } else if (const auto area = monitorWorkArea(nullptr)) {
        // Also taken when there is a parent whose frame the display server does not tell.
        placeWindow(*window_, expected, [area = *area](PixelSize frame) { return centredOrigin(frame, area); });
    }
    // Comes after placeWindow(), which has to be listening before the window maps.
    window_->present();
}

void WhatsNewPresenter::panelWillClose() {
    if (!window_) return;
    window_->hide();
    // The panel is in the middle of its own signal: it goes on a later turn.
    auto closing = std::shared_ptr<WhatsNewWindow>(std::move(window_));
    // window_ is already empty by now, so a request made before this turn builds a new window.
    Glib::signal_idle().connect_once([closing]() mutable { closing.reset(); });
}

void WhatsNewPresenter::setHasSheet(std::function<bool(Gtk::Window&)> hasSheet) {
    // Calling an empty function would throw, so clearing the check means that no window has a
    // sheet.
    if (!hasSheet) hasSheet = [](Gtk::Window&) { return false; };
    dependencies_.hasSheet = std::move(hasSheet);
}

void WhatsNewPresenter::documentWindowDidShow(Gtk::Window& window) {
    // Further document windows neither restart a running delay nor reopen a decision already made.
    if (hasCheckedWhatsNew_ || isWhatsNewPresentationScheduled_) return;
    scheduleWhatsNewPresentation(window);
}

void WhatsNewPresenter::scheduleWhatsNewPresentation(Gtk::Window& window) {
    isWhatsNewPresentationScheduled_ = true;
    if (timer_) dependencies_.clock->cancel(timer_);
    std::weak_ptr<WhatsNewPresenter*> weak = self_;
    // The window may be destroyed during the delay. get() then gives null and candidateWindows()
    // goes on with the other windows.
    auto given = std::make_shared<WeakWindowRef>(&window);
    // When the timer fires, its id is cleared before the presentation runs, because a retry from
    // there stores the id of a new timer that must not be overwritten.
    timer_ = dependencies_.clock->schedule(dependencies_.clock->now() + kPresentationDelay, [weak, given] {
        // The clock's timers fire on the main thread.
        auto self = weak.lock();
        if (!self || !*self) return;
        (*self)->timer_ = 0;
        (*self)->presentWhatsNewIfNeeded(given->get());
    });
}

// The window that started the delay comes first, and may occur again among the application's
// windows. Null entries are dropped, so the caller can dereference each one.
std::vector<Gtk::Window*> WhatsNewPresenter::candidateWindows(Gtk::Window* given) const {
    std::vector<Gtk::Window*> windows;
    if (given) windows.push_back(given);
    for (auto* window : dependencies_.windows())
        if (window) windows.push_back(window);
    return windows;
}

void WhatsNewPresenter::presentWhatsNewIfNeeded(Gtk::Window* given) {
    // Cleared before anything else, so that after a stop the next document window can start a new
    // delay; a retry sets it again.
    isWhatsNewPresentationScheduled_ = false;
    const auto windows = candidateWindows(given);
    std::vector<WhatsNewCandidate> candidates;
    candidates.reserve(windows.size());
    // Adds exactly one candidate per window in the same order, since choice.index is used to look
    // up `windows`.
    for (auto* window : windows) {
        const bool isDocument = dependencies_.isDocumentWindow(*window);
        // The sheet check is asked only about document windows.
        candidates.push_back({window->get_visible(), isDocument, isDocument && dependencies_.hasSheet(*window)});
    }
    const auto choice = chooseWhatsNewWindow(candidates);
    switch (choice.step) {
    // hasCheckedWhatsNew_ stays false here, so the question is still open for a document window
    // shown later.
    case WhatsNewWindowChoice::Step::stop:
        return;
    case WhatsNewWindowChoice::Step::retry:
        // Waits the full delay again with the chosen window as the given one, which puts it first
        // in the next round.
        scheduleWhatsNewPresentation(*windows[choice.index]);
        return;
    case WhatsNewWindowChoice::Step::decide:
        break;
    }
    // Set whatever the answer below is: a release that need not be shown is not asked about again
    // by this presenter.
    hasCheckedWhatsNew_ = true;
    if (shouldShowWhatsNew(*dependencies_.defaults, *dependencies_.currentBuild)) showWhatsNewWindow(windows[choice.index]);
}

}  // namespace sorvane::document::popups
