// The find bar on screen: its first state, counts, mode pair and buttons.
#include "panels/gtk/FindBar.h"

#include "support/MainContextPump.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <chrono>
#include <vector>

namespace sorvane::panels {
namespace {

using namespace std::chrono_literals;

// As a click does: the button's "clicked", toggling a toggle button first.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
using preview::interaction::SearchMode;

// The window takes over the managed bar when it becomes its child, so `bar` is valid only while
// the window lives. The constructor waits for two frames so that a test starts with a bar that has
// been laid out; its height could not be checked before that.
struct ShownBar {
    Gtk::Window window;
    FindBar* bar = Gtk::make_managed<FindBar>();
    ShownBar() {
        window.set_default_size(600, FindBar::kHeight);
        window.set_child(*bar);
        window.present();
        sorvane::test::waitForTwoFrames(GTK_WIDGET(window.gobj()));
    }
    // GTK keeps its own reference to a toplevel window, so it has to be destroyed explicitly or it
    // would outlive the test.
    ~ShownBar() { window.destroy(); }
};

TEST(FindBar, NewBarHasContainsOnAnEmptyCountAndBothArrowsEnabled) {
    ShownBar shown;
    auto& bar = *shown.bar;
    EXPECT_TRUE(bar.containsButton().get_active());
    EXPECT_FALSE(bar.beginsWithButton().get_active());
    EXPECT_EQ(bar.countLabel().get_text().raw(), "");
    EXPECT_TRUE(bar.previousButton().get_sensitive());
    EXPECT_TRUE(bar.nextButton().get_sensitive());
    // A lower bound only: the bar may get more than kHeight, but must not be squeezed below it.
    EXPECT_GE(bar.get_height(), FindBar::kHeight);
}

TEST(FindBar, CountTextAndArrowsFollowTheResult) {
    ShownBar shown;
    auto& bar = *shown.bar;
    struct Step {
        int total, current;
        const char* text;
        bool enabled;
    };
    // Zero matches comes twice: first on a new bar, whose arrows start enabled, then after a real
    // result. The last step shows that the arrows come back on. The total is the first argument
    // but is printed last, so (12, 3) reads "3 of 12".
    for (const Step& step : {Step{0, 0, "Not found", false}, Step{12, 3, "3 of 12", true}, Step{0, 0, "Not found", false},
                             Step{1, 1, "1 of 1", true}}) {
        bar.updateCount(step.total, step.current);
        EXPECT_EQ(bar.countLabel().get_text().raw(), step.text);
        EXPECT_EQ(bar.previousButton().get_sensitive(), step.enabled) << step.text;
        EXPECT_EQ(bar.nextButton().get_sensitive(), step.enabled) << step.text;
    }
    // The loop ends on "1 of 1"; this puts a longer count in the picture.
    bar.updateCount(12, 3);
    EXPECT_TRUE(sorvane::test::saveScreenshot(GTK_WIDGET(shown.window.gobj()), "find-bar.png"));
}

// A click on the mode that is already on is the hard case: a lone toggle button would switch
// itself off, leaving no mode selected.
TEST(FindBar, ExactlyOneModeIsOnAfterEveryClickAndEachClickIsReported) {
    ShownBar shown;
    auto& bar = *shown.bar;
    std::vector<SearchMode> reported;
    bar.onModeChanged = [&](SearchMode mode) { reported.push_back(mode); };
    // The bar starts on contains, so the clicks are a switch, a repeat, a switch, a repeat and a
    // switch. All five must be reported, the repeats included.
    const std::vector<SearchMode> clicks{SearchMode::beginsWith, SearchMode::beginsWith, SearchMode::contains,
                                         SearchMode::contains, SearchMode::beginsWith};
    for (auto mode : clicks) {
        auto& clicked = mode == SearchMode::contains ? bar.containsButton() : bar.beginsWithButton();
        auto& other = mode == SearchMode::contains ? bar.beginsWithButton() : bar.containsButton();
        click(clicked);
        EXPECT_TRUE(clicked.get_active());
        EXPECT_FALSE(other.get_active());
        // The selected mode keeps its frame; the other shows one only under the pointer.
        EXPECT_FALSE(clicked.has_css_class("flat"));
        EXPECT_TRUE(other.has_css_class("flat"));
    }
    EXPECT_EQ(reported, clicks);
}

TEST(FindBar, ButtonsCallTheirCallbacksAndNothingWithoutThem) {
    ShownBar shown;
    auto& bar = *shown.bar;
    // The first round runs before any callback is set, so these clicks must simply do nothing.
    click(bar.previousButton());
    click(bar.nextButton());
    click(bar.doneButton());
    std::vector<std::string> calls;
    bar.onPrevious = [&] { calls.push_back("previous"); };
    bar.onNext = [&] { calls.push_back("next"); };
    bar.onDone = [&] { calls.push_back("done"); };
    click(bar.previousButton());
    click(bar.nextButton());
    click(bar.doneButton());
    // Exactly three entries, in click order: the earlier round left nothing behind to be delivered
    // late.
    EXPECT_EQ(calls, (std::vector<std::string>{"previous", "next", "done"}));
}

}  // namespace
}  // namespace sorvane::panels
