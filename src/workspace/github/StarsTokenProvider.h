#pragma once

#include <asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>

namespace sorvane::workspace {

class CredentialStore;

/// Where the stars import gets its GitHub token, asked afresh each time one
/// is needed. Never fails; callers trim the answer and treat an empty one as
/// no token.
class StarsTokenProvider {
public:
    virtual ~StarsTokenProvider() = default;
    virtual asio::awaitable<std::optional<std::string>> currentToken() = 0;
};

/// Answers the token it was given, untrimmed.
class StaticStarsTokenProvider final : public StarsTokenProvider {
public:
    explicit StaticStarsTokenProvider(std::optional<std::string> token) : token_(std::move(token)) {}
    asio::awaitable<std::optional<std::string>> currentToken() override;

private:
    std::optional<std::string> token_;
};

/// Never has a token.
class NoStarsTokenProvider final : public StarsTokenProvider {
public:
    asio::awaitable<std::optional<std::string>> currentToken() override;
};

/// Reads the GitHub token from the workspace's credential store (normally the
/// mode-routing store) each time: the stored text untrimmed, or nothing when
/// it is empty, missing or the read fails.
class StarsTokenProviderBridge final : public StarsTokenProvider {
public:
    explicit StarsTokenProviderBridge(std::shared_ptr<CredentialStore> store) : store_(std::move(store)) {}
    asio::awaitable<std::optional<std::string>> currentToken() override;

private:
    std::shared_ptr<CredentialStore> store_;
};

}  // namespace sorvane::workspace
