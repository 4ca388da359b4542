// The sidebar outline on screen: rows for the headings, a click reporting the
// heading's current line, a kept mark that follows the window's choice.
#include "panels/gtk/SidebarOutlineView.h"

#include "support/MainContextPump.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/treeexpander.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <chrono>

namespace sorvane::panels {
namespace {

constexpr const char* document = "# Guide\n\nIntro.\n\n## Install\n\n### From source\n\n## Use\n\n# Reference\n";

struct Shown {
    Gtk::Window window;
    SidebarOutlineView* view = Gtk::make_managed<SidebarOutlineView>();
    Shown()
    {
        window.set_default_size(260, 320);
        window.set_child(*view);
        window.present();
    }
    ~Shown() { window.destroy(); }
    // The window mapped, laid out and drawn: the list has bound its rows.
    void settle() { sorvane::test::waitForTwoFrames(GTK_WIDGET(window.gobj())); }
};

TEST(SidebarOutlineView, ShowsAllHeadingsExpandedAndClicksReportTheCurrentLine)
{
    Shown shown;
    shown.view->update(document, "guide.md", std::string("file:///tmp/guide.md"));
    shown.settle();
    ASSERT_TRUE(shown.view->rowOf(2).has_value()) << "nested rows are expanded";
    std::vector<std::pair<std::int64_t, std::int64_t>> clicks;
    shown.view->onSelectHeading = [&](std::int64_t id, std::int64_t line) { clicks.emplace_back(id, line); };

    // A body line inserted before "Install": lines are patched, rows kept.
    const std::string edited = "# Guide\n\nIntro.\nMore.\n\n## Install\n\n### From source\n\n## Use\n\n# Reference\n";
    EXPECT_EQ(shown.view->update(edited, "guide.md", std::string("file:///tmp/guide.md")), OutlineRender::patched);
    shown.view->activateRow(*shown.view->rowOf(1));
    EXPECT_EQ(clicks, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 6}}));
    EXPECT_FALSE(shown.view->selectedHeading()) << "a click marks nothing until the window says so";

    shown.view->selectHeading(2);
    shown.settle();
    EXPECT_EQ(shown.view->selectedHeading(), 2);
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(shown.window.gobj()), "sidebar-outline.png"));

    // A renamed heading rebuilds: nothing marked.
    EXPECT_EQ(shown.view->update("# Guide\n## Setup\n", "guide.md", std::string("file:///tmp/guide.md")),
              OutlineRender::rebuilt);
    EXPECT_FALSE(shown.view->selectedHeading());
    shown.view->selectHeading(42);
    EXPECT_FALSE(shown.view->selectedHeading()) << "an unknown id clears the mark";
}

// The titles the view draws, top down.
std::vector<std::string> drawnTitles(Gtk::Widget& widget)
{
    std::vector<std::string> out;
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_mapped() && !label->has_css_class("heading"))
        out.push_back(label->get_text());
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        auto more = drawnTitles(*child);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

Gtk::TreeExpander* firstExpander(Gtk::Widget& widget)
{
    if (auto* expander = dynamic_cast<Gtk::TreeExpander*>(&widget)) {
        auto row = expander->get_list_row();
        if (row && row->is_expandable() && row->get_expanded()) return expander;
    }
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = firstExpander(*child)) return found;
    return nullptr;
}

TEST(SidebarOutlineView, ANewOutlineInKeptRowsShowsWhatFreshRowsShow)
{
    // Shapes that change in every way: headings gain and lose children,
    // lists grow and shrink, titles change in place.
    const std::vector<std::string> documents = {
        "# A\n## A1\n## A2\n### A2a\n# B\n",
        "# A\n## A1\n### A1a\n## A2\n# B\n## B1\n# C\n",
        "# Only\n",
        "# X\n## X1\n## X2\n## X3\n### X3a\n#### X3a1\n# Y\n",
        "# A\n## A1\n## A2\n### A2a\n# B\n",
        "",
        "# Z\n## Z1\n",
    };
    Shown kept;
    kept.view->update(documents[0], "doc.md", std::string("file:///tmp/doc.md"));
    kept.settle();
    for (std::size_t i = 1; i < documents.size(); ++i) {
        // A row the user closed opens again with the new outline.
        if (auto* expander = firstExpander(*kept.view)) {
            gtk_widget_activate_action(GTK_WIDGET(expander->gobj()), "listitem.toggle-expand", nullptr);
        }
        EXPECT_EQ(kept.view->update(documents[i], "doc.md", std::string("file:///tmp/doc.md")), OutlineRender::rebuilt);
        Shown fresh;
        fresh.view->update(documents[i], "doc.md", std::string("file:///tmp/doc.md"));
        kept.settle();
        fresh.settle();
        for (std::int64_t id = 0; id < 8; ++id) EXPECT_EQ(kept.view->rowOf(id), fresh.view->rowOf(id)) << i << ": " << id;
        EXPECT_EQ(drawnTitles(*kept.view), drawnTitles(*fresh.view)) << documents[i];
        EXPECT_FALSE(kept.view->selectedHeading());
        kept.view->selectHeading(1);
    }
}

TEST(SidebarOutlineView, NeverTakesFocus)
{
    Shown shown;
    shown.view->update(document, "guide.md", std::nullopt);
    shown.settle();
    EXPECT_FALSE(shown.view->get_focusable());
    Gtk::Widget* focus = shown.window.get_focus();
    EXPECT_FALSE(focus) << (focus ? G_OBJECT_TYPE_NAME(focus->gobj()) : "");
}

}  // namespace
}  // namespace sorvane::panels

// GTK and fontconfig keep allocations until the process ends; these tests
// check the views, not those libraries' memory.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

int main(int argc, char** argv)
{
    gtk_init();
    Gtk::init_gtkmm_internals();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
