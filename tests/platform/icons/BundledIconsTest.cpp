// The bundled icon folder joins a display's icon theme once, however many
// windows ask for it: every added search path makes GTK load every icon again.
#include "platform/icons/BundledIcons.h"

#include "platform/paths/ResourcePaths.h"

#include <gtest/gtest.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/init.h>

#include <algorithm>

namespace sorvane::platform {
namespace {

TEST(BundledIcons, TheFolderJoinsTheThemeOnceForManyWindows)
{
    Gtk::init_gtkmm_internals();
    gtk_init();
    const auto display = Gdk::Display::get_default();
    ASSERT_TRUE(display);
    const auto theme = Gtk::IconTheme::get_for_display(display);
    const std::string folder = resourcePath("icons").string();
    const auto before = theme->get_search_path();
    for (int window = 0; window < 3; ++window) addBundledIcons(display);
    const auto after = theme->get_search_path();
    EXPECT_EQ(std::count(after.begin(), after.end(), folder), 1);
    EXPECT_EQ(after.size(), before.size() + 1);
    addBundledIcons({});  // no display: nothing happens
    EXPECT_EQ(theme->get_search_path().size(), after.size());
}

}  // namespace
}  // namespace sorvane::platform
