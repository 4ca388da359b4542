#pragma once

#include <mutex>
#include <string>
#include <string_view>

namespace sorvane::platform {

/// Everything read from one pipe so far, filled by the reader thread and
/// copied out by the runner. Each operation holds the lock only for itself.
class PipeBuffer {
public:
    /// An empty chunk is ignored.
    void append(std::string_view chunk);
    /// Marks end of file.
    void markEndOfFile();
    bool reachedEndOfFile() const;
    /// A copy of the bytes read so far.
    std::string data() const;

private:
    mutable std::mutex lock_;
    std::string data_;
    bool reachedEndOfFile_ = false;
};

}  // namespace sorvane::platform
