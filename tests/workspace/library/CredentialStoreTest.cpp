/*
 * Credential stores keep one optional string per service and account pair, and a router sends
 * calls to a persistent or a session store depending on its mode. The tests first cover the keys,
 * the in-memory store and the errors, then the router. FlakyStore injects errors per operation and
 * key, and GatedSaveStore holds a save open while another thread switches modes. Tests often look
 * into the inner map directly, because the router shows only the store of the current mode. A
 * switch to session mode wipes the workspace secrets from the persistent store, so the order of
 * saves and switches matters throughout.
 */
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/library/ModeRoutingCredentialStore.h"
#include "workspace/library/WorkspaceCredentialKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace sorvane::workspace;
using Mode = SettingsStore::CredentialMode;

namespace {

// A load has three outcomes: an error, success without a value, and success with one. Errors are
// recorded as a test failure here, so a nullopt in a passing test means the value is absent.
std::optional<std::string> loaded(CredentialStore& store, const CredentialKey& key)
{
    auto result = store.load(key.service, key.account);
    EXPECT_TRUE(result) << result.error().description();
    return result ? result.value() : std::nullopt;
}

// ASSERT needs a function returning void, and on failure it leaves this helper only; the calling
// test goes on.
void saved(CredentialStore& store, const CredentialKey& key, const std::string& value)
{
    auto result = store.save(value, key.service, key.account);
    ASSERT_TRUE(result) << result.error().description();
}

// A persistent store whose operations fail for chosen keys, over a real
// in-memory map.
class FlakyStore final : public CredentialStore {
public:
    // Asked before each operation with "save", "load" or "delete" and the key. Returning an error
    // makes that call fail, and nullopt lets it through, which is the default. Tests replace it in
    // the middle of a run.
    std::function<std::optional<CredentialStoreError>(std::string_view operation, const CredentialKey&)> failure =
        [](std::string_view, const CredentialKey&) { return std::nullopt; };
    InMemoryCredentialStore inner;

