/*
 * Runs the seek coordinator on real GTK media playback of a generated clip and checks when, and
 * whether, the callback given to a seek runs. Each test asks for a player, issues seeks and pumps
 * the main loop until the callback or the player shows the outcome. The suite shares two files
 * with the same content, so asking for the second path changes the player and nothing else. Where
 * a count must not have grown, settle() runs first, because a late report would otherwise go
 * unseen.
 */
#include "workspace/ui/reader/WorkspaceVideoSeekCoordinator.h"

#include "support/MainContextPump.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace sorvane::workspace::ui {
namespace {

namespace fs = std::filesystem;

// Bounds each wait for the media backend; the tests assert the result, so running out of time is a
// failure and not a silent pass.
constexpr auto kGenerous = std::chrono::seconds(60);

// One 100-second WebM for the whole suite: 25 frames a second, a key frame
// every second.
class VideoSeekTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // There is no Gtk::Application here to set up gtkmm and GTK, so both are initialised by
        // hand before the first player is made.
        Gtk::init_gtkmm_internals();
        gtk_init();
        folder_ = new sorvane::test::TempDir("video-seek");
        video_ = new fs::path(*folder_ / "clip.webm");
        // The output path reaches the shell inside single quotes, so it may hold spaces but no
        // single quote.
        const std::string command = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=96x64:rate=25:duration=100 "
                                    "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 40k -g 25 '" +
                                    video_->string() + "'";
        // A nonzero status, for instance when the shell finds no ffmpeg, ends the set-up before
        // the copy that needs the clip.
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::copy_file(*video_, *folder_ / "other.webm");
    }
    static void TearDownTestSuite()
    {
        delete video_;
        delete folder_;
    }
    static fs::path other() { return *folder_ / "other.webm"; }
    static bool pumpUntil(const std::function<bool()>& done) { return sorvane::test::pumpUntil(nullptr, done, kGenerous); }
    // Lets queued reports run: they wait on the main loop for its next idle
    // turn.
    static void settle() { sorvane::test::drainMainContext(); }

    // Pointers, so that the folder and path are made and freed in the suite's set-up and tear-down
    // and not at program start and exit.
    static inline sorvane::test::TempDir* folder_ = nullptr;
    static inline fs::path* video_ = nullptr;
};

TEST_F(VideoSeekTest, ASeekAskedBeforeThePlayerIsPreparedIsIssuedOnceItIs)
{
    WorkspaceVideoSeekCoordinator coordinator;
    const auto player = coordinator.player(*video_);
    ASSERT_FALSE(player->is_prepared());
    int consumed = 0;
    // The request has to be held until the player is prepared. The 75 seconds then become
    // 75,000,000 microseconds, and the position may differ from that by kFrameMicroseconds.
    coordinator.seek(75.0, [&] { ++consumed; });
    ASSERT_TRUE(pumpUntil([&] { return consumed > 0; }));
    EXPECT_FALSE(player->is_seeking());
    EXPECT_NEAR(static_cast<double>(player->get_timestamp()), 75'000'000.0,
                WorkspaceVideoSeekCoordinator::kFrameMicroseconds);
    settle();
    EXPECT_EQ(consumed, 1);
}

TEST_F(VideoSeekTest, OfTwoSeeksOnlyTheLaterReports)
{
    WorkspaceVideoSeekCoordinator coordinator;
    const auto player = coordinator.player(*video_);
    ASSERT_TRUE(pumpUntil([&] { return player->is_prepared(); }));
    int first = 0;
    int second = 0;
    coordinator.seek(20.0, [&] { ++first; });
    // Nothing is pumped between the two seeks, so the second replaces the first before the main
    // loop can deliver a report for it.
    coordinator.seek(60.0, [&] { ++second; });
    ASSERT_TRUE(pumpUntil([&] { return second > 0; }));
    EXPECT_NEAR(static_cast<double>(player->get_timestamp()), 60'000'000.0,
                WorkspaceVideoSeekCoordinator::kFrameMicroseconds);

    // The first request is over even when its own seek now completes.
    coordinator.seek(30.0, [&] { ++first; });
    // Both requests now have the same target, so the player's position cannot tell them apart: the
    // earlier callback must be dropped because its request was replaced.
    coordinator.seek(30.0, [&] { ++second; });
    ASSERT_TRUE(pumpUntil([&] { return second > 1; }));
    settle();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
}

TEST_F(VideoSeekTest, ASeekBeyondTheEndFinishesAtTheDuration)
{
    WorkspaceVideoSeekCoordinator coordinator;
    const auto player = coordinator.player(*video_);
    int consumed = 0;
    // The target is five times the clip's length. It has to end at the duration and still report,
    // or a caller waiting for the callback would hang.
    coordinator.seek(500.0, [&] { ++consumed; });
    ASSERT_TRUE(pumpUntil([&] { return consumed > 0; }));
    EXPECT_NEAR(static_cast<double>(player->get_timestamp()), static_cast<double>(player->get_duration()),
                WorkspaceVideoSeekCoordinator::kFrameMicroseconds);
}

TEST_F(VideoSeekTest, APlayerIsKeptForItsFileAndAReplacedOneNeverReports)
{
    WorkspaceVideoSeekCoordinator coordinator;
    int consumed = 0;
    // A seek without a player is discarded, not saved for the next one: the count is still 0 at
    // the end although a player is created below.
    coordinator.seek(10.0, [&] { ++consumed; });
    coordinator.seek(std::nullopt, [&] { ++consumed; });
    EXPECT_FALSE(coordinator.currentPlayer()) << "no player: nothing to seek";

    const auto player = coordinator.player(*video_);
    EXPECT_EQ(coordinator.player(video_->parent_path() / "." / "clip.webm"), player);
    // The suite never creates "sub", so recognising the file must not depend on that folder
    // existing.
    EXPECT_EQ(coordinator.player(video_->parent_path() / "sub" / ".." / "clip.webm"), player);
    coordinator.seek(std::nullopt, [&] { ++consumed; });

    coordinator.seek(40.0, [&] { ++consumed; });
    const auto replacement = coordinator.player(other());
    EXPECT_NE(replacement, player);
    // The local reference keeps the replaced player alive. Waiting until it is prepared and idle
    // gives a stale report its chance to arrive, which is what makes the count of 0 meaningful.
    ASSERT_TRUE(pumpUntil([&] { return player->is_prepared() && !player->is_seeking(); }));
    settle();
    EXPECT_EQ(consumed, 0);
}

TEST_F(VideoSeekTest, AReportForACoordinatorThatIsGoneIsDropped)
{
    int consumed = 0;
    auto coordinator = std::make_unique<WorkspaceVideoSeekCoordinator>();
    const auto player = coordinator->player(*video_);
    ASSERT_TRUE(pumpUntil([&] { return player->is_prepared(); }));
    coordinator->seek(50.0, [&] { ++consumed; });
    // The player outlives the coordinator through the local reference, so its seek can complete
    // after the object that asked for it is gone.
    coordinator.reset();
    ASSERT_TRUE(pumpUntil([&] { return !player->is_seeking(); }));
    settle();
    EXPECT_EQ(consumed, 0);
}

}  // namespace
}  // namespace sorvane::workspace::ui
