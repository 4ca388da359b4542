#pragma once

#include <cstdint>

namespace sorvane::panels {

/// Numbers requests that finish out of order, so that only the newest one
/// acts on its result. Main thread only.
class NewestRequest {
public:
    std::uint64_t begin() { return ++latest_; }
    bool isNewest(std::uint64_t request) const { return request == latest_; }

private:
    std::uint64_t latest_ = 0;
};

}  // namespace sorvane::panels
