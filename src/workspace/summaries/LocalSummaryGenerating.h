#pragma once

#include "workspace/summaries/SummaryConfiguration.h"
#include "workspace/summaries/SummaryResult.h"

#include <asio/awaitable.hpp>

#include <string>

namespace sorvane::workspace {

/// A failure of an on-device summariser, in the runtime's own words; the
/// summary service turns it into a SummaryFailure. `cancelled` marks the end
/// of a cancelled call rather than a failure.
struct LocalSummaryError {
    std::string message;
    bool cancelled = false;

    bool operator==(const LocalSummaryError&) const = default;
};

/// An on-device summariser. Implementations may be called from any thread,
/// by several callers at once.
class LocalSummaryGenerating {
public:
    virtual ~LocalSummaryGenerating() = default;

    /// Names the model and its version ("local:<repository>@<revision>");
    /// it enters the fingerprint of the summaries it makes.
    virtual std::string identifier() const = 0;

    /// The summary sentence of `text`, resuming on the caller's executor. An
    /// implementation may ignore the configuration.
    virtual asio::awaitable<SummaryResult<std::string, LocalSummaryError>> summarize(
        std::string text, SummaryGenerationConfig configuration) = 0;
};

}  // namespace sorvane::workspace
