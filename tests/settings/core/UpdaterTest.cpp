/*
 * Exercises the updater over in-memory defaults: its switches, the outcome of a check, the reading
 * of a stored check date and the thread on which changes are reported. The time comes from a
 * function given to the constructor, so the recorded date is predictable. Source, download switch
 * and last check sit in the defaults under keys the updater publishes, and the tests write to
 * those keys directly to stand for changes made elsewhere. With a main loop given, a change from
 * another thread is reported only when that loop runs.
 */
#include "settings/core/Updater.h"

#include "platform/concurrency/ManualMainLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace sorvane::settings {
namespace {

TEST(Updater, DefaultsChecksAndTheLastCheck)
{
    auto defaults = platform::makeInMemoryDefaults();
    const Updater::Clock::time_point at(std::chrono::seconds(1'700'000'000));
    Updater updater(defaults, [&] { return at; });
    EXPECT_TRUE(updater.automaticallyChecksForUpdates());
    EXPECT_FALSE(updater.automaticallyDownloadsUpdates());

    int changes = 0;
    updater.changed().connect([&] { ++changes; });
    updater.setAutomaticallyDownloadsUpdates(true);
    EXPECT_TRUE(updater.automaticallyDownloadsUpdates());
    EXPECT_EQ(changes, 1);

    const auto none = updater.checkForUpdates();
    ASSERT_TRUE(std::holds_alternative<UpdateCheckError>(none));
    EXPECT_EQ(std::get<UpdateCheckError>(none), UpdateCheckError::noSource);
    EXPECT_FALSE(message(UpdateCheckError::noSource).empty());
    EXPECT_FALSE(updater.lastUpdateCheckDate()) << "a check that could not run is no check";

    // Stored after the updater was made, so the check must look up the source when it runs and not
    // keep an earlier answer.
    defaults->setString(Updater::sourceKey, "https://example.org/releases");
    const auto done = updater.checkForUpdates();
    ASSERT_TRUE(std::holds_alternative<UpdateCheck>(done));
    EXPECT_EQ(std::get<UpdateCheck>(done).source, "https://example.org/releases");
    EXPECT_EQ(updater.lastUpdateCheckDate(), at);
}

TEST(Updater, AStoredCheckDateOutsideTheClockReadsAsNoCheck)
{
    auto defaults = platform::makeInMemoryDefaults();
    Updater updater(defaults, [] { return Updater::Clock::time_point(); });
    struct Case {
        double seconds;
        bool readsAsDate;
    };
    // A clock that counts nanoseconds in 64 bits ends near 9.22e9 seconds in either direction: 9e9
    // still fits, 1e10 does not. Converting a double beyond that range to the integer count is
    // undefined, so such values have to be refused before the conversion.
    const Case cases[] = {
        {1'700'000'000.5, true},
        {-1'000'000.0, true},
        {9'000'000'000.0, true},
        {1e10, false},
        {-1e10, false},
        {1e300, false},
        {-1e300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        defaults->setDouble(Updater::lastCheckKey, c.seconds);
        const auto date = updater.lastUpdateCheckDate();
        ASSERT_EQ(date.has_value(), c.readsAsDate);
        // The tolerance is a thousandth of the value itself, so this checks sign and magnitude,
        // not the half second of the first row.
        if (date)
            EXPECT_NEAR(std::chrono::duration<double>(date->time_since_epoch()).count(), c.seconds,
                        1e-3 * std::abs(c.seconds));
    }
}

// The workspace reads the same defaults on worker threads, and such a read is
// what notices another process's change; the settings model listening to the
// updater belongs to the main thread.
TEST(Updater, AChangeNoticedOnAnotherThreadIsReportedOnTheMainLoop)
{
    concurrency::ManualMainLoop main;
    auto defaults = platform::makeInMemoryDefaults();
    auto updater = std::make_unique<Updater>(defaults, [] { return Updater::Clock::time_point(); }, &main);
    const auto mainThread = std::this_thread::get_id();
    int onMain = 0;
    int elsewhere = 0;
    updater->changed().connect([&] { ++(std::this_thread::get_id() == mainThread ? onMain : elsewhere); });

    // Joining at once means the write is complete before the counters are read, so they need no
    // lock.
    std::thread([&] { defaults->setBool(Updater::automaticDownloadsKey, true); }).join();
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(onMain, 0) << "not before the main loop runs";
    main.runUntilIdle();
    EXPECT_EQ(onMain, 1);

    // A change made on the main thread is told at once, as before.
    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_EQ(onMain, 2);

    // A report still queued when the updater goes reaches nobody.
    std::thread([&] { defaults->setBool(Updater::automaticDownloadsKey, false); }).join();
    updater.reset();
    main.runUntilIdle();
    EXPECT_EQ(onMain, 2);
    EXPECT_EQ(elsewhere, 0);
}

}  // namespace
}  // namespace sorvane::settings
