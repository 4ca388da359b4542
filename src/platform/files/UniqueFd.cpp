/*
 * Closes the descriptor held so far, if any, before storing the new one.
 */
#include "platform/files/UniqueFd.h"

#include <unistd.h>

namespace sorvane::platform {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

}  // namespace sorvane::platform
