/*
 * Draws a picture of the product with ordinary GTK widgets, so it follows the theme's colours and
 * narrows with its column. An outer box holds a width clamp, the clamp holds an overlay, and the
 * overlay holds a card with two columns and a search field above it. The content is fixed: nothing
 * here reads the state or handles a signal. The style classes take effect through the sheet that
 * makeWelcomeView installs before it asks for the picture.
 */
#include "workspace/ui/onboarding/WelcomeIllustration.h"

#include "workspace/ui/onboarding/core/WelcomeScreenModel.h"

#include <adwaita.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/separator.h>

namespace sorvane::workspace::ui {

namespace {

Gtk::Label* text(const char* value, std::initializer_list<const char*> classes)
{
    auto* label = Gtk::make_managed<Gtk::Label>(value);
    // xalign places the text inside the label, while halign places the label inside its parent.
    label->set_xalign(0);
    label->set_halign(Gtk::Align::START);
    // A narrow detail column cuts the picture's texts short rather than
    // widening the window.
    label->set_ellipsize(Pango::EllipsizeMode::END);
    for (const char* name : classes) label->add_css_class(name);
    return label;
}

// Walks the tree depth first and hides every descendant, but not the widget passed in, which lets
// the outer box remain as the one visible image. Only children present at the time of the call are
// reached, so it has to run after the picture is complete.
void hideFromAssistiveTechnologies(GtkWidget* widget)
{
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        // The argument list is made of state and value pairs and must end with -1.
        gtk_accessible_update_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
        hideFromAssistiveTechnologies(child);
    }
}

Gtk::Widget* sidebarColumn()
{
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 13);
    column->add_css_class("sv-ill-sidebar");
    // This is a minimum width; -1 leaves the height to the content.
    column->set_size_request(244, -1);

    auto* folder = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    folder->set_margin_start(8);
    folder->set_margin_end(8);
    folder->set_margin_bottom(2);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("folder-symbolic");
    icon->set_pixel_size(12);
    icon->add_css_class("sv-secondary");
    folder->append(*icon);
    folder->append(*text("我的资料", {"sv-ill-11", "sv-secondary"}));
    column->append(*folder);

    auto* selected = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 7);
    selected->add_css_class("sv-ill-selected");
    selected->append(*text("Agent 设计工作流.md", {"sv-ill-12", "sv-ill-strong", "sv-accent-text"}));
    selected->append(*text("用参考与具体反馈，让 Agent\n参与界面设计。", {"sv-ill-11", "sv-secondary"}));
    column->append(*selected);

    auto* others = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    others->set_margin_start(11);
    others->set_margin_end(11);
    others->append(*text("产品调研笔记.md", {"sv-ill-12"}));
    others->append(*text("比较同类产品的定位与体验。", {"sv-ill-11", "sv-secondary"}));
    auto* idea = text("一个想法的记录.md", {"sv-ill-12", "sv-secondary"});
    idea->set_margin_top(5);
    others->append(*idea);
    column->append(*others);
    return column;
}

Gtk::Widget* documentColumn()
{
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    column->add_css_class("sv-ill-document");
    // Only this column expands, so spare card width goes to the document and the sidebar keeps its
    // natural width.
    column->set_hexpand(true);
    column->append(*text("把 Agent 变成设计搭档", {"sv-ill-17", "sv-ill-strong"}));
    auto* caption = text("中文概述", {"sv-ill-11", "sv-secondary"});
    caption->set_margin_top(4);
    column->append(*caption);
    column->append(*text("从参考收集到任务描述，整理一套\n让 Agent 参与界面设计的方法。", {"sv-ill-13", "sv-secondary"}));
    column->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    column->append(*text("先挑选参考，再开始创作", {"sv-ill-12", "sv-ill-strong"}));
    column->append(*text("记录你喜欢的布局、文字层级与留白。", {"sv-ill-11", "sv-secondary"}));
    return column;
}

Gtk::Widget* floatingSearch()
{
    auto* field = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    field->add_css_class("sv-ill-search");
    field->set_size_request(332, 42);
    // The field sits at the top end corner of the overlay. With the card starting 24 down and
    // inset by 20, a field 42 high covers the card's upper 18 and reaches 20 past its side.
    field->set_halign(Gtk::Align::END);
    field->set_valign(Gtk::Align::START);
    auto* glass = Gtk::make_managed<Gtk::Image>();
    glass->set_from_icon_name("system-search-symbolic");
    glass->add_css_class("sv-accent-text");
    field->append(*glass);
    auto* query = text("让 Agent 帮我做好设计", {"sv-ill-13"});
    // The expanding query text pushes the return sign to the far end of the field.
    query->set_hexpand(true);
    field->append(*query);
    field->append(*text("↵", {"sv-tertiary"}));
    return field;
}

}  // namespace

Gtk::Widget* makeWelcomeIllustration()
{
    // The accessible role is fixed when the widget is made.
    auto* picture = Glib::wrap(GTK_BOX(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL,
                                                    "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr)));
    // A widget wrapped from a C object is not managed by itself, unlike one from make_managed.
    // This call leaves its lifetime to the container that takes it.
    Gtk::manage(picture);
    picture->set_name("welcome-illustration");
    picture->set_size_request(-1, 260);
    picture->set_hexpand(true);

    // As wide as the column allows, up to 660.
    GtkWidget* clamp = adw_clamp_new();
    adw_clamp_set_maximum_size(ADW_CLAMP(clamp), 660);
    // A clamp slows the growth of its child from the tightening threshold on. With the threshold
    // equal to the maximum, the child uses the full width right up to 660.
    adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), 660);
    // The clamp is a plain C widget, so it is joined through gobj(). It starts with a floating
    // reference, which the box takes over.
    gtk_box_append(GTK_BOX(picture->gobj()), clamp);
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_size_request(-1, 260);
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    card->add_css_class("sv-ill-card");
    // Clips the square backgrounds of the two columns to the rounded corners of the card.
    card->set_overflow(Gtk::Overflow::HIDDEN);
    card->set_size_request(-1, 224);
    card->set_valign(Gtk::Align::START);
    card->set_margin_start(20);
    card->set_margin_end(20);
    // The margin of 24 and the height of 224 use 248 of the overlay's 260, which leaves 12 below
    // the card.
    card->set_margin_top(24);
    card->append(*sidebarColumn());
    card->append(*documentColumn());
    overlay->set_child(*card);
    // An overlay child is drawn above the main child and by default does not count towards the
    // overlay's size.
    overlay->add_overlay(*floatingSearch());
    adw_clamp_set_child(ADW_CLAMP(clamp), GTK_WIDGET(overlay->gobj()));

    // The label goes on the outer box because everything below it is hidden next. The temporary
    // string lives until the call has returned, so the pointer stays valid for it.
    gtk_accessible_update_property(GTK_ACCESSIBLE(picture->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   std::string(kWelcomeIllustrationLabel).c_str(), -1);
    hideFromAssistiveTechnologies(GTK_WIDGET(picture->gobj()));
    return picture;
}

}  // namespace sorvane::workspace::ui
