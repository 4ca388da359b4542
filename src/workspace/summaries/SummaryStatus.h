#pragma once

#include "workspace/summaries/SummaryDocument.h"
#include "workspace/summaries/SummaryFailure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sorvane::workspace {

/// Why a document has no summary and none is being made.
enum class SummaryUnavailableReason {
    neverRequested,
    localRuntimeNotRegistered,
    remoteNotConfigured,
    remoteMissingAPIKey,
    remoteNotAuthorized,
    noProviderAvailable,
};

/// The fixed user-facing text of the reason.
std::string_view message(SummaryUnavailableReason reason);

/// The step of a document being worked on.
enum class SummaryProgressPhase { queued, generating };

/// The state of one document as the summary service reports it: in progress
/// (with its phase), ready (the summary, possibly stale), failed (the last
/// attempt's failure) or missing (why).
struct SummaryStatus {
    struct InProgress { SummaryProgressPhase phase; bool operator==(const InProgress&) const = default; };
    struct Ready { DocumentSummary summary; bool operator==(const Ready&) const = default; };
    struct Failed { SummaryFailure failure; bool operator==(const Failed&) const = default; };
    struct Missing { SummaryUnavailableReason reason; bool operator==(const Missing&) const = default; };

    std::variant<InProgress, Ready, Failed, Missing> value;

    bool operator==(const SummaryStatus&) const = default;
};

/// One event of the summary service's stream. Events are only delivered,
/// never compared.
struct SummaryProgressEvent {
    struct Queued { SummaryDocument document; };
    struct Started { SummaryDocument document; };
    struct Completed { SummaryDocument document; DocumentSummary summary; };
    struct Failed { SummaryDocument document; SummaryFailure failure; };
    struct Unavailable { SummaryDocument document; SummaryUnavailableReason reason; };
    struct Cancelled { SummaryDocument document; };
    struct MarkedStale { SummaryDocument document; DocumentSummary summary; };
    /// A document asked for on its own whose stored summary is current:
    /// nothing was made. A document of a library-wide request sends nothing.
    struct UpToDate { SummaryDocument document; };
    /// The library now active; nothing when none is.
    struct ActiveLibraryChanged { std::optional<std::string> libraryID; };

    std::variant<Queued, Started, Completed, Failed, Unavailable, Cancelled, MarkedStale, UpToDate, ActiveLibraryChanged>
        value;
};

/// Which providers could be used at this moment.
struct SummaryAvailability {
    bool localRuntimeRegistered = false;
    bool remoteConfigured = false;
    bool remoteAPIKeyPresent = false;
    bool remoteAuthorized = false;

    bool operator==(const SummaryAvailability&) const = default;
};

/// Counts of one library's documents by state (missing ones are not counted).
struct SummaryLibraryProgress {
    std::int64_t pending = 0;
    std::int64_t running = 0;
    std::int64_t ready = 0;
    std::int64_t failed = 0;

    bool operator==(const SummaryLibraryProgress&) const = default;
};

}  // namespace sorvane::workspace
