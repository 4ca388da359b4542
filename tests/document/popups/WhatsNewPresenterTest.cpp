// What's New over real document windows: the launch check on a clock the
// test moves, the panel and its keys through the X server.
#include "../DocumentWindowFixture.h"
#include "../RealKeyboard.h"

#include "app/core/ApplicationInfo.h"
#include "document/DocumentWindowController.h"
#include "document/popups/MonitorWorkArea.h"
#include "document/popups/WhatsNewPresenter.h"
#include "document/popups/core/WhatsNewDecision.h"
#include "platform/windowlevel/WindowLevel.h"
#include "support/WindowPicture.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <fstream>

namespace sorvane::document::popups {
namespace {

using namespace std::chrono_literals;

// The presenter runs on a clock that moves only when a test advances it, while windows and keys
// need real time and are waited for with waitUntil. Settings stay in memory, and addresses to open
// are recorded.
class WhatsNewPresenterTest : public document::test::DocumentWindowFixture {
protected:
    // The presenter gets the address of checkClock and a callback holding this, so it must not
    // outlive the fixture. The tests keep it in a local variable for that reason.
    std::unique_ptr<WhatsNewPresenter> makePresenter(std::int64_t build) {
        WhatsNewPresenter::Dependencies dependencies;
        dependencies.clock = &checkClock;
        dependencies.defaults = settings;
        dependencies.currentBuild = build;
        dependencies.openURI = [this](const std::string& uri, Gtk::Window*) { opened.push_back(uri); };
        return std::make_unique<WhatsNewPresenter>(std::move(dependencies));
    }
    std::shared_ptr<DocumentWindowController> shownWindow(const std::string& name) {
        const auto file = dir.path() / name;
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before the window opens the file.
        std::ofstream(file) << "# " << name << "\n\nText.\n";
        auto window = makeWindow(file);
        window->present();
        // Being mapped takes a round through the X server. Returning earlier would let a test ask
        // about a window that is not yet on screen.
        EXPECT_TRUE(waitUntil([&] { return window->window().get_mapped(); }));
        return window;
    }
    // A real key goes to the focused window, so the panel must be active before it is pressed. The
    // result is false both when the panel never becomes active and when the key leaves it open.
    bool closedByKey(WhatsNewPresenter& presenter, unsigned long key, std::initializer_list<unsigned long> modifiers) {
        if (!waitUntil([&] { return presenter.window() && presenter.window()->is_active(); })) return false;
        document::test::pressKey(key, modifiers);
        return waitUntil([&] { return presenter.window() == nullptr; });
    }

