#pragma once

#include "workspace/library/CredentialStore.h"
#include "workspace/summaries/OutboundContentAuthorization.h"
#include "workspace/summaries/SummaryConfiguration.h"
#include "workspace/summaries/SummaryHTTPTransport.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::workspace {

/// The end of a call whose task was cancelled; no failure.
struct SummaryCancelled {
    bool operator==(const SummaryCancelled&) const = default;
};

/// What a remote call can end with instead of its value.
using RemoteSummaryError = std::variant<SummaryFailure, SummaryConfigError, SummaryCancelled>;

/// Summaries and the model list from an OpenAI-compatible chat-completions
/// service. Holds only its transport; the key is read from the credential
/// store for every request and never kept, logged or put into a failure text.
/// Runs on the caller's executor.
class RemoteSummaryProvider {
public:
    struct ConnectionCheck {
        bool reachable = false;
        std::int64_t modelCount = 0;
        bool operator==(const ConnectionCheck&) const = default;
    };

    explicit RemoteSummaryProvider(std::shared_ptr<SummaryHTTPTransport> transport) : transport_(std::move(transport)) {}

    /// The summary sentence of `text`. Asks the authorisation before building
    /// the request and again right before sending it.
    asio::awaitable<SummaryResult<std::string, RemoteSummaryError>> summarize(
        std::string text, SummaryGenerationConfig generation, RemoteSummaryProviderConfiguration remote,
        std::shared_ptr<const OutboundContentAuthorizing> authorization, std::shared_ptr<CredentialStore> credentials);

    /// The service's model identifiers, sorted, duplicates kept. Sends no
    /// document text, so it needs no authorisation.
    asio::awaitable<SummaryResult<std::vector<std::string>, RemoteSummaryError>> modelIDs(
        RemoteSummaryProviderConfiguration remote, std::shared_ptr<CredentialStore> credentials);

    /// Reachable with the number of listed models; a failed listing is the error.
    asio::awaitable<SummaryResult<ConnectionCheck, RemoteSummaryError>> checkConnection(
        RemoteSummaryProviderConfiguration remote, std::shared_ptr<CredentialStore> credentials);

    /// The key stored under `key`: missing or empty gives remoteMissingAPIKey,
    /// a failing store credentialReadFailed.
    static SummaryResult<std::string> loadAPIKey(CredentialStore& store, const CredentialKey& key);
    /// The failure of a status other than 200 for "生成摘要" or "获取模型列表".
    static SummaryFailure statusFailure(std::int64_t status, std::string_view operation);
    /// The trimmed content of the first choice of a chat-completions reply.
    static SummaryResult<std::string> parseSummary(std::int64_t status, const std::string& body);

private:
    asio::awaitable<SummaryResult<SummaryHTTPResponse, RemoteSummaryError>> perform(SummaryHTTPRequest request);

    std::shared_ptr<SummaryHTTPTransport> transport_;
};

}  // namespace sorvane::workspace
