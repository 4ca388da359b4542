#pragma once

#include "workspace/library/CredentialKey.h"
#include "workspace/summaries/SummaryConfigError.h"
#include "workspace/summaries/SummaryFailure.h"
#include "workspace/summaries/SummaryResult.h"
#include "workspace/summaries/SummaryURL.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sorvane::workspace {

/// Which providers may produce a summary.
enum class SummaryProviderSelection { automatic, localOnly, remoteOnly };

std::string_view rawValue(SummaryProviderSelection selection);
/// Exactly "automatic", "localOnly" or "remoteOnly" (case-sensitive), else nothing.
std::optional<SummaryProviderSelection> summaryProviderSelectionFromRaw(std::string_view raw);

/// A closed range of lengths in characters, both bounds included.
struct SummaryLengthRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;

    bool operator==(const SummaryLengthRange&) const = default;
};

/// What every provider must produce.
struct SummaryGenerationConfig {
    std::string language;
    SummaryLengthRange lengthRange;
    std::int64_t promptTemplateVersion = 0;
    SummaryProviderSelection providerSelection = SummaryProviderSelection::automatic;

    /// "简体中文", 30...50, version 1, automatic.
    static SummaryGenerationConfig defaultConfig();
    /// The lengths a configuration may ask for: 1...200.
    static constexpr SummaryLengthRange kAllowedLengthRange{1, 200};

    /// Checks, in order, the length range, the language (not blank) and the
    /// template version (above 0), and gives the first failure. Pure.
    SummaryResult<void, SummaryConfigError> validate() const;

    bool operator==(const SummaryGenerationConfig&) const = default;
};

/// A failed check of the remote part: the endpoint failure (a SummaryFailure
/// with code insecureEndpoint) or a SummaryConfigError.
using RemoteConfigurationError = std::variant<SummaryFailure, SummaryConfigError>;

/// The remote chat-completions service.
struct RemoteSummaryProviderConfiguration {
    SummaryURL baseURL;
    std::string model;
    /// Where the API key is kept in the credential store.
    CredentialKey credentialKey;
    /// Seconds one request may take.
    double requestTimeout = 0;
    /// The most characters of document text sent in one request.
    std::int64_t maxContentCharacters = 0;

    static constexpr std::int64_t kMinContentCharacters = 1;
    static constexpr std::int64_t kMaxContentCharacters = 200000;

    /// Checks, in order, the endpoint rule, the model name (not blank), the
    /// time-out (above 0; NaN fails) and the content limit (1...200000), and
    /// gives the first failure. Pure.
    SummaryResult<void, RemoteConfigurationError> validate() const;

    bool operator==(const RemoteSummaryProviderConfiguration&) const = default;
};

/// The whole configuration the summary service reads for every document.
struct SummaryServiceConfiguration {
    SummaryGenerationConfig generation;
    /// Absent: no remote service is configured.
    std::optional<RemoteSummaryProviderConfiguration> remote;
    /// Documents generated at the same time; the service treats values below 1 as 1.
    std::int64_t maxConcurrentGenerations = 1;

    bool operator==(const SummaryServiceConfiguration&) const = default;
};

}  // namespace sorvane::workspace
