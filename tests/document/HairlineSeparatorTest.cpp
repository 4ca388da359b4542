// The hairline between two parts of a window, in the light and the dark
// appearance of the theme, as the screen shows it.
#include "document/HairlineSeparator.h"

#include "support/MainContextPump.h"
#include "support/TestEnvironment.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace sorvane::document {
namespace {

using Pixel = std::array<int, 3>;

// What the window shows now, saved as `name` under test-artifacts/ too.
struct Picture {
    int width = 0;
    int height = 0;
    // Cairo's format: premultiplied ARGB in native byte order; the window is
    // opaque, so the components are the colour.
    std::vector<std::uint32_t> argb;
    GdkTexture* texture = nullptr;
    Pixel at(int x, int y) const {
        const std::uint32_t p = argb[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
    }
};

// The window as drawn now; GTK draws nothing for a window whose layout is
// still due, so this waits for two frames and a picture that has content.
std::optional<Picture> render(Gtk::Window& window) {
    GdkTexture* texture = sorvane::test::drawWindow(GTK_WIDGET(window.gobj()));
    if (!texture) return std::nullopt;
    Picture result{gdk_texture_get_width(texture), gdk_texture_get_height(texture), {}, texture};
    result.argb.resize(std::size_t(result.width) * std::size_t(result.height));
    gdk_texture_download(texture, reinterpret_cast<guchar*>(result.argb.data()), std::size_t(result.width) * 4);
    return result;
}

std::optional<Picture> picture(Gtk::Window& window, const std::string& name) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    if (!clock) return std::nullopt;
    const gint64 start = gdk_frame_clock_get_frame_counter(clock);
    std::optional<Picture> result;
    sorvane::test::pumpUntil(
        nullptr,
        [&] {
            if (gdk_frame_clock_get_frame_counter(clock) < start + 2) {
                gtk_widget_queue_draw(GTK_WIDGET(window.gobj()));
                return false;
            }
            return (result = render(window)).has_value();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1));
    if (!result) return std::nullopt;
    const auto folder = sorvane::test::binaryDirectory() / "test-artifacts";
    std::filesystem::create_directories(folder);
    gdk_texture_save_to_png(result->texture, (folder / name).c_str());
    g_object_unref(result->texture);
    result->texture = nullptr;
    return result;
}

bool differs(const Pixel& a, const Pixel& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12;
}

TEST(HairlineSeparator, IsOnePixelInTheSeparatorColourOfEachAppearance) {
    auto settings = Gtk::Settings::get_default();
    ASSERT_TRUE(settings);
    settings->property_gtk_application_prefer_dark_theme() = false;

    Gtk::Window window;
    window.set_default_size(320, 120);
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    Gtk::Label above("Above the line");
    above.set_vexpand(true);
    Gtk::Label below("Below the line");
    below.set_vexpand(true);
    HairlineSeparator line;
    box.append(above);
    box.append(line);
    box.append(below);
    window.set_child(box);
    window.present();
    ASSERT_TRUE(sorvane::test::pumpUntil(nullptr, [&] { return line.get_height() > 0; }, std::chrono::seconds(10),
                                         std::chrono::milliseconds(1)));
    EXPECT_EQ(line.get_height(), 1);

    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), point;
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(line.gobj()), GTK_WIDGET(window.gobj()), &origin, &point));
    // The picture is of the window widget, in its own coordinates.
    const int x = int(point.x) + line.get_width() / 2;
    const int y = int(point.y);

    auto light = picture(window, "hairline-light.png");
    ASSERT_TRUE(light);
    // The same widget, not a new one, after the appearance switched.
    settings->property_gtk_application_prefer_dark_theme() = true;
    auto dark = picture(window, "hairline-dark.png");
    ASSERT_TRUE(dark);
    settings->property_gtk_application_prefer_dark_theme() = false;

    for (const Picture* shot : {&*light, &*dark}) {
        EXPECT_TRUE(differs(shot->at(x, y), shot->at(x, y - 3))) << "the line stands out from what lies above it";
        EXPECT_TRUE(differs(shot->at(x, y), shot->at(x, y + 3))) << "and from what lies below it";
        EXPECT_FALSE(differs(shot->at(x, y + 1), shot->at(x, y + 3))) << "one pixel across";
    }
    EXPECT_TRUE(differs(light->at(x, y), dark->at(x, y))) << "the dark appearance has its own separator colour";
    EXPECT_TRUE(differs(light->at(x, y - 3), dark->at(x, y - 3)));
}

}  // namespace
}  // namespace sorvane::document

int main(int argc, char** argv) {
    gtk_init();
    Gtk::init_gtkmm_internals();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
