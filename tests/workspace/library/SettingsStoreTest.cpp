/*
 * Checks how SettingsStore turns loosely typed stored values into settings. Each test fills an
 * in-memory defaults object, reads all the settings through read() and compares them with
 * kDefaults, so a value that leaks into the wrong setting shows up too. A missing value, one of
 * the wrong type or one out of range gives that setting's default and leaves the others alone.
 */
#include "workspace/library/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace sorvane::workspace {
namespace {

// The member order must match the lists in read() and kDefaults. Most members are bool, so two
// swapped entries would still compile.
struct Settings {
    bool sidebarSummariesVisible, searchPreviewVisible, searchSortByDate, summaryEnabled;
    SettingsStore::SummaryProviderChoice summaryProvider;
    std::int64_t summaryLengthLower, summaryLengthUpper;
    bool summaryOutboundAuthorized;
    SettingsStore::CredentialMode summaryCredentialMode;
    bool syncEnabled, syncAutomatic, mediaIndexingEnabled, captionIndexingEnabled;
    bool operator==(const Settings&) const = default;
};

Settings read(const SettingsStore& store)
{
    return {store.sidebarSummariesVisible(), store.searchPreviewVisible(), store.searchSortByDate(),
            store.summaryEnabled(),          store.summaryProvider(),      store.summaryLengthLower(),
            store.summaryLengthUpper(),      store.summaryOutboundAuthorized(), store.summaryCredentialMode(),
            store.syncEnabled(),             store.syncAutomatic(),        store.mediaIndexingEnabled(),
            store.captionIndexingEnabled()};
}

const Settings kDefaults{true, true, false, false, SettingsStore::SummaryProviderChoice::automatic, 30, 50, false,
                         SettingsStore::CredentialMode::keychain, false, false, true, false};

TEST(SettingsStoreTest, EmptyDomainGivesExactlyTheDefaults)
{
    const SettingsStore store(platform::makeInMemoryDefaults());
    EXPECT_EQ(read(store), kDefaults);
    EXPECT_FALSE(store.storedLibrary());
}

TEST(SettingsStoreTest, StoredValuesOfTheRightTypeAreRead)
{
    auto defaults = platform::makeInMemoryDefaults();
    defaults->set("Workspace.sidebar.summariesVisible", false);
    defaults->set("Workspace.search.sortByDate", true);
    defaults->set("Workspace.summary.provider", "remoteOnly");
    defaults->set("Workspace.summary.lengthLower", 12);
    // A floating-point number is accepted for an integer setting when it is whole, so 80.0 reads
    // as 80; 12.5 in the next test does not.
    defaults->set("Workspace.summary.lengthUpper", 80.0);
    defaults->set("Workspace.summary.credentialMode", "session");
    defaults->set("Workspace.mediaIndexing.captionEnabled", true);
    Settings expected = kDefaults;
    expected.sidebarSummariesVisible = false;
    expected.searchSortByDate = true;
    expected.summaryProvider = SettingsStore::SummaryProviderChoice::remoteOnly;
    expected.summaryLengthLower = 12;
    expected.summaryLengthUpper = 80;
    expected.summaryCredentialMode = SettingsStore::CredentialMode::session;
    expected.captionIndexingEnabled = true;
    EXPECT_EQ(read(SettingsStore(defaults)), expected);
}

// Nothing is converted: text is not parsed as a bool or a number, and 0 and 1 are not bools. Many
// of the values would differ from the default if converted, such as 1 for `summary.enabled`, which
// defaults to false.
TEST(SettingsStoreTest, WrongTypesFallBackToTheDefaults)
{
    auto defaults = platform::makeInMemoryDefaults();
    defaults->set("Workspace.sidebar.summariesVisible", "false");
    defaults->set("Workspace.search.previewVisible", "no");
    defaults->set("Workspace.search.sortByDate", "yes");
    defaults->set("Workspace.summary.enabled", 1);
    defaults->set("Workspace.summary.provider", "Remote");
    defaults->set("Workspace.summary.lengthLower", "45");
    defaults->set("Workspace.summary.lengthUpper", 12.5);
    defaults->set("Workspace.summary.outboundAuthorized", nlohmann::json::array({true}));
    // Names are matched with their case; the previous test shows that "session" is accepted.
    defaults->set("Workspace.summary.credentialMode", "Session");
    defaults->set("Workspace.sync.enabled", nlohmann::json::object({{"on", true}}));
    defaults->set("Workspace.mediaIndexing.enabled", 0);
    EXPECT_EQ(read(SettingsStore(defaults)), kDefaults);
}

TEST(SettingsStoreTest, IntegersBeyondTheSignedRangeFallBackToTheDefaults)
{
    auto defaults = platform::makeInMemoryDefaults();
    // 2^64 - 1 would become -1 if it were simply cast to a signed integer. 1.0e19 is whole but
    // above the signed maximum of about 9.22e18.
    defaults->set("Workspace.summary.lengthLower", std::numeric_limits<std::uint64_t>::max());
    defaults->set("Workspace.summary.lengthUpper", 1.0e19);
    EXPECT_EQ(read(SettingsStore(defaults)), kDefaults);
}

TEST(SettingsStoreTest, StoredLibraryNeedsBothKeys)
{
    auto defaults = platform::makeInMemoryDefaults();
    // Made before the keys exist: the answers below change with the defaults, so the store reads
    // them at each call and keeps no copy.
    const SettingsStore store(defaults);
    defaults->setData(SettingsStore::kLibraryBookmarkDataKey, {1, 2, 3});
    EXPECT_FALSE(store.storedLibrary());
    defaults->setString(SettingsStore::kLibraryRootPathKey, "/home/me/Notes");
    EXPECT_EQ(store.storedLibrary(), (SettingsStore::StoredLibrary{{1, 2, 3}, "/home/me/Notes"}));
    defaults->remove(SettingsStore::kLibraryBookmarkDataKey);
    EXPECT_FALSE(store.storedLibrary());
}

}  // namespace
}  // namespace sorvane::workspace
