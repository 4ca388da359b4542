#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace sorvane::workspace {

/// Progress of a running GitHub stars import.
struct StarsRunProgress {
    std::int64_t pagesFetched = 0;
    std::int64_t itemsDone = 0;
    std::int64_t totalItems = 0;
    /// Seconds the import waits for the rate limit; nothing when not waiting.
    std::optional<double> rateLimitWaitSeconds;

    bool operator==(const StarsRunProgress&) const = default;
};

/// The outcome of one stars import run.
struct StarsImportSummary {
    std::string username;
    std::int64_t totalStars = 0;
    std::int64_t imported = 0;
    std::int64_t updated = 0;
    std::int64_t skipped = 0;
    std::int64_t readmeMissing = 0;
    std::int64_t conflicts = 0;
    std::int64_t failures = 0;
    bool cancelled = false;

    bool operator==(const StarsImportSummary&) const = default;
};

/// The state of the stars import as the workspace shows it.
struct StarsRunState {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Running {
        StarsRunProgress progress;
        bool operator==(const Running&) const = default;
    };
    struct Finished {
        StarsImportSummary summary;
        bool operator==(const Finished&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };

    std::variant<Idle, Running, Finished, Failed> value = Idle{};

    bool operator==(const StarsRunState&) const = default;
};

}  // namespace sorvane::workspace
