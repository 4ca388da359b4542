/*
 * Builds the highlights panel once, in the constructor: a flat header bar, a heading with the
 * version, one row for each entry of makeWhatsNewFeatures(), and two buttons at the bottom. The
 * helpers make the labels and rows, and whatsNewIconName turns a highlight's symbol into a theme
 * icon name. The containers own the managed children, while the two buttons are members so that
 * the accessors can hand them out. Continue and the keyboard shortcuts end in close(); Release
 * Notes passes the stored address to the callback given at construction.
 */
#include "document/popups/WhatsNewWindow.h"

#include "document/popups/core/WhatsNewRelease.h"
#include "platform/l10n/Localization.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/headerbar.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/shortcutcontroller.h>

#include <glibmm/markup.h>

#include <map>

namespace sorvane::document::popups {

namespace {

constexpr int kPanelWidth = 460;
// Used as a size request, which is a lower bound: longer translated text makes the panel taller
// instead of being cut off.
constexpr int kPanelMinimumHeight = 520;

// `markup` is parsed as Pango markup, so callers escape plain text first. The label is managed:
// the container it is appended to owns it.
Gtk::Label* makeLabel(const std::string& markup, bool wrap, bool heading = false) {
    // The accessible role can only be given at construction.
    auto* label = Gtk::manage(Glib::wrap(GTK_LABEL(g_object_new(
        GTK_TYPE_LABEL, "accessible-role", heading ? GTK_ACCESSIBLE_ROLE_HEADING : GTK_ACCESSIBLE_ROLE_LABEL, nullptr))));
    label->set_markup(markup);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::START);
    if (wrap) {
        label->set_wrap(true);
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
        // Without this cap a long text would ask for its full one-line width and widen the panel;
        // hexpand then claims the spare width of the row.
        label->set_max_width_chars(1);
        label->set_hexpand(true);
    }
    return label;
}

Gtk::Widget* makeFeatureRow(const WhatsNewFeature& feature) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 20);
    row->set_valign(Gtk::Align::START);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(whatsNewIconName(feature.symbol));
    icon->set_pixel_size(28);
    // The request is wider than the 28 pixel icon, so the titles line up from row to row whatever
    // the icon's own shape.
    icon->set_size_request(40, -1);
    icon->set_valign(Gtk::Align::START);
    icon->set_margin_top(8);
    icon->add_css_class("accent");
    // The icon is decoration, so screen readers skip it and read the title and detail; -1 ends the
    // variadic list of states.
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    row->append(*icon);

    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    text->set_hexpand(true);
    // Escaping keeps a character such as & or < in a title from being read as markup, which would
    // make the label's text fail to parse.
    auto* title = makeLabel("<span size=\"14pt\" weight=\"semibold\">" + Glib::Markup::escape_text(feature.title) +
                                "</span>",
                            true, true);
    text->append(*title);
    auto* detail = makeLabel(Glib::Markup::escape_text(feature.detail), true);
    detail->add_css_class("dim-label");
    text->append(*detail);
    row->append(*text);
    return row;
}

}  // namespace

