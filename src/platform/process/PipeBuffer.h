#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace sorvane::platform {

/// Everything read from one pipe so far, filled by the reader thread and
/// copied out by the runner. Each operation holds the lock only for itself.
class PipeBuffer {
public:
    /// Keeps at most `capacity` bytes; the rest of the output is dropped.
    explicit PipeBuffer(std::size_t capacity = static_cast<std::size_t>(-1)) : capacity_(capacity) {}

    /// An empty chunk is ignored. Bytes past the capacity are dropped and
    /// mark the buffer as overflowed.
    void append(std::string_view chunk);
    bool overflowed() const;
    /// Marks end of file.
    void markEndOfFile();
    bool reachedEndOfFile() const;
    /// A copy of the bytes read so far.
    std::string data() const;

private:
    mutable std::mutex lock_;
    std::size_t capacity_;
    std::string data_;
    bool reachedEndOfFile_ = false;
    bool overflowed_ = false;
};

}  // namespace sorvane::platform