    CredentialStatus save(std::string_view value, std::string_view service, std::string_view account) override
    {
        // The check comes before the map is touched, so a failed call changes nothing and inner
        // still shows the earlier state.
        if (auto error = failure("save", key(service, account))) return *error;
        return inner.save(value, service, account);
    }
    CredentialLoad load(std::string_view service, std::string_view account) override
    {
        if (auto error = failure("load", key(service, account))) return *error;
        return inner.load(service, account);
    }
    CredentialStatus remove(std::string_view service, std::string_view account) override
    {
        // The operation is called "delete" here although the method is remove; hooks that compare
        // the name have to use "delete".
        if (auto error = failure("delete", key(service, account))) return *error;
        return inner.remove(service, account);
    }

private:
    static CredentialKey key(std::string_view service, std::string_view account)
    {
        return CredentialKey{std::string(service), std::string(account)};
    }
};

TEST(WorkspaceCredentialKeys, AreFormedFromTheApplicationID)
{
    // The order matters as well as the content: the wipe reports below list the summary key before
    // the stars key, as here.
    const auto keys = workspaceCredentialKeys();
    EXPECT_EQ(keys[0], (CredentialKey{"app.sorvane.Sorvane.summaries", "remote-api-key"}));
    EXPECT_EQ(keys[1], (CredentialKey{"app.sorvane.Sorvane.sync", "https-remote"}));
    EXPECT_EQ(keys[2], (CredentialKey{"app.sorvane.Sorvane.stars", "github-pat"}));
}

TEST(CredentialKeyJSON, RoundTripsWithBothKeysRequired)
{
    const CredentialKey key{"s", "a"};
    const nlohmann::json written = key;
    EXPECT_EQ(written, (nlohmann::json{{"service", "s"}, {"account", "a"}}));
    EXPECT_EQ(written.get<CredentialKey>(), key);
    // A missing account throws instead of giving an empty one, so a half-written key can't be
    // taken for a real one.
    EXPECT_THROW((nlohmann::json{{"service", "s"}}.get<CredentialKey>()), nlohmann::json::exception);
}

TEST(InMemoryCredentialStore, KeepsOneValuePerKeyAndForgetsOnDelete)
{
    InMemoryCredentialStore store;
    const CredentialKey key{"s", "a"};
    EXPECT_EQ(loaded(store, key), std::nullopt);
    saved(store, key, "first");
    saved(store, key, "second");
    saved(store, {"s", "other"}, "x");
    EXPECT_EQ(loaded(store, key), "second");
    EXPECT_TRUE(store.remove("s", "a"));
    // Deleting what is already gone succeeds too, so callers need not look before they delete.
    EXPECT_TRUE(store.remove("s", "a"));
    EXPECT_EQ(loaded(store, key), std::nullopt);
    EXPECT_EQ(loaded(store, {"s", "other"}), "x");
}

struct ErrorTextCase {
    const char* name;
    CredentialStoreError error;
    std::string text;
};

class CredentialErrorText : public testing::TestWithParam<ErrorTextCase> {};

// The operation goes into the text exactly as given and the status keeps its sign, so -25308 and 2
// both appear unchanged. The unexpectedData text carries neither.
TEST_P(CredentialErrorText, NamesTheOperationAndStatus)
{
    EXPECT_EQ(GetParam().error.description(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CredentialErrorText,
    testing::Values(ErrorTextCase{"LoadNegative", CredentialStoreError::keychainFailure("load", -25308),
                                  "系统密钥环load操作失败（状态码 -25308）。可以改为仅本次会话保存，或稍后重试。"},
                    ErrorTextCase{"SavePositive", CredentialStoreError::keychainFailure("save", 2),
                                  "系统密钥环save操作失败（状态码 2）。可以改为仅本次会话保存，或稍后重试。"},
                    ErrorTextCase{"UnexpectedData", CredentialStoreError::unexpectedData(),
                                  "系统密钥环中的凭据数据无法读取。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CredentialStoreError, EqualityLooksAtOperationAndStatusOfFailures)
{
    EXPECT_EQ(CredentialStoreError::keychainFailure("load", 1), CredentialStoreError::keychainFailure("load", 1));
    EXPECT_NE(CredentialStoreError::keychainFailure("load", 1), CredentialStoreError::keychainFailure("save", 1));
    EXPECT_NE(CredentialStoreError::keychainFailure("load", 1), CredentialStoreError::keychainFailure("load", 2));
    EXPECT_NE(CredentialStoreError::keychainFailure("load", 1), CredentialStoreError::unexpectedData());
    EXPECT_EQ(CredentialStoreError::unexpectedData(), CredentialStoreError::unexpectedData());
}

// The routers are built inside each test, since the starting mode differs. They share ownership of
// the keychain, so a test can change its hook or read its inner map while the router is using it.
class ModeRouting : public testing::Test {
protected:
    std::shared_ptr<FlakyStore> keychain = std::make_shared<FlakyStore>();
    const CredentialKey summary = summaryAPIKeyCredential();
    const CredentialKey sync = syncTokenCredential();
    const CredentialKey stars = starsTokenCredential();
};

TEST_F(ModeRouting, EnteringSessionModeWipesTheThreeSecretsAndReportsThem)
{
    saved(*keychain, summary, "key");
    saved(*keychain, stars, "pat");
    // A key outside the workspace's three, to prove that the wipe doesn't empty the whole store.
    saved(*keychain, {"other", "account"}, "kept");
    ModeRoutingCredentialStore router(keychain, Mode::keychain);
    EXPECT_EQ(loaded(router, summary), "key");

    const auto report = router.setMode(Mode::session);
    // The sync token was never saved, so it is missing from the removed list: only secrets that
    // were really there, or couldn't be read, are reported.
    EXPECT_EQ(report.removed, (std::vector<CredentialKey>{summary, stars}));
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(loaded(keychain->inner, summary), std::nullopt);
    EXPECT_EQ(loaded(keychain->inner, stars), std::nullopt);
    EXPECT_EQ(loaded(keychain->inner, {"other", "account"}), "kept");
    EXPECT_EQ(loaded(router, summary), std::nullopt);
    EXPECT_EQ(router.activeStore().get() == keychain.get(), false);

    // The mode is already session, so nothing is wiped again and the report is empty.
    EXPECT_EQ(router.setMode(Mode::session), CredentialWipeReport{});
}

TEST_F(ModeRouting, AFailedWipeIsReportedAndDoesNotStopTheSwitch)
{
    saved(*keychain, summary, "key");
    saved(*keychain, sync, "token");
    saved(*keychain, stars, "pat");
    const auto locked = CredentialStoreError::keychainFailure("delete", 2);
    const auto unreadable = CredentialStoreError::keychainFailure("load", 9);
    // The two faults hit different steps of the wipe. The sync token can't be deleted, while the
    // stars token can't be read but can still be deleted.
    keychain->failure = [&](std::string_view operation, const CredentialKey& key) -> std::optional<CredentialStoreError> {
        if (key == sync && operation == "delete") return locked;
        if (key == stars && operation == "load") return unreadable;
        return std::nullopt;
    };
    ModeRoutingCredentialStore router(keychain, Mode::keychain);

    const auto report = router.setMode(Mode::session);
    // The mode changes although one secret stayed behind; the caller learns of it only from the
    // report.
    EXPECT_EQ(router.mode(), Mode::session);
    // The unreadable one is still deleted, and counted as removed.
    EXPECT_EQ(report.removed, (std::vector<CredentialKey>{summary, stars}));
    ASSERT_EQ(report.failed.size(), 1u);
    EXPECT_EQ(report.failed[0].first, sync);
    EXPECT_EQ(report.failed[0].second, locked);
    // Read from the inner map, past the hook, to show that the secret reported as failed is still
    // stored.
    EXPECT_EQ(loaded(keychain->inner, sync), "token");
}

TEST_F(ModeRouting, EachModeShowsItsOwnValuesAgainAfterSwitchingBack)
{
    ModeRoutingCredentialStore router(keychain, Mode::keychain);
    saved(router, sync, "persistent");
    router.setMode(Mode::session);
    // The switch wiped "persistent" from the keychain, and the session store starts out empty
    // rather than taking the value over.
    EXPECT_EQ(loaded(router, sync), std::nullopt);
    saved(router, sync, "session value");

    // Only the way into session mode wipes. Going back to keychain mode reports nothing and leaves
    // the session store as it was.
    EXPECT_EQ(router.setMode(Mode::keychain), CredentialWipeReport{});
    // Emptied by the wipe, and the session's value was not moved.
    EXPECT_EQ(loaded(router, sync), std::nullopt);
    saved(router, sync, "after");
    router.setMode(Mode::session);
    // The session value outlived the time in keychain mode. The same switch wiped "after", which
    // is why the last load finds nothing.
    EXPECT_EQ(loaded(router, sync), "session value");
    router.setMode(Mode::keychain);
    EXPECT_EQ(loaded(router, sync), std::nullopt);
}

TEST_F(ModeRouting, DeleteClearsTheSecretInBothStores)
{
    // Keychain mode: the active store and the session store.
    ModeRoutingCredentialStore router(keychain, Mode::session);
    // Saved in session mode first, so that a copy waits in the session store while the router is
    // in keychain mode.
    saved(router, summary, "in session");
    router.setMode(Mode::keychain);
    saved(router, summary, "in keyring");
    ASSERT_TRUE(router.remove(summary.service, summary.account));
    EXPECT_EQ(loaded(keychain->inner, summary), std::nullopt);
    router.setMode(Mode::session);
    // Without the delete reaching the session store, "in session" would show up again here,
    // because session values survive a round trip through keychain mode.
    EXPECT_EQ(loaded(router, summary), std::nullopt);

    // Session mode: also the persistent store, whose error does not count.
    saved(keychain->inner, {"s", "a"}, "kept in keyring");
    saved(router, {"s", "a"}, "in session");
    ASSERT_TRUE(router.remove("s", "a"));
    EXPECT_EQ(loaded(router, {"s", "a"}), std::nullopt);
    EXPECT_EQ(loaded(keychain->inner, {"s", "a"}), std::nullopt);
    keychain->failure = [](std::string_view, const CredentialKey&) {
        return std::optional(CredentialStoreError::keychainFailure("delete", 5));
    };
    // Nothing is left to delete in the session store, which counts as success, and the injected
    // keychain error is dropped.
    EXPECT_TRUE(router.remove("s", "a"));
}

TEST_F(ModeRouting, AFailedDeleteInTheActiveStoreIsReturnedAndTouchesNothingElse)
{
    ModeRoutingCredentialStore router(keychain, Mode::session);
    saved(router, summary, "in session");
    router.setMode(Mode::keychain);
    const auto failure = CredentialStoreError::keychainFailure("delete", 7);
    // From here on every keychain operation fails, whatever the key, so the delete in the active
    // store can't get through.
    keychain->failure = [&](std::string_view, const CredentialKey&) { return std::optional(failure); };
    const auto removed = router.remove(summary.service, summary.account);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), failure);
    // The switch below wipes through the same hook, so the faults are lifted first.
    keychain->failure = [](std::string_view, const CredentialKey&) { return std::nullopt; };
    router.setMode(Mode::session);
    // The session copy is still there: the delete gave up after the active store's error and
    // didn't go on to the other store.
    EXPECT_EQ(loaded(router, summary), "in session");
}

TEST_F(ModeRouting, SaveAndLoadErrorsOfTheActiveStoreReachTheCaller)
{
    ModeRoutingCredentialStore router(keychain, Mode::keychain);
    const auto failure = CredentialStoreError::keychainFailure("save", -1);
    keychain->failure = [&](std::string_view operation, const CredentialKey&) {
        // Both branches have to become the same optional type; only saves fail, loads and deletes
        // pass through.
        return operation == "save" ? std::optional(failure) : std::nullopt;
    };
    const auto result = router.save("v", "s", "a");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), failure);
}

// A persistent store whose save waits inside the call until released.
class GatedSaveStore final : public CredentialStore {
public:
    InMemoryCredentialStore inner;
    std::promise<void> entered;
    std::promise<void> release;

    CredentialStatus save(std::string_view value, std::string_view service, std::string_view account) override
    {
        entered.set_value();
        // The save signals that it has begun and then blocks until the test fulfils release. Both
        // promises work only once, so each instance can take a single save; a second would throw.
        release.get_future().wait();
        return inner.save(value, service, account);
    }
    CredentialLoad load(std::string_view service, std::string_view account) override
    {
        return inner.load(service, account);
    }
    CredentialStatus remove(std::string_view service, std::string_view account) override
    {
        return inner.remove(service, account);
    }
};

TEST(ModeRoutingConcurrency, ASlowStoreCallBlocksNoSwitchAndFinishesOnTheStoreItTook)
{
    auto keychain = std::make_shared<GatedSaveStore>();
    ModeRoutingCredentialStore router(keychain, Mode::keychain);
    auto entered = keychain->entered.get_future();
    std::optional<CredentialStatus> saveResult;
    std::thread saver([&] { saveResult = router.save("taken before the switch", "s", "a"); });
    // Switching before this point could let the save pick the session store. Once entered is
    // ready, the save is known to be inside the keychain store.
    ASSERT_EQ(entered.wait_for(std::chrono::minutes(1)), std::future_status::ready);

    auto switched = std::async(std::launch::async, [&] {
        router.setMode(Mode::session);
        return router.activeStore();
    });
    // The outcome is kept in a variable and asserted only after the save has been released and the
    // thread joined. Leaving the test with a joinable std::thread would end the whole program, and
    // a switch that waits for the save could never finish before the release.
    const bool switchedWhileSaving = switched.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    keychain->release.set_value();
    saver.join();
    ASSERT_TRUE(switchedWhileSaving);
    EXPECT_NE(switched.get().get(), keychain.get());

    ASSERT_TRUE(saveResult && *saveResult);
    // The value lands in the keychain although the router is in session mode by now, because the
    // call keeps the store it started with. The session store doesn't get a copy.
    EXPECT_EQ(loaded(keychain->inner, {"s", "a"}), "taken before the switch");
    EXPECT_EQ(loaded(router, {"s", "a"}), std::nullopt);
}

}  // namespace
