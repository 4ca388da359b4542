#pragma once

#include "platform/concurrency/NewestStream.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace sorvane::workspace {

/// Progress of one model file's transfer.
struct TransferSnapshot {
    std::int64_t completedBytes = 0;  // bytes of the model's files complete before this one
    std::int64_t fileBytes = 0;       // bytes of this file now in its part file
    std::int64_t totalBytes = 0;      // sum of all the model's file sizes
    bool operator==(const TransferSnapshot&) const = default;
};

using TransferSnapshotStream = concurrency::NewestStream<TransferSnapshot>;

/// Carries snapshots from a transfer (any thread) to the stream the store
/// consumes. A consumer that attaches late still gets the last snapshot and
/// the end. Thread-safe.
class TransferProgressBridge {
public:
    void attach(std::shared_ptr<TransferSnapshotStream> stream);
    void publish(TransferSnapshot snapshot);
    void finish();

    std::optional<TransferSnapshot> latest() const;
    bool isFinished() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<TransferSnapshotStream> continuation_;
    std::optional<TransferSnapshot> latest_;
    bool finished_ = false;
};

/// What the user asked a running install to do; shared by the store and the
/// transfer, which only reads it. Thread-safe.
class TransferStopSignal {
public:
    enum class Intent { none, pause, cancel };

    Intent intent() const;
    void setIntent(Intent intent);
    std::int64_t generation() const;
    void raiseGeneration();

private:
    mutable std::mutex lock_;
    Intent intent_ = Intent::none;
    std::int64_t generation_ = 0;
};

}  // namespace sorvane::workspace
