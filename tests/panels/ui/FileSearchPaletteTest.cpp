// The quick-open palette over a window's content, as the screen shows it.
#include "panels/ui/FileSearchPalette.h"

#include "platform/concurrency/GLibMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "support/MainContextPump.h"
#include "support/TempDir.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>

namespace sorvane::panels {
namespace {

namespace fs = std::filesystem;
using sorvane::test::pumpUntil;

// The drag gesture that moves `widget`, or null.
GtkGesture* dragGestureOf(Gtk::Widget& widget)
{
    // The list is a new reference, released at the end, and so is each item taken from it. The
    // gesture returned is only borrowed: the widget keeps it alive, so it must not be used once
    // the palette is gone.
    GListModel* controllers = gtk_widget_observe_controllers(widget.gobj());
    GtkGesture* drag = nullptr;
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !drag; ++i) {
        auto* controller = static_cast<GtkEventController*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_DRAG(controller)) drag = GTK_GESTURE(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    return drag;
}

struct Opened {
    fs::path path;
    OpenTarget target;
};

// Shows a real window whose content lies under an overlay, with three files on disk to search.
// open() builds a model and a palette over it, type() waits for the ranking, and what the model
// reports is collected in opened and dismissals.
class FileSearchPaletteTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = fs::path(dir.path());
        for (const char* file : {"README.md", "docs/readme-guide.md", "notes/2024/june.md"}) {
            fs::create_directories((root / file).parent_path());
            std::ofstream(root / file) << "# x\n";
        }
        content.set_text("A document");
        overlay.set_child(content);
        window.set_child(overlay);
        window.set_default_size(900, 600);
        window.present();
        // The overlay has no width before its first layout, and the palette is placed from that
        // size. The window must be active for focus to move as it does for a user.
        ASSERT_TRUE(pumpUntil(nullptr, [&] { return overlay.get_width() > 0 && window.is_active(); }));
    }

    void open(const std::vector<fs::path>& recent = {})
    {
        // The old palette was built on the old model, so it has to go before the model is replaced
        // below.
        palette.reset();
        // A warm index hands its snapshot over on this thread.
        ProjectFileIndex::shared().snapshot(root).wait();
        model = std::make_unique<PaletteModel>(main, root, ProjectFileIndex::shared());
        model->onOpen = [this](const fs::path& path, OpenTarget target) { opened.push_back({path, target}); };
        // The model only reports the dismissal; closing the palette is done here. The count goes
        // up first, so a second report set off by the closing would be counted as well.
        model->onDismiss = [this] {
            ++dismissals;
            palette->close();
        };
        palette = std::make_unique<FileSearchPalette>(*model, *defaults);
        palette->present(overlay, recent);
    }

    // Sets the text and pumps until the model has ranked that very text. A failed ASSERT leaves
    // only this helper, so the test itself runs on.
    void type(const std::string& text)
    {
        palette->queryField().set_text(text);
        // The optional tells an empty query that was ranked from no ranking yet, which type("")
        // relies on.
        ASSERT_TRUE(pumpUntil(nullptr, [&] { return model->rankedQuery() == std::optional<std::string>(text); }));
    }

    sorvane::test::TempDir dir;
    fs::path root;
    concurrency::GLibMainLoop main;
    // Kept in memory and made anew for each test, so an offset stored by one test cannot place the
    // palette of another. Within a test it outlives the palette, which is how a second open()
    // finds the offset.
    std::shared_ptr<platform::UserDefaults> defaults = platform::makeInMemoryDefaults();
    Gtk::Window window;
    Gtk::Overlay overlay;
    Gtk::Label content;
    // Members are destroyed from last to first: the palette goes before the model it was built on,
    // and both go before the overlay, the window and the main loop.
    std::unique_ptr<PaletteModel> model;
    std::unique_ptr<FileSearchPalette> palette;
    std::vector<Opened> opened;
    int dismissals = 0;
};

TEST_F(FileSearchPaletteTest, ListsBoldMatchesAndOpensInANewTab)
{
    open();
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return model->hasSnapshot(); }));
    type("readme");
    // Two files match, README.md at row 1 and docs/readme-guide.md at row 2. Row 0 comes before
    // them, so three rows are needed before the next line may index.
    ASSERT_GE(model->rows().size(), 3u);
    EXPECT_EQ(model->rows()[1].entry->candidate().fileName, "README.md");
    // Let the list draw its rows, then keep the picture.
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(window.gobj()), "file-search-palette.png"));
    EXPECT_TRUE(palette->onKey(GDK_KEY_Down, Gdk::ModifierType{}));
    // The list shows the model's selection.
    auto selection = std::dynamic_pointer_cast<Gtk::SingleSelection>(palette->list().get_model());
    ASSERT_TRUE(selection);
    // GTK gives the position as an unsigned number and the model's is signed, hence the cast.
    EXPECT_EQ(static_cast<std::ptrdiff_t>(selection->get_selected()), model->selectedRow());
    EXPECT_EQ(model->selectedRow(), 2);
    EXPECT_TRUE(palette->onKey(GDK_KEY_Return, Gdk::ModifierType::CONTROL_MASK));
    // The file may be reported only after onKey has returned, so the test pumps for it.
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return !opened.empty(); }));
    EXPECT_EQ(opened[0].path, root / "docs/readme-guide.md");
    EXPECT_EQ(opened[0].target, OpenTarget::newTab);
    EXPECT_EQ(dismissals, 1);
    // Opening a file also dismisses the palette, and closing takes its widget out of the overlay.
    EXPECT_EQ(palette->widget().get_parent(), nullptr);
}

