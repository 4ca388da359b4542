/*
 * These tests pin down the defaults and equality of the import values and check what each token
 * provider answers. Every provider is driven through tokenOf, which runs the coroutine to its end
 * on a private io_context and hands back the optional token. The bridge reads its token from a
 * credential store, so its tests place values in an in-memory store, or use one that fails on
 * every call. An absent, empty or unreadable credential comes out as no token.
 */
#include "workspace/github/StarsImportValues.h"
#include "workspace/github/StarsTokenProvider.h"
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/library/WorkspaceCredentialKeys.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace sorvane::workspace {
namespace {

std::optional<std::string> tokenOf(StarsTokenProvider& provider) {
    asio::io_context context;
    std::optional<std::string> answer;
    // The handler runs inside context.run(), so capturing locals by reference is fine. A failed
    // assertion returns from the lambda only, which leaves the answer empty.
    asio::co_spawn(context, provider.currentToken(), [&](std::exception_ptr error, std::optional<std::string> token) {
        ASSERT_FALSE(error);
        answer = std::move(token);
    });
    context.run();
    return answer;
}

TEST(StarsValues, ConfigurationDefaults) {
    StarsImportConfiguration configuration{"/tmp/out"};
    EXPECT_FALSE(configuration.manifestDirectory);
    EXPECT_FALSE(configuration.lockDirectory);
    EXPECT_EQ(configuration.perPage, 100);
    EXPECT_FALSE(configuration.maxItems);
}

TEST(StarsValues, DefaultManifestFolderIsBelowTheDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied before setenv, because a pointer from getenv may stop being valid once
    // the variable changes.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(StarsImportConfiguration::defaultManifestDirectory(), std::filesystem::path("/data/home/sorvane/StarsImport"));
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

TEST(StarsValues, ReportsDifferByTheirRateLimit) {
    StarsImportReport plain;
    StarsImportReport limited;
    limited.rateLimit = RateLimitInfo{};
    EXPECT_NE(plain, limited);
    EXPECT_EQ(plain, StarsImportReport{});
}

TEST(StarsTokenProviders, StaticAnswersItsTokenUntrimmed) {
    StaticStarsTokenProvider padded(std::string(" tok \n"));
    EXPECT_EQ(tokenOf(padded), " tok \n");
    StaticStarsTokenProvider none(std::nullopt);
    EXPECT_EQ(tokenOf(none), std::nullopt);
    NoStarsTokenProvider nothing;
    EXPECT_EQ(tokenOf(nothing), std::nullopt);
}

TEST(StarsTokenProviders, BridgeReadsTheGitHubTokenUntrimmed) {
    auto store = std::make_shared<InMemoryCredentialStore>();
    StarsTokenProviderBridge bridge(store);
    EXPECT_EQ(tokenOf(bridge), std::nullopt);

    const auto key = starsTokenCredential();
    EXPECT_EQ(key.service, "app.sorvane.Sorvane.stars");
    EXPECT_EQ(key.account, "github-pat");
    // The padding must survive: neither the store nor the bridge may trim the token.
    ASSERT_TRUE(store->save(" ghp_x ", key.service, key.account).ok());
    EXPECT_EQ(tokenOf(bridge), " ghp_x ");

    // An empty string is a successful save, yet the bridge reports it as no token.
    ASSERT_TRUE(store->save("", key.service, key.account).ok());
    EXPECT_EQ(tokenOf(bridge), std::nullopt);
}

class FailingStore final : public CredentialStore {
public:
    CredentialStatus save(std::string_view, std::string_view, std::string_view) override { return failure(); }
    CredentialLoad load(std::string_view, std::string_view) override { return failure(); }
    CredentialStatus remove(std::string_view, std::string_view) override { return failure(); }

private:
    // The one error converts to both result types, so all three operations can return it.
    static CredentialStoreError failure() { return CredentialStoreError::keychainFailure("load", 5); }
};

TEST(StarsTokenProviders, BridgeOverAFailingStoreHasNoToken) {
    StarsTokenProviderBridge bridge(std::make_shared<FailingStore>());
    EXPECT_EQ(tokenOf(bridge), std::nullopt);
}

}  // namespace
}  // namespace sorvane::workspace