    concurrency::ManualClock checkClock;
    std::shared_ptr<platform::UserDefaults> settings = platform::makeInMemoryDefaults();
    // Read by the sheet callback at the time of each check, so changing it takes effect without
    // setting the callback again.
    bool hasSheet = false;
    std::vector<std::string> opened;
};

TEST_F(WhatsNewPresenterTest, AnUpgradeShowsThePanelOnceAMomentAfterTheFirstWindow) {
    // A stored build of 70 under a running build of 80 is what makes this launch an upgrade.
    settings->set(kWhatsNewLastBuildKey, 70);
    auto presenter = makePresenter(80);
    auto first = shownWindow("first.md");

    presenter->documentWindowDidShow(first->window());
    EXPECT_TRUE(presenter->isWhatsNewPresentationScheduled());
    // The two steps pin the delay from both sides: nothing at 799 ms, the panel at 800 ms.
    checkClock.advance(799ms);
    EXPECT_EQ(presenter->window(), nullptr);
    checkClock.advance(1ms);
    ASSERT_NE(presenter->window(), nullptr);
    EXPECT_EQ(presenter->window()->get_transient_for(), &first->window());
    // The stored build has caught up with the running one, so it no longer marks an upgrade.
    EXPECT_EQ(settings->integerValue(kWhatsNewLastBuildKey), 80);
    EXPECT_TRUE(presenter->hasCheckedWhatsNew());
    // Centred on the window it came for.
    const auto centredOnFirst = [&] {
        // Frames may be missing or still unsized just after showing, which is why they are checked
        // and polled. Two pixels of slack absorb the rounding of half widths and heights.
        const auto panel = windowFrame(*presenter->window());
        const auto parent = windowFrame(first->window());
        return panel && parent && panel->width > 1 && std::abs(panel->midX() - parent->midX()) <= 2 &&
               std::abs(panel->midY() - parent->midY()) <= 2;
    };
    EXPECT_TRUE(waitUntil(centredOnFirst));

    // A second window in the same launch checks nothing.
    ASSERT_TRUE(closedByKey(*presenter, XK_Escape, {}));
    auto second = shownWindow("second.md");
    presenter->documentWindowDidShow(second->window());
    EXPECT_FALSE(presenter->isWhatsNewPresentationScheduled());
    // Looks at the clock as well as the flag, so a timer left behind without the flag would also
    // be noticed.
    EXPECT_EQ(checkClock.pendingTimers(), 0u);
}

TEST_F(WhatsNewPresenterTest, TheCheckWaitsWhileEveryDocumentWindowHasASheet) {
    settings->set(kWhatsNewLastBuildKey, 70);
    auto presenter = makePresenter(80);
    auto window = shownWindow("sheet.md");
    // Compares addresses, so the answer is yes only for this test's window. The lambda refers to
    // locals, and no check is run after they are gone.
    presenter->setHasSheet([&](Gtk::Window& asked) { return hasSheet && &asked == &window->window(); });
    hasSheet = true;

    presenter->documentWindowDidShow(window->window());
    // Each round lets the timer fire once, finds the sheet and must set a fresh timer of the full
    // delay. With 800 ms the rounds end at 800, 1600 and 2400 ms, and the last deadline is 3200
    // ms. Repeating it shows that the check does not give up after one retry.
    for (int attempt = 0; attempt < 3; ++attempt) {
        checkClock.advance(WhatsNewPresenter::kPresentationDelay);
        EXPECT_EQ(presenter->window(), nullptr);
        EXPECT_TRUE(presenter->isWhatsNewPresentationScheduled());
        EXPECT_EQ(checkClock.nextDeadline(), checkClock.now() + WhatsNewPresenter::kPresentationDelay);
    }
    // Waiting must not record the new build, or the upgrade would be lost before its panel was
    // seen.
    EXPECT_EQ(settings->integerValue(kWhatsNewLastBuildKey), 70);
    hasSheet = false;
    checkClock.advance(WhatsNewPresenter::kPresentationDelay);
    EXPECT_NE(presenter->window(), nullptr);
}

TEST_F(WhatsNewPresenterTest, WithoutAVisibleDocumentWindowTheCheckWaitsForTheNext) {
    settings->set(kWhatsNewLastBuildKey, 70);
    auto presenter = makePresenter(80);
    auto window = shownWindow("hidden.md");
    presenter->documentWindowDidShow(window->window());
    // Hidden after scheduling but before the timer fires, so the check itself has to notice that
    // no window is visible.
    window->window().set_visible(false);
    checkClock.advance(WhatsNewPresenter::kPresentationDelay);
    EXPECT_FALSE(presenter->hasCheckedWhatsNew());
    // Unlike with a sheet, no new timer is set. The check stays undone and the old build stays
    // stored, which leaves both ready for a later window.
    EXPECT_FALSE(presenter->isWhatsNewPresentationScheduled());
    EXPECT_EQ(settings->integerValue(kWhatsNewLastBuildKey), 70);
}

TEST_F(WhatsNewPresenterTest, ARequestWhileOpenBringsTheSamePanelForward) {
    settings->set(kWhatsNewLastBuildKey, 70);
    auto presenter = makePresenter(80);
    auto window = shownWindow("open.md");
    // Opened by request and without a parent, before the launch check is scheduled, so that the
    // check meets a panel already on screen.
    presenter->showWhatsNewWindow(nullptr);
    auto* panel = presenter->window();
    ASSERT_NE(panel, nullptr);
    presenter->documentWindowDidShow(window->window());
    checkClock.advance(WhatsNewPresenter::kPresentationDelay);
    EXPECT_EQ(presenter->window(), panel);
    // The check came from a document window, yet the open panel keeps having no parent.
    EXPECT_EQ(presenter->window()->get_transient_for(), nullptr);

    // Ctrl+period closes it too; the next request builds a new panel.
    ASSERT_TRUE(closedByKey(*presenter, XK_period, {XK_Control_L}));
    presenter->showWhatsNewWindow(&window->window());
    EXPECT_NE(presenter->window(), nullptr);
}

TEST_F(WhatsNewPresenterTest, ThePanelKeepsAboveLikeItsWindowAndOpensTheReleaseNotes) {
    auto presenter = makePresenter(80);
    auto window = shownWindow("floating.md");
    // The level is set before the panel opens, as the panel is expected to take it over from the
    // window it is shown for.
    platform::setWindowLevel(window->window(), platform::WindowLevel::floating);

    // Without a project address there is nothing to open.
    presenter->showWhatsNewWindow(&window->window());
    ASSERT_NE(presenter->window(), nullptr);
    EXPECT_EQ(platform::windowLevel(*presenter->window()), platform::WindowLevel::floating);
    EXPECT_FALSE(presenter->window()->releaseNotesButton().get_visible());
    // As the default widget, the continue button is what Enter activates.
    EXPECT_EQ(presenter->window()->get_default_widget(), &presenter->window()->continueButton());
    presenter->window()->continueButton().activate();
    ASSERT_TRUE(waitUntil([&] { return presenter->window() == nullptr; }));

    // Set while no panel is open, so the next one is built with the address and shows its button.
    settings->set(app::kProjectAddressKey, "https://example.org/sorvane");
    presenter->showWhatsNewWindow(&window->window());
    auto* panel = presenter->window();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->releaseNotesButton().get_visible());
    panel->releaseNotesButton().activate();
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }));
    // The stored address is only the base; the path of the release tag is appended to it.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/sorvane/releases/tag/v0.0.67"});
    // Opening the notes leaves the panel in place, whereas the continue button closed it.
    EXPECT_EQ(presenter->window(), panel);
    // A widget has no width until its first layout, so the sizes below are read only after that.
    // The width is fixed, while the height may grow beyond 520.
    ASSERT_TRUE(waitUntil([&] { return panel->get_child()->get_width() > 0; }));
    EXPECT_EQ(panel->get_child()->get_width(), 460);
    EXPECT_GE(panel->get_child()->get_height(), 520);
    EXPECT_FALSE(panel->get_resizable());
    pump(100);
    EXPECT_TRUE(sorvane::test::saveWindowPicture(GTK_WIDGET(panel->gobj()), "whats-new-window.png"));
}

TEST_F(WhatsNewPresenterTest, AShownDocumentWindowSchedulesTheApplicationsCheck) {
    auto window = shownWindow("launch.md");
    auto& shared = WhatsNewPresenter::shared();
    // No presenter is made here: showing the window must reach the shared one by itself. That
    // instance lives on across tests in one process, so its check may be pending or already done,
    // and either counts.
    EXPECT_TRUE(waitUntil([&] { return shared.isWhatsNewPresentationScheduled() || shared.hasCheckedWhatsNew(); }));
}

}  // namespace
}  // namespace sorvane::document::popups
