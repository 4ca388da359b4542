/*
 * Checks the two pieces that tie a sync run to the open workspace: one turns a stored token into
 * credentials, the other passes sync events on while the open library is its own. Both work as
 * coroutines, so each call is spawned on a fresh manual loop that is drained before the result is
 * looked at. Credentials come from an in-memory store or from one that fails on purpose. The
 * forwarder consults a shared box, which the test changes between events.
 */
#include "platform/concurrency/ManualMainLoop.h"
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/library/WorkspaceCredentialKeys.h"
#include "workspace/sync/StoredSyncCredentialProvider.h"
#include "workspace/sync/SyncEventForwarder.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

// The loop stops once nothing is ready to run, so a task still waiting then leaves the result
// empty. The expectation reports that, and the caller gets T{}, which is why T must be default
// constructible.
template <class T>
T run(asio::awaitable<T> task) {
    concurrency::ManualMainLoop main;
    std::optional<T> result;
    auto into = [](asio::awaitable<T> inner, std::optional<T>* out) -> asio::awaitable<void> {
        *out = co_await std::move(inner);
    };
    asio::co_spawn(main.executor(), into(std::move(task), &result), asio::detached);
    main.runUntilIdle();
    EXPECT_TRUE(result.has_value());
    return result.value_or(T{});
}

void deliver(SyncEventForwarder& forwarder, SyncEvent event) {
    concurrency::ManualMainLoop main;
    asio::co_spawn(main.executor(), forwarder.receive(std::move(event)), asio::detached);
    main.runUntilIdle();
}

// Each operation returns the same error, which converts to both result types, so the provider
// meets an unreadable store and not just a missing entry.
class FailingStore : public CredentialStore {
public:
    CredentialStatus save(std::string_view, std::string_view, std::string_view) override { return failure(); }
    CredentialLoad load(std::string_view, std::string_view) override { return failure(); }
    CredentialStatus remove(std::string_view, std::string_view) override { return failure(); }

private:
    static CredentialStoreError failure() { return CredentialStoreError::keychainFailure("load", -25308); }
};

TEST(StoredSyncCredentialProvider, HandsOutOnlyAStoredNonEmptyToken) {
    const auto key = syncTokenCredential();
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::optional<SyncCredential> expected;
    };
    const Case cases[] = {
        {"token", "ghp_secret", SyncCredential{"x-access-token", "ghp_secret"}},
        {"token kept as typed", " t ", SyncCredential{"x-access-token", " t "}},
        {"empty token", "", std::nullopt},
        {"nothing stored", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto store = std::make_shared<InMemoryCredentialStore>();
        if (c.stored) ASSERT_TRUE(store->save(*c.stored, key.service, key.account));
        // Another account of the same service is not the sync token.
        ASSERT_TRUE(store->save("other", key.service, "remote-api-key"));
        StoredSyncCredentialProvider provider(store);
        EXPECT_EQ(run(provider.credentials("https://example.com/x.git")), c.expected) << c.name;
    }
    StoredSyncCredentialProvider unreadable(std::make_shared<FailingStore>());
    EXPECT_EQ(run(unreadable.credentials("https://example.com/x.git")), std::nullopt);
}

TEST(SyncEventForwarder, PassesEventsOnOnlyWhileItsLibraryIsOpen) {
    auto box = std::make_shared<LibraryIdentityBox>();
    std::vector<SyncEvent> delivered;
    SyncEventForwarder forwarder("/libraries/Notes", box,
                                 [&delivered](SyncEvent event) { delivered.push_back(std::move(event)); });

    deliver(forwarder, sync_event::OperationStarted{});
    EXPECT_TRUE(delivered.empty()) << "no library open yet";

    // The extra "./" still has to count as the forwarder's library, so comparing the two strings
    // as they stand would not be enough.
    box->set("/libraries/./Notes");
    deliver(forwarder, sync_event::PhaseStarted{SyncPhase::fetch});
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0], SyncEvent(sync_event::PhaseStarted{SyncPhase::fetch}));

    box->set("/libraries/Other");
    deliver(forwarder, sync_event::Cancelled{});
    EXPECT_EQ(delivered.size(), 1u) << "after a switch to another library";

    // The matching path is set first, so the drop below is due to clear() and not to the other
    // library.
    box->set("/libraries/Notes");
    box->clear();
    deliver(forwarder, sync_event::Cancelled{});
    EXPECT_EQ(delivered.size(), 1u) << "after a reset";
}

}  // namespace
}  // namespace sorvane::workspace
