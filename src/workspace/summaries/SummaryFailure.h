#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// The kind of a failed summary attempt. The raw text of each case is its
/// name, letter for letter.
enum class SummaryFailureCode {
    invalidConfiguration,
    contentUnavailable,
    cancelled,
    localRuntimeError,
    credentialReadFailed,
    remoteNotConfigured,
    remoteMissingAPIKey,
    remoteNotAuthorized,
    remoteUnauthorized,
    remoteRateLimited,
    remoteServerError,
    remoteInvalidResponse,
    remoteEmptySummary,
    redirectBlocked,
    insecureEndpoint,
    networkTimeout,
    networkError,
};

std::string_view rawValue(SummaryFailureCode code);
/// The case whose raw text is exactly `raw` (case-sensitive), else nothing.
std::optional<SummaryFailureCode> summaryFailureCodeFromRaw(std::string_view raw);

/// Why producing one document's summary failed: a code and the user-facing
/// Chinese message written by whoever raised it (the type has no default
/// texts). Equal when the codes are equal and the messages are canonically
/// equivalent.
struct SummaryFailure {
    SummaryFailureCode code = SummaryFailureCode::contentUnavailable;
    std::string message;

    bool operator==(const SummaryFailure& other) const;
};

}  // namespace sorvane::workspace
