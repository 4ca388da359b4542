/*
 * These tests save, load and delete through the real keyring and compare the result with what an
 * independent program sees there. secretTool runs that program, and itemCount uses its search
 * output to find duplicates that a plain lookup would hide. The items stay in the keyring from one
 * test to the next, so each test works with accounts of its own.
 */
#include "workspace/library/KeychainCredentialStore.h"
#include "workspace/library/ModeRoutingCredentialStore.h"
#include "workspace/library/WorkspaceCredentialKeys.h"

#include "support/ProgramRun.h"

#include <gtest/gtest.h>

// Runs against the Secret Service of a fresh GNOME Keyring on a private
// session bus (tests/support/with-keyring), checked with libsecret's own
// command-line tool.

using namespace sorvane::workspace;

namespace {

sorvane::test::ProgramRun secretTool(std::vector<std::string> arguments)
{
    // The program itself has to be the first argument, so it is put in front of the caller's list.
    arguments.insert(arguments.begin(), SECRET_TOOL_PROGRAM);
    return sorvane::test::runProgram(arguments, sorvane::test::environmentWithout({}));
}

int itemCount(const std::string& service, const std::string& account)
{
    const auto run = secretTool({"search", "--all", "service", service, "account", account});
    int count = 0;
    // Each "[/" in the output counts as one item. The next search starts one character after the
    // last hit, otherwise the loop would find the same one forever.
    for (std::size_t at = run.out.find("[/"); at != std::string::npos; at = run.out.find("[/", at + 1)) ++count;
    return count;
}

TEST(KeychainCredentialStore, SavesWhatTheSecretToolSeesAndReplacesInPlace)
{
    KeychainCredentialStore store;
    // Text outside ASCII shows that the bytes arrive unchanged in another program.
    ASSERT_TRUE(store.save("first 秘密", "S", "A"));
    EXPECT_EQ(secretTool({"lookup", "service", "S", "account", "A"}).out, "first 秘密");

    ASSERT_TRUE(store.save("second", "S", "A"));
    EXPECT_EQ(secretTool({"lookup", "service", "S", "account", "A"}).out, "second");
    // A lookup gives one value even if two items match, so only the count proves that the second
    // save replaced the first.
    EXPECT_EQ(itemCount("S", "A"), 1);

    const auto loaded = store.load("S", "A");
    ASSERT_TRUE(loaded) << loaded.error().description();
    EXPECT_EQ(loaded.value(), "second");
}

TEST(KeychainCredentialStore, LoadsNothingWhenAbsentEmptyTextAsEmptyAndRejectsBytesThatAreNoText)
{
    KeychainCredentialStore store;
    // An absent item is a success without a value, not an error; the empty text saved below must
    // stay distinct from it.
    const auto missing = store.load("S", "never saved");
    ASSERT_TRUE(missing) << missing.error().description();
    EXPECT_EQ(missing.value(), std::nullopt);

    ASSERT_TRUE(store.save("", "S", "empty"));
    const auto empty = store.load("S", "empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.value(), std::optional<std::string>(""));

    // The bytes 0xFF and 0xFE never occur in UTF-8. Saving them works, and only the load refuses
    // them.
    ASSERT_TRUE(store.save("\xff\xfe", "S", "binary"));
    const auto binary = store.load("S", "binary");
    ASSERT_FALSE(binary);
    EXPECT_EQ(binary.error(), CredentialStoreError::unexpectedData());
}

TEST(KeychainCredentialStore, DeleteRemovesTheItemAndAnAbsentOneIsNoError)
{
    KeychainCredentialStore store;
    ASSERT_TRUE(store.save("v", "S", "gone"));
    ASSERT_TRUE(store.remove("S", "gone"));
    // The lookup's exit status is compared here, because empty output alone could also mean an
    // empty secret.
    EXPECT_NE(secretTool({"lookup", "service", "S", "account", "gone"}).status, 0);
    EXPECT_EQ(itemCount("S", "gone"), 0);
    EXPECT_TRUE(store.remove("S", "gone"));
    EXPECT_TRUE(store.remove("S", "never there"));
}

TEST(KeychainCredentialStore, RouterWipesTheWorkspaceSecretsFromTheKeyring)
{
    auto keychain = std::make_shared<KeychainCredentialStore>();
    const auto sync = syncTokenCredential();
    ASSERT_TRUE(keychain->save("token", sync.service, sync.account));
    ModeRoutingCredentialStore router(keychain, SettingsStore::CredentialMode::keychain);
    const auto report = router.setMode(SettingsStore::CredentialMode::session);
    // Only the sync token was saved, so the report must name it alone.
    EXPECT_EQ(report.removed, std::vector<CredentialKey>{sync});
    EXPECT_TRUE(report.failed.empty());
    EXPECT_EQ(itemCount(sync.service, sync.account), 0);
}

}  // namespace
