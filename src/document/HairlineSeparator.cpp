#include "document/HairlineSeparator.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace sorvane::document {

namespace {

// The theme draws a separator's line as its background; this keeps that and
// only pins the thickness, which some themes make wider.
const Glib::RefPtr<Gtk::CssProvider>& hairlineStyle() {
    static const Glib::RefPtr<Gtk::CssProvider> style = [] {
        auto provider = Gtk::CssProvider::create();
        provider->load_from_data("separator.hairline.horizontal { min-height: 1px; margin: 0; }\n"
                                 "separator.hairline.vertical { min-width: 1px; margin: 0; }\n");
        return provider;
    }();
    return style;
}

}  // namespace

HairlineSeparator::HairlineSeparator(Gtk::Orientation orientation) : Gtk::Separator(orientation) {
    add_css_class("hairline");
    get_style_context()->add_provider(hairlineStyle(), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace sorvane::document
