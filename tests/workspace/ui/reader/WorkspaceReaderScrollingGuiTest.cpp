#include "workspace/ui/reader/WorkspaceReaderScrolling.h"

#include "workspace/ui/reader/WorkspaceNativeReader.h"

#include "PreviewTestSupport.h"

#include "preview/webview/MarkdownPageRenderer.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <string>

namespace sorvane::workspace::ui {
namespace {

// Synthetic wheel clicks through the X server: 4 up, 5 down, 6 left, 7 right.
bool wheel(int button, int count)
{
    const std::string command = "xdotool search --sync --name '^reader-scrolling$' mousemove --window %1 350 350 "
                                "click --repeat " + std::to_string(count) + " --delay 4 " + std::to_string(button);
    return std::system(command.c_str()) == 0;
}

// A column with a 200-point header, the reader as tall as the viewport and
// 300 points of panels below it, over a note of some 60,000 pixels that
// starts with a wide table.
class ReaderScrollingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        preview::test::initialiseGtk();
        Gtk::init_gtkmm_internals();
    }
    void SetUp() override
    {
        preview::MarkdownWebView::Dependencies dependencies;
        dependencies.renderer = preview::markdownPageRenderer();
        dependencies.mainLoop = &preview::test::sharedMainLoop();
        dependencies.standardDefaults = platform::makeInMemoryDefaults();
        dependencies.themeDefaults = dependencies.standardDefaults;
        dependencies.warmUp = false;
        reader = WorkspaceNativeReader::create(std::move(dependencies), false);
        window = std::make_unique<Gtk::Window>();
        window->set_title("reader-scrolling");
        window->set_default_size(700, 500);
        header.set_size_request(-1, 200);
        panels.set_size_request(-1, 300);
        gtk_widget_set_size_request(reader->widget(), -1, 500);
        box.append(header);
        box.append(*Glib::wrap(reader->widget()));
        box.append(panels);
        column.set_child(box);
        column.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        window->set_child(column);
        window->present();
        scrolling = std::make_unique<WorkspaceReaderScrolling>(column, reader->view(), reader->scrolling());
        scrolling->onUserScroll = [this] { ++userScrolls; };

        std::string table = "|";
        std::string rule = "|";
        for (int cell = 0; cell < 80; ++cell) {
            table += " column number " + std::to_string(cell) + " |";
            rule += "---|";
        }
        std::string markdown = "# Long note\n\n" + table + "\n" + rule + "\n" + table + "\n\n";
        for (int line = 0; line < 1800; ++line) markdown += "Paragraph " + std::to_string(line) + " of the long note.\n\n";
        int replaced = 0;
        reader->view().contentDidReplace = [&replaced] { ++replaced; };
        reader->update({.markdown = markdown, .assetBaseURL = std::nullopt, .workspace = nullptr, .documentID = "",
                        .onHeightChange = {}});
        ASSERT_TRUE(preview::test::waitUntil([&] { return replaced > 0; }, 30000));
        ASSERT_TRUE(preview::test::waitUntil([&] { return pageMaximum() > 50000; }, 30000));
        reader->view().contentDidReplace = nullptr;
    }
    void TearDown() override
    {
        scrolling.reset();
        reader->dismantle();
        window.reset();
        reader.reset();
    }
    double columnOffset() { return column.get_vadjustment()->get_value(); }
    double pageOffset() { return reader->scrolling().currentScrollMetrics().offset; }
    double pageMaximum()
    {
        const auto metrics = reader->scrolling().currentScrollMetrics();
        return metrics.documentHeight - metrics.visibleHeight;
    }

    std::shared_ptr<WorkspaceNativeReader> reader;
    std::unique_ptr<Gtk::Window> window;
    Gtk::ScrolledWindow column;
    Gtk::Box box{Gtk::Orientation::VERTICAL};
    Gtk::Label header{"header"};
    Gtk::Label panels{"关联资料"};
    std::unique_ptr<WorkspaceReaderScrolling> scrolling;
    int userScrolls = 0;
};

TEST_F(ReaderScrollingTest, TheWheelMovesTheColumnThePageToItsEndThenThePanels)
{
    ASSERT_TRUE(wheel(5, 2));
    ASSERT_TRUE(preview::test::waitUntil([&] { return columnOffset() > 0; }));
    EXPECT_EQ(pageOffset(), 0) << "the column moves first";
    EXPECT_GT(userScrolls, 0);

    ASSERT_TRUE(wheel(5, 6));
    ASSERT_TRUE(preview::test::waitUntil([&] { return pageOffset() > 0; }));
    EXPECT_NEAR(columnOffset(), 200, 0.01) << "the column stops where the web view's top meets the viewport's";

    // Down the page in bursts, each waited for, to its end.
    for (int burst = 0; burst < 200 && pageOffset() < pageMaximum() - 1; ++burst) {
        const double before = pageOffset();
        ASSERT_TRUE(wheel(5, 60));
        preview::test::waitUntil([&] { return pageOffset() > before || pageOffset() >= pageMaximum() - 1; });
        // The page reports its scrolling a frame or more after it was asked:
        // a column moved on past the web view's top means the page was asked
        // to its end, which its reports must then come to show.
        if (columnOffset() > 200.01) {
            ASSERT_TRUE(preview::test::waitUntil([&] { return pageOffset() >= pageMaximum() - 1; }))
                << "the column moves on only once the page is at its end";
        } else {
            ASSERT_NEAR(columnOffset(), 200, 0.01);
        }
    }
    ASSERT_GE(pageOffset(), pageMaximum() - 1);

    ASSERT_TRUE(wheel(5, 12));
    ASSERT_TRUE(preview::test::waitUntil([&] { return columnOffset() >= 500; }));
    // A picture once the page has drawn its end (its frames lag the quick
    // scroll) and GTK has laid the window out after the scroll.
    preview::test::callAsync(reader->view().webView(),
                             "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;");
    EXPECT_TRUE(preview::test::waitUntil(
        [&] { return sorvane::test::saveWindowPicture(GTK_WIDGET(window->gobj()), "reader-scrolling-end.png"); }));

    ASSERT_TRUE(wheel(4, 3));
    ASSERT_TRUE(preview::test::waitUntil([&] { return columnOffset() < 500; }));
    EXPECT_GE(pageOffset(), pageMaximum() - 1) << "up, the column comes back to the web view's top first";

    // A restored place inside the page brings the page into view.
    column.get_vadjustment()->set_value(0);
    scrolling->showPageTop();
    EXPECT_NEAR(columnOffset(), 200, 0.01);
}

TEST_F(ReaderScrollingTest, ASidewaysWheelScrollsAWideTable)
{
    ASSERT_TRUE(wheel(7, 8));
    const std::string sideways = "return window.scrollX + (document.querySelector('table')?.scrollLeft ?? 0);";
    ASSERT_TRUE(preview::test::waitUntil(
        [&] { return preview::test::callAsync(reader->view().webView(), sideways).get<double>() > 0; }));
    EXPECT_EQ(columnOffset(), 0);
    EXPECT_EQ(pageOffset(), 0);
}

}  // namespace
}  // namespace sorvane::workspace::ui
