// Share: this desktop has no sharing services for apps to offer; the one
// service for text is mail, through the desktop portal's Email interface,
// with the document's text as the message body.
#include "document/DocumentWindowToolbar.h"

#include "document/DocumentWindowController.h"
#include "document/toolbar/ToolbarItemFace.h"
#include "platform/l10n/Localization.h"

#include <giomm/dbusconnection.h>

namespace sorvane::document {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kEmailInterface = "org.freedesktop.portal.Email";

using WeakToolbar = std::weak_ptr<DocumentWindowToolbar*>;

}  // namespace

std::optional<std::string> DocumentWindowToolbar::shareText() const { return window_.currentMarkdown(); }

std::shared_ptr<Gtk::Widget> DocumentWindowToolbar::makeShareItem(bool willBeInserted) {
    auto button = std::make_shared<Gtk::Button>();
    const std::string label = SV_L10N("Share", "Share toolbar item label");
    ToolbarItemFace::install(*button, "send-to-symbolic", label);
    button->set_tooltip_text(SV_L10N("Share document", "Share toolbar item tooltip"));
    gtk_accessible_update_property(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    if (!willBeInserted) return button;
    button->signal_clicked().connect([this] { share(); });
    shareButton = button;
    updateShareItem();
    return button;
}

void DocumentWindowToolbar::updateShareItem() {
    if (auto button = shareButton.lock()) button->set_sensitive(canShare() && shareText().has_value());
}

void DocumentWindowToolbar::watchEmailPortal() {
    // Without a portal on the session bus (no desktop session, a bare
    // display server) the item stays insensitive.
    Gio::DBus::Proxy::create_for_bus(
        Gio::DBus::BusType::SESSION, kPortalName, kPortalPath, kEmailInterface,
        [weak = WeakToolbar(self_)](const Glib::RefPtr<Gio::AsyncResult>& result) {
            Glib::RefPtr<Gio::DBus::Proxy> proxy;
            try {
                proxy = Gio::DBus::Proxy::create_for_bus_finish(result);
            } catch (const Glib::Error&) {
                return;
            }
            auto strong = weak.lock();
            if (!strong || !*strong || !proxy) return;
            auto* self = *strong;
            Glib::VariantBase version;
            proxy->get_cached_property(version, "version");
            self->emailPortal_ = proxy;
            self->emailPortalAvailable_ = !proxy->get_name_owner().empty() && version;
            self->updateShareItem();
        });
}

void DocumentWindowToolbar::share() {
    if (!emailPortal_ || !shareText()) return;
    // While editing, the text typed there and not yet saved.
    window_.fetchCurrentMarkdown([weak = WeakToolbar(self_)](std::optional<std::string> text) {
        auto strong = weak.lock();
        if (!strong || !*strong || !text) return;
        auto* self = *strong;
        if (!self->emailPortal_) return;
        std::map<Glib::ustring, Glib::VariantBase> options;
        options["body"] = Glib::Variant<Glib::ustring>::create(*text);
        auto parameters = Glib::VariantContainerBase::create_tuple(
            {Glib::Variant<Glib::ustring>::create(""),
             Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>::create(options)});
        self->emailPortal_->call("ComposeEmail", [](const Glib::RefPtr<Gio::AsyncResult>&) {}, parameters);
    });
}

}  // namespace sorvane::document