std::string whatsNewIconName(const std::string& symbol) {
    // Built on the first call and kept for later ones.
    static const std::map<std::string, std::string> icons = {
        {"book.closed", "user-bookmarks-symbolic"},
        {"character.bubble", "preferences-desktop-locale-symbolic"},
        {"bolt", "power-profile-performance-symbolic"},
        {"arrow.up.left.and.arrow.down.right", "view-fullscreen-symbolic"},
        {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    };
    const auto it = icons.find(symbol);
    // A symbol that is not in the map still gets an icon: "bolt" gives
    // "power-profile-performance-symbolic", an unlisted name the information icon.
    return it != icons.end() ? it->second : "dialog-information-symbolic";
}

WhatsNewWindow::WhatsNewWindow(std::optional<std::string> releaseNotes,
                               std::function<void(const std::string&)> openURI)
    : releaseNotes_(std::move(releaseNotes)), openURI_(std::move(openURI)) {
    add_css_class("whats-new-window");
    set_title(SV_L10N("What’s New in Sorvane", "What's New window title"));
    set_resizable(false);

    auto* header = Gtk::make_managed<Gtk::HeaderBar>();
    header->add_css_class("flat");
    // The empty box takes the place of the title the header bar would otherwise draw; the window
    // title set above still names the window to the desktop.
    header->set_title_widget(*Gtk::make_managed<Gtk::Box>());
    set_titlebar(*header);

    // The panel's size includes the padding around its content.
    auto* panel = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    panel->set_size_request(kPanelWidth, kPanelMinimumHeight);
    auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    outer->set_margin(12);
    outer->set_vexpand(true);
    panel->append(*outer);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 20);
    // Margins add up: 460 less 2 × 12 and 2 × 30 leaves 376 for a row, and less the 40 for the
    // icon and 20 for the spacing leaves 316 for its text.
    content->set_margin(30);
    std::string heading = SV_L10N("What’s New in Sorvane %@", "What's New heading with the version");
    // The version goes in before the heading is escaped, so it is escaped too. A translation
    // without the placeholder is shown as it stands.
    if (const auto slot = heading.find("%@"); slot != std::string::npos)
        heading.replace(slot, 2, std::string(kWhatsNewVersion));
    auto* headingLabel =
        makeLabel("<span size=\"18pt\" weight=\"bold\">" + Glib::Markup::escape_text(heading) + "</span>", true, true);
    headingLabel->set_margin_top(8);
    headingLabel->set_margin_bottom(8);
    content->append(*headingLabel);
    for (const auto& feature : makeWhatsNewFeatures()) content->append(*makeFeatureRow(feature));
    outer->append(*content);

    // Takes up the height left over when the content is shorter than the panel, which keeps the
    // buttons at the bottom edge.
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_vexpand(true);
    outer->append(*spacer);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    buttons->set_valign(Gtk::Align::CENTER);
    releaseNotesButton_.set_label(SV_L10N("Release Notes", "What's New button that opens the release page"));
    releaseNotesButton_.set_size_request(110, -1);
    releaseNotesButton_.set_visible(releaseNotes_.has_value());
    releaseNotesButton_.signal_clicked().connect([this] {
        // Calling an empty std::function throws, so a click without a callback does nothing.
        if (releaseNotes_ && openURI_) openURI_(*releaseNotes_);
    });
    buttons->append(releaseNotesButton_);
    // Pushes the two buttons to opposite ends; with Release Notes hidden, Continue still sits at
    // the far end.
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_hexpand(true);
    buttons->append(*gap);
    continueButton_.set_label(SV_L10N("Continue", "What's New button that closes the window"));
    continueButton_.set_size_request(110, -1);
    continueButton_.add_css_class("suggested-action");
    // close() raises the window's close request, as the title bar's button does, so handlers of
    // that signal run here too.
    continueButton_.signal_clicked().connect([this] { close(); });
    buttons->append(continueButton_);
    outer->append(*buttons);

    set_child(*panel);

    // The symbols take the accent colour; the rule names this window only.
    static const bool styled = [display = get_display()] {
        auto style = Gtk::CssProvider::create();
        style->load_from_data(".whats-new-window image.accent { color: @theme_selected_bg_color; }");
        Gtk::StyleContext::add_provider_for_display(display, style, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        return true;
    }();
    (void)styled;
    // Makes Enter activate Continue when the focused widget does not use the key itself.
    set_default_widget(continueButton_);

    auto shortcuts = Gtk::ShortcutController::create();
    // The bar in the trigger string separates alternatives, so either key runs the same action.
    shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("Escape|<Control>period"),
                                                  Gtk::CallbackAction::create([this](Gtk::Widget&, const Glib::VariantBase&) {
                                                      close();
                                                      // Marks the key press as handled, so it goes no
                                                      // further.
                                                      return true;
                                                  })));
    add_controller(shortcuts);
}

}  // namespace sorvane::document::popups
