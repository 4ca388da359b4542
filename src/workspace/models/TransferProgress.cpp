/*
 * Passes transfer progress to a stream that may be attached before, during or after the transfer,
 * and holds the stop request the two sides share. The bridge remembers the last snapshot and the
 * end, so attach can replay both. Streams are called only after the mutex is released, so one that
 * calls back into the bridge does not deadlock.
 */
#include "workspace/models/TransferProgress.h"

namespace sorvane::workspace {

void TransferProgressBridge::attach(std::shared_ptr<TransferSnapshotStream> stream) {
    std::optional<TransferSnapshot> latest;
    bool finished = false;
    {
        std::lock_guard lock(lock_);
        // After the end the stream is not kept: the replay below gives it everything it will get.
        if (!finished_) continuation_ = stream;
        latest = latest_;
        finished = finished_;
    }
    if (latest) stream->push(*latest);
    if (finished) stream->finish();
}

void TransferProgressBridge::publish(TransferSnapshot snapshot) {
    std::shared_ptr<TransferSnapshotStream> stream;
    {
        std::lock_guard lock(lock_);
        latest_ = snapshot;
        stream = continuation_;
    }
    if (stream) stream->push(snapshot);
}

void TransferProgressBridge::finish() {
    std::shared_ptr<TransferSnapshotStream> stream;
    {
        std::lock_guard lock(lock_);
        finished_ = true;
        // Moving the pointer out empties continuation_, so a second finish reaches no stream and a
        // later publish only updates latest_.
        stream = std::move(continuation_);
    }
    if (stream) stream->finish();
}

std::optional<TransferSnapshot> TransferProgressBridge::latest() const {
    std::lock_guard lock(lock_);
    return latest_;
}

bool TransferProgressBridge::isFinished() const {
    std::lock_guard lock(lock_);
    return finished_;
}

TransferStopSignal::Intent TransferStopSignal::intent() const {
    std::lock_guard lock(lock_);
    return intent_;
}

void TransferStopSignal::setIntent(Intent intent) {
    std::lock_guard lock(lock_);
    intent_ = intent;
}

std::int64_t TransferStopSignal::generation() const {
    std::lock_guard lock(lock_);
    return generation_;
}

void TransferStopSignal::raiseGeneration() {
    std::lock_guard lock(lock_);
    ++generation_;
}

}  // namespace sorvane::workspace
