#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// A write operation's id, one per write call (random, 128 bits).
struct SearchOperationID {
    std::array<std::uint8_t, 16> bytes{};
    /// The usual 8-4-4-4-12 lower-case form.
    std::string uuidString() const;
    bool operator==(const SearchOperationID&) const = default;
};

/// What the index's current writer is doing and how far it got.
struct SearchIndexProgress {
    enum class Phase { indexing, removing, reconciling, rebuilding, idle };

    Phase phase = Phase::idle;
    SearchOperationID operationID;
    std::int64_t total = 0;
    /// Items of committed batches.
    std::int64_t completed = 0;
    /// Items found unchanged (upsert and reconcile only).
    std::int64_t skippedUnchanged = 0;
    bool operator==(const SearchIndexProgress&) const = default;
};

/// "indexing", "removing", "reconciling", "rebuilding", "idle".
std::string_view rawValue(SearchIndexProgress::Phase phase);
std::optional<SearchIndexProgress::Phase> searchIndexPhaseFromRaw(std::string_view raw);

/// The records of one upsert call by outcome.
struct SearchIndexUpdateResult {
    std::int64_t upserted = 0;
    std::int64_t metadataUpdated = 0;
    std::int64_t skippedUnchanged = 0;
    bool operator==(const SearchIndexUpdateResult&) const = default;
};

/// The outcome of a reconcile: the given records by outcome and the stored
/// records deleted because their ids were not given.
struct SearchReconcileResult {
    std::int64_t upserted = 0;
    std::int64_t metadataUpdated = 0;
    std::int64_t skippedUnchanged = 0;
    std::int64_t removedMissing = 0;
    bool operator==(const SearchReconcileResult&) const = default;
};

}  // namespace sorvane::workspace