TEST_F(FileSearchPaletteTest, AltReturnOpensANewWindowAndCtrlAltIsNotHandled)
{
    open();
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return model->hasSnapshot(); }));
    type("june");
    // Tried first, while the palette is still open: had Ctrl win here, opened[0] would hold a new
    // tab.
    EXPECT_FALSE(palette->onKey(GDK_KEY_Return, Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK));
    EXPECT_TRUE(palette->onKey(GDK_KEY_Return, Gdk::ModifierType::ALT_MASK));
    ASSERT_TRUE(pumpUntil(nullptr, [&] { return !opened.empty(); }));
    EXPECT_EQ(opened[0].path, root / "notes/2024/june.md");
    EXPECT_EQ(opened[0].target, OpenTarget::newWindow);
}

// The list is as tall as its rows whether a new query gives more rows than the
// last one or fewer, and GTK is never asked for a minimum above the maximum.
TEST_F(FileSearchPaletteTest, TheListTakesTheHeightOfItsRowsAsTheyGrowAndShrink)
{
    int criticals = 0;
    // Counts GTK's warnings and criticals instead of printing them. A C callback cannot capture,
    // so the counter travels as the user data pointer.
    const guint handler = g_log_set_handler(
        "Gtk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) { ++*static_cast<int*>(count); }, &criticals);
    open({root / "README.md", root / "docs/readme-guide.md", root / "notes/2024/june.md"});
    auto* scroll = dynamic_cast<Gtk::ScrolledWindow*>(palette->list().get_parent());
    ASSERT_NE(scroll, nullptr);
    // The queries june and guide each match one file name, while e is in all three, and the empty
    // query has the three recent files to show. The list thus grows, shrinks and grows again.
    for (const char* query : {"june", "", "guide", "e"}) {
        SCOPED_TRACE(query);
        type(query);
        sorvane::test::drainMainContext();
        ASSERT_FALSE(model->rows().empty());
        // The scroller gets 12 less than the height the model gives for the whole results area.
        // With minimum and maximum equal it can take no other height.
        const int height = static_cast<int>(model->resultsHeight()) - 12;
        EXPECT_EQ(scroll->get_min_content_height(), height);
        EXPECT_EQ(scroll->get_max_content_height(), height);
    }
    // The handler points at a local counter, so it must be gone before the test returns.
    g_log_remove_handler("Gtk", handler);
    EXPECT_EQ(criticals, 0);
}

// A recent file whose folder and name are in another encoding than UTF-8:
// its row shows them repaired, as text the labels can take.
TEST_F(FileSearchPaletteTest, ARowOfANameThatIsNotUtf8ShowsItRepaired)
{
    // The byte e9 opens a three-byte sequence in UTF-8 and r cannot continue it, so the name is
    // invalid. The escape ends before r, which is no hexadecimal digit.
    const fs::path folder = root / "d\xe9r";
    fs::create_directories(folder);
    std::ofstream(folder / "caf\xe9.md") << "# x\n";
    open({folder / "caf\xe9.md"});
    // Only the plain letters before the broken byte are typed, so the query itself is valid text.
    type("caf");
    ASSERT_FALSE(model->rows().empty());
    // The list lays itself out and binds its rows on the frames that follow.
    sorvane::test::drainMainContext();
    sorvane::test::waitForTwoFrames(GTK_WIDGET(window.gobj()));
    std::vector<std::string> texts;
    // A std::function and not auto, because the lambda calls itself for the children.
    std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& widget) {
        if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
            texts.push_back(label->get_text());
            // Tooltips are collected too, since they must be valid UTF-8 just like the label
            // texts.
            texts.push_back(label->get_tooltip_text());
        }
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) collect(*child);
    };
    collect(palette->list());
    ASSERT_FALSE(texts.empty());
    bool shownName = false;
    for (const auto& text : texts) {
        EXPECT_TRUE(g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) << text;
        // The single broken byte becomes one replacement character, and the rest of the name stays
        // as it is.
        shownName = shownName || text == "caf\uFFFD.md";
    }
    EXPECT_TRUE(shownName);
}

TEST_F(FileSearchPaletteTest, EscapeThenFocusLossDismissesOnce)
{
    open();
    EXPECT_TRUE(palette->onKey(GDK_KEY_Escape, Gdk::ModifierType{}));
    // Escape has already dismissed the palette; moving the focus away is the second cause that
    // must not count again. Draining lets late focus handlers run before the number is read.
    window.set_focus(content);
    sorvane::test::drainMainContext();
    EXPECT_EQ(dismissals, 1);
}

