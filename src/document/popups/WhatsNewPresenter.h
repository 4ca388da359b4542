#pragma once

#include "document/popups/WhatsNewWindow.h"
#include "platform/concurrency/Clock.h"
#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"

#include <gtkmm/window.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::document::popups {

/// What's New for the whole application: the one panel, opened on request at
/// any time, and the launch check that opens it by itself once, a moment after
/// the first document window has shown, when an earlier launch recorded an
/// older build than the release the panel describes. Main thread only.
class WhatsNewPresenter {
public:
    struct Dependencies {
        /// Timers for the delayed check, firing on the main thread; the
        /// default main context's when null.
        concurrency::Clock* clock = nullptr;
        /// Where the last build seen is kept and the project address is read;
        /// the application's own defaults when null.
        std::shared_ptr<platform::UserDefaults> defaults;
        /// This program's build number; the build's constant when unset.
        std::optional<std::int64_t> currentBuild;
        /// Whether a window has a sheet open; never when empty.
        std::function<bool(Gtk::Window&)> hasSheet;
        /// Whether a window is a document window; by its "document-window"
        /// style class when empty.
        std::function<bool(Gtk::Window&)> isDocumentWindow;
        /// The application's windows, the main (most recently active) one
        /// first, then front to back; the default application's windows, else
        /// every toplevel, when empty.
        std::function<std::vector<Gtk::Window*>()> windows;
        /// Opens a web address; the desktop's default handler when empty.
        std::function<void(const std::string& uri, Gtk::Window* parent)> openURI;
    };

    /// The pause between a document window's show and the check.
    static constexpr std::chrono::milliseconds kPresentationDelay{800};

    WhatsNewPresenter();
    explicit WhatsNewPresenter(Dependencies dependencies);
    ~WhatsNewPresenter();
    WhatsNewPresenter(const WhatsNewPresenter&) = delete;
    WhatsNewPresenter& operator=(const WhatsNewPresenter&) = delete;

    /// The application's presenter, made on first use with the defaults.
    static WhatsNewPresenter& shared();

    /// Shows the panel centred on `parent` (on the screen without one) and
    /// kept above like it; an open panel is only brought to the front.
    void showWhatsNewWindow(Gtk::Window* parent);

    /// A document window has shown: schedules the launch check unless it
    /// ran or is due already.
    void documentWindowDidShow(Gtk::Window& window);

    /// Runs the launch check kPresentationDelay from now with `window`
    /// (held weakly) first among the candidates.
    void scheduleWhatsNewPresentation(Gtk::Window& window);

    /// The launch check: over a visible document window without a sheet
    /// (again later while all have one), decides once per launch.
    void presentWhatsNewIfNeeded(Gtk::Window* given);

    /// Where the check learns whether a window has a sheet open (the
    /// application's sheet registry); empty means never.
    void setHasSheet(std::function<bool(Gtk::Window&)> hasSheet);

    bool hasCheckedWhatsNew() const { return hasCheckedWhatsNew_; }
    bool isWhatsNewPresentationScheduled() const { return isWhatsNewPresentationScheduled_; }
    /// The open panel; null when none is.
    WhatsNewWindow* window() const { return window_.get(); }

private:
    std::vector<Gtk::Window*> candidateWindows(Gtk::Window* given) const;
    void panelWillClose();

    Dependencies dependencies_;
    std::unique_ptr<concurrency::GLibMainLoop> ownLoop_;
    std::unique_ptr<WhatsNewWindow> window_;
    bool isWhatsNewPresentationScheduled_ = false;
    bool hasCheckedWhatsNew_ = false;
    concurrency::Clock::TimerId timer_ = 0;
    std::shared_ptr<WhatsNewPresenter*> self_;
};

}  // namespace sorvane::document::popups
