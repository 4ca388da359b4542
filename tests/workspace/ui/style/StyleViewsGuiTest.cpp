/*
 * Puts the style views together on one page in a real window and checks their geometry after
 * layout, then how links are built and pressed. SetUp() fills the group, shows the window and
 * waits for two frames, because widgets have no size before that. The views are members of the
 * fixture, so the tests compare them directly. Both links share one press counter.
 */
#include "workspace/ui/style/WorkspaceDemoNote.h"
#include "workspace/ui/style/WorkspaceGroup.h"
#include "workspace/ui/style/WorkspaceLink.h"
#include "workspace/ui/style/WorkspacePaneTitle.h"
#include "workspace/ui/style/WorkspaceSettingRow.h"
#include "workspace/ui/style/WorkspaceStyle.h"

#include "support/MainContextPump.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

namespace sorvane::workspace::ui {
namespace {

// A settings-like page of every style view, in a window.
class StyleViewsTest : public ::testing::Test {
protected:
    // The window is made without a Gtk::Application, so GTK and gtkmm's type registration are
    // started here, before a fixture constructs its widgets.
    static void SetUpTestSuite()
    {
        gtk_init();
        Gtk::init_gtkmm_internals();
    }
    void SetUp() override
    {
        window.set_default_size(640, 520);
        page.set_margin_start(30);
        page.set_margin_end(30);
        page.set_margin_top(30);
        page.append(title);
        group.add(shortRow);
        shortRow.add(*Gtk::make_managed<Gtk::Switch>());
        group.add(longLabelRow);
        longLabelRow.add(*Gtk::make_managed<Gtk::Label>("内容"));
        group.add(tallRow);
        // Four lines make the content taller than a row's least height of 56, so the test can see
        // the row grow.
        auto* tall = Gtk::make_managed<Gtk::Label>("第一行\n第二行\n第三行\n第四行");
        tallRow.add(*tall);
        page.append(group);
        page.append(plainLink);
        page.append(symbolLink);
        page.append(note);
        window.set_child(page);
        window.present();
        // Mapped, laid out and drawn: every view has its size.
        sorvane::test::waitForTwoFrames(GTK_WIDGET(window.gobj()));
    }
    void TearDown() override { window.destroy(); }

    // Destruction runs backwards through the members, so the page and its views go before the
    // window that shows them.
    Gtk::Window window;
    Gtk::Box page{Gtk::Orientation::VERTICAL, 16};
    WorkspacePaneTitle title{"文档概述", "为每份文档生成一句话概述，保存在本机。"};
    WorkspaceGroup group;
    // The number is the width of the label column, and the last argument marks the group's final
    // row, which gets no divider.
    WorkspaceSettingRow shortRow{"启用概述", 110, false};
    WorkspaceSettingRow longLabelRow{"一个很长很长的设置标题会在标签宽度之内换行", 110, false};
    WorkspaceSettingRow tallRow{"多行内容", 110, true};
    int pressed = 0;
    WorkspaceLink plainLink{"重新生成", std::nullopt, [this] { ++pressed; }};
    WorkspaceLink symbolLink{"使用指南", std::string("questionmark.circle"), [this] { ++pressed; }};
    WorkspaceDemoNote note{"示例数据仅用于界面预览，不会上传到任何地方；打开文件夹后即可使用你自己的资料。"};
};

TEST_F(StyleViewsTest, RowsKeepTheirLabelWidthHeightAndDividers)
{
    EXPECT_EQ(tallRow.divider(), nullptr) << "the last row ends without a divider";
    ASSERT_NE(shortRow.divider(), nullptr);
    EXPECT_EQ(shortRow.divider()->get_width(), shortRow.get_width()) << "the divider runs the row's full width";
    EXPECT_GE(shortRow.get_height(), 56) << "a short row still takes 56";
    EXPECT_GT(tallRow.get_height(), 56) << "taller content grows the row";
    EXPECT_EQ(longLabelRow.label().get_width(), 110) << "a long label wraps inside its width";
    // The rows are equally wide, so equal content widths mean that the long label took no room
    // from its content and wrapped into more height instead.
    EXPECT_EQ(longLabelRow.content().get_allocated_width(), shortRow.content().get_allocated_width())
        << "the content column does not move";
    EXPECT_GT(longLabelRow.label().get_height(), shortRow.label().get_height());
}

TEST_F(StyleViewsTest, LinksShowTheirSymbolOnlyWhenGivenAndPressAnywhere)
{
    EXPECT_EQ(plainLink.symbolImage(), nullptr);
    ASSERT_NE(symbolLink.symbolImage(), nullptr);
    // The title starts at the link's own start when there is no symbol.
    graphene_point_t origin{0, 0}, at;
    ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(plainLink.titleLabel().gobj()), GTK_WIDGET(plainLink.gobj()),
                                         &origin, &at));
    // The label's origin is translated into the link's coordinates; up to one pixel is allowed for
    // rounding.
    EXPECT_LE(at.x, 1.0f);
    // The gap between symbol and title belongs to the button.
    const auto* symbol = symbolLink.symbolImage();
    // Three pixels past the symbol's width lies between the symbol and the title, where no child
    // of the link draws anything.
    const double gapX = symbol->get_width() + 3;
    auto* picked = symbolLink.pick(gapX, symbolLink.get_height() / 2.0);
    ASSERT_NE(picked, nullptr);
    // pick() returns the deepest widget at a point, which may be a box inside the link, so a
    // descendant counts as a hit as well.
    EXPECT_TRUE(picked == &symbolLink || picked->is_ancestor(symbolLink)) << "the gap is part of the link";
    g_signal_emit_by_name(symbolLink.gobj(), "clicked");
    // Exactly one: the signal ran the symbol link's handler once, and nothing before it had
    // pressed either link.
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(window.gobj()), "workspace-style-views.png"));
}

}  // namespace
}  // namespace sorvane::workspace::ui
