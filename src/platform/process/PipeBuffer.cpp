#include "platform/process/PipeBuffer.h"

namespace sorvane::platform {

void PipeBuffer::append(std::string_view chunk) {
    if (chunk.empty()) return;
    std::lock_guard guard(lock_);
    data_.append(chunk);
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