TEST_F(FileSearchPaletteTest, StoredOffsetPlacesThePalette)
{
    // The array holds the distance from the left and then from the top.
    defaults->set("FileSearchPanel.parentOffset", nlohmann::json::array({40, 30}));
    open();
    EXPECT_EQ(palette->widget().get_margin_start(), 40);
    EXPECT_EQ(palette->widget().get_margin_top(), 30);
    model->dismiss();

    // Strings are not taken as numbers, so the palette falls back to its default place.
    defaults->set("FileSearchPanel.parentOffset", nlohmann::json::array({"40", "30"}));
    open();
    // Centred, a quarter down.
    EXPECT_EQ(palette->widget().get_margin_start(), (overlay.get_width() - 480) / 2);
    // In an overlay of 900 by 600 the default place is 210 from the start, (900 - 480) / 2, and
    // 156 from the top.
    EXPECT_EQ(palette->widget().get_margin_top(), static_cast<int>(std::lround(0.26 * overlay.get_height())));
    model->dismiss();
}

TEST_F(FileSearchPaletteTest, DraggedOffsetIsStoredAndReused)
{
    open();
    const int x = palette->widget().get_margin_start();
    const int y = palette->widget().get_margin_top();
    GtkGesture* drag = dragGestureOf(palette->widget());
    ASSERT_NE(drag, nullptr);
    g_signal_emit_by_name(drag, "drag-begin", 5.0, 5.0);
    // The gesture's signals are sent by hand. Update and end both carry the whole distance from
    // the start point, not a step, so sending -100 twice moves the palette by 100 and not by 200.
    g_signal_emit_by_name(drag, "drag-update", -100.0, 20.0);
    g_signal_emit_by_name(drag, "drag-end", -100.0, 20.0);
    EXPECT_EQ(palette->widget().get_margin_start(), x - 100);
    EXPECT_EQ(palette->widget().get_margin_top(), y + 20);
    EXPECT_EQ(defaults->object("FileSearchPanel.parentOffset"), nlohmann::json::array({x - 100.0, y + 20.0}));
    model->dismiss();

    // A new palette with the same defaults, so the place can only come from what the drag stored.
    open();
    EXPECT_EQ(palette->widget().get_margin_start(), x - 100);
    EXPECT_EQ(palette->widget().get_margin_top(), y + 20);
    model->dismiss();
}

// A right-to-left window mirrors the start margin; the palette still stands
// where its frame says, which is where clicks count as inside and where a drag
// to the right moves it.
TEST_F(FileSearchPaletteTest, ThePaletteStandsAtItsFrameInEitherDirection)
{
    for (const auto direction : {Gtk::TextDirection::LTR, Gtk::TextDirection::RTL}) {
        SCOPED_TRACE(direction == Gtk::TextDirection::RTL ? "right to left" : "left to right");
        // Set before open(), so that the palette is built in this direction.
        Gtk::Widget::set_default_direction(direction);
        // Stored anew in each round, because the drag of the round before has moved the offset.
        defaults->set("FileSearchPanel.parentOffset", nlohmann::json::array({40, 30}));
        open();
        // Measures where the palette was really laid out, as the start margin counts from the
        // right in a right-to-left window. Without bounds it gives -1, which matches no expected
        // place, so the pumping goes on.
        const auto left = [&] {
            graphene_rect_t bounds;
            return gtk_widget_compute_bounds(palette->widget().gobj(), GTK_WIDGET(overlay.gobj()), &bounds)
                       ? static_cast<int>(std::lround(bounds.origin.x))
                       : -1;
        };
        EXPECT_TRUE(pumpUntil(nullptr, [&] { return left() == 40; })) << left();
        GtkGesture* drag = dragGestureOf(palette->widget());
        ASSERT_NE(drag, nullptr);
        g_signal_emit_by_name(drag, "drag-begin", 5.0, 5.0);
        g_signal_emit_by_name(drag, "drag-update", 100.0, 0.0);
        g_signal_emit_by_name(drag, "drag-end", 100.0, 0.0);
        // From 40, a drag of 100 to the right ends at 140 in both directions; a mirrored drag
        // would move the palette to the left.
        EXPECT_TRUE(pumpUntil(nullptr, [&] { return left() == 140; })) << left();
        model->dismiss();
    }
    // The default direction holds for the whole process, so it is put back for the tests that
    // follow.
    Gtk::Widget::set_default_direction(Gtk::TextDirection::LTR);
}

}  // namespace
}  // namespace sorvane::panels

// An own main, because the fixture has widgets as members, which are built before SetUp runs. GTK
// and the gtkmm wrappers must be ready by then, and there is no Gtk::Application here to start
// them.
int main(int argc, char** argv)
{
    gtk_init();
    Gtk::init_gtkmm_internals();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
