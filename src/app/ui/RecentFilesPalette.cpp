/*
 * Hosts the file search palette in its own window and links the palette model's requests to the
 * owner's callbacks. Those links go through a shared cell that is cleared on destruction, so a
 * late call finds null and stops. Closing the window and dismissing the palette take the same
 * path: close the palette, hide the window, then tell the owner from an idle callback.
 */
#include "app/ui/RecentFilesPalette.h"

#include "platform/l10n/Localization.h"
#include "platform/windows/ActiveWindow.h"

#include <glibmm/main.h>

namespace sorvane::app {

RecentFilesPalette::RecentFilesPalette(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), self_(std::make_shared<RecentFilesPalette*>(this)) {
    window_.set_title(SV_L10N("Search for Document", "Recent files palette window title"));
    window_.set_default_size(640, 460);
    window_.set_child(overlay_);
    model_ = std::make_unique<panels::PaletteModel>(*dependencies_.mainLoop, std::nullopt,
                                                   panels::ProjectFileIndex::shared());
    palette_ = std::make_unique<panels::FileSearchPalette>(*model_, *dependencies_.defaults);
    auto weak = std::weak_ptr<RecentFilesPalette*>(self_);
    auto alive = [weak]() -> RecentFilesPalette* {
        auto strong = weak.lock();
        return strong ? *strong : nullptr;
    };
    model_->onOpen = [alive](const std::filesystem::path& file, panels::OpenTarget) {
        // Without a document window every target is a window of its own.
        if (auto* self = alive(); self && self->dependencies_.open) self->dependencies_.open(file);
    };
    model_->onRequestOpenFolder = [alive] {
        if (auto* self = alive(); self && self->dependencies_.openFolder) self->dependencies_.openFolder();
    };
    model_->onDismiss = [alive] {
        auto* self = alive();
        if (!self) return;
        self->palette_->close();
        self->window_.hide();
        Glib::signal_idle().connect_once([alive] {
            if (auto* self = alive(); self && self->dependencies_.dismissed) self->dependencies_.dismissed();
        });
    };
    // Connected ahead of the default handler; returning true stops that handler, so the window is
    // hidden by the model's dismissal and not destroyed by GTK.
    window_.signal_close_request().connect(
        [this] {
            model_->dismiss();
            return true;
        },
        false);
}

// The cell is cleared first, so anything that closing the palette sets off no longer reaches the
// owner. The palette closes while the overlay that shows it still exists.
RecentFilesPalette::~RecentFilesPalette() {
    *self_ = nullptr;
    palette_->close();
    window_.hide();
}

void RecentFilesPalette::present(const std::vector<std::filesystem::path>& recentDocuments) {
    if (auto* parent = platform::activeWindow(*dependencies_.application))
        window_.set_transient_for(*parent);
    dependencies_.application->add_window(window_);
    window_.present();
    // The palette centres itself in the content's size, known once laid out.
    overlay_.add_tick_callback([this, recentDocuments](const Glib::RefPtr<Gdk::FrameClock>&) {
        if (overlay_.get_width() <= 0) return true;
        palette_->present(overlay_, recentDocuments);
        return false;
    });
}

void RecentFilesPalette::bringToFront() { window_.present(); }

}  // namespace sorvane::app
