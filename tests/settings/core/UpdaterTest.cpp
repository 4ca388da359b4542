#include "settings/core/Updater.h"

#include <gtest/gtest.h>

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

    defaults->setString(Updater::sourceKey, "https://example.org/releases");
    const auto done = updater.checkForUpdates();
    ASSERT_TRUE(std::holds_alternative<UpdateCheck>(done));
    EXPECT_EQ(std::get<UpdateCheck>(done).source, "https://example.org/releases");
    EXPECT_EQ(updater.lastUpdateCheckDate(), at);
}

}  // namespace
}  // namespace sorvane::settings
