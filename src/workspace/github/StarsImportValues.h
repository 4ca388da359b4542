/*
 * Holds the plain data that goes into a stars import and comes out of it: settings, one outcome
 * per repository, progress events and a final report. Outcomes and events are variants, so the
 * type held says what happened and carries just the data for that case. An event holds its outcome
 * or report by value and does not depend on the run's own objects. Outcomes and reports compare
 * through defaulted operators, which take in new fields on their own.
 */
#pragma once

#include "workspace/github/GitHubValues.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::workspace {

/// The settings of one stars import run.
struct StarsImportConfiguration {
    std::filesystem::path outputDirectory;
    /// Absent: defaultManifestDirectory().
    std::optional<std::filesystem::path> manifestDirectory;
    /// Absent: ".locks" inside defaultManifestDirectory().
    std::optional<std::filesystem::path> lockDirectory;
    int perPage = 100;
    std::optional<int> maxItems;

    /// $XDG_DATA_HOME/sorvane/StarsImport (with the usual fall-back for the
    /// data folder). Creates nothing.
    static std::filesystem::path defaultManifestDirectory();
};

/// The result of one repository.
struct StarsItemOutcome {
    struct Imported {
        std::string fileName;
        bool readmeMissing = false;
        bool operator==(const Imported&) const = default;
    };
    // Has the same fields as Imported but is a separate type: variant equality checks the held
    // alternative first, so an update does not equal an import of the same file name.
    struct Updated {
        std::string fileName;
        bool readmeMissing = false;
        bool operator==(const Updated&) const = default;
    };
    struct Conflicted {
        std::string original;
        std::string alternate;
        std::string reason;
        bool operator==(const Conflicted&) const = default;
    };
    struct Failed {
        std::string reason;
        bool operator==(const Failed&) const = default;
    };
    struct Skipped {
        bool operator==(const Skipped&) const = default;
    };

    // Without the initializer the variant would start as its first alternative, and a fresh
    // outcome would pass for an import with an empty file name.
    std::variant<Imported, Updated, Conflicted, Failed, Skipped> value = Skipped{};

    bool operator==(const StarsItemOutcome&) const = default;
};

// Conflicted's data plus the repository's full name, which the outcome itself does not carry.
struct StarsConflictRecord {
    std::string fullName;
    std::string originalFileName;
    std::string alternateFileName;
    std::string reason;
    bool operator==(const StarsConflictRecord&) const = default;
};

/// A note moved because its repository's full name changed.
struct StarsRenameRecord {
    std::int64_t repoID = 0;
    std::string fullName;
    std::string oldFileName;
    std::string newFileName;
    bool oldFileRemoved = false;
    std::optional<std::string> oldFileKeptReason;
    bool operator==(const StarsRenameRecord&) const = default;
};

struct StarsItemFailure {
    std::string fullName;
    std::string reason;
    bool operator==(const StarsItemFailure&) const = default;
};

/// The result of a run.
struct StarsImportReport {
    std::string username;
    std::int64_t totalStars = 0;
    std::int64_t imported = 0;
    std::int64_t updated = 0;
    std::int64_t skipped = 0;
    std::int64_t readmeMissingCount = 0;
    std::vector<StarsConflictRecord> conflicts;
    std::vector<StarsRenameRecord> renames;
    std::vector<std::string> unstarredKept;
    std::vector<StarsItemFailure> failures;
    bool cancelled = false;
    std::optional<RateLimitInfo> rateLimit;
    double duration = 0;

    // Takes in duration and rateLimit too, so two runs with the same counts and lists can still
    // compare unequal.
    bool operator==(const StarsImportReport&) const = default;
};

/// The progress of a run.
struct StarsImportEvent {
    struct Started {
        std::string username;
    };
    struct PageFetched {
        int page = 0;
        int itemsInPage = 0;
        int fetchedTotal = 0;
    };
    struct ItemCompleted {
        int index = 0;
        int total = 0;
        std::string fullName;
        StarsItemOutcome outcome;
    };
    struct RateLimitWaiting {
        double seconds = 0;
        std::string explanation;
    };
    struct Finished {
        StarsImportReport report;
    };

    // A default-constructed event holds Started with an empty user name, since that alternative
    // comes first.
    std::variant<Started, PageFetched, ItemCompleted, RateLimitWaiting, Finished> value;
};

}  // namespace sorvane::workspace
