/*
 * Collects a stream's bytes up to a fixed capacity behind a mutex, so one thread can append while
 * others read copies and flags.
 */
#include "platform/process/PipeBuffer.h"

namespace sorvane::platform {

void PipeBuffer::append(std::string_view chunk) {
    if (chunk.empty()) return;
    std::lock_guard guard(lock_);
    // With capacity 10 and 8 bytes held, a chunk of 5 keeps its first 2 and sets the overflow
    // flag.
    const std::size_t room = capacity_ - data_.size();
    if (chunk.size() > room) overflowed_ = true;
    data_.append(chunk.substr(0, room));
}

bool PipeBuffer::overflowed() const {
    std::lock_guard guard(lock_);
    return overflowed_;
}

void PipeBuffer::markEndOfFile() {
    std::lock_guard guard(lock_);
    reachedEndOfFile_ = true;
}

bool PipeBuffer::reachedEndOfFile() const {
    std::lock_guard guard(lock_);
    return reachedEndOfFile_;
}

std::string PipeBuffer::data() const {
    std::lock_guard guard(lock_);
    return data_;
}

}  // namespace sorvane::platform
