#include "platform/files/BeneathOpen.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sorvane::platform {
namespace {

constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;

UniqueFd openWithOpenat2(int folder, const std::filesystem::path& relative) {
    open_how how {};
    how.flags = kFileFlags;
    // NO_SYMLINKS too: the path was resolved, so any link in it now is one
    // that was swapped in.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_SYMLINKS;
    for (;;) {
        long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
        if (fd >= 0) return UniqueFd(static_cast<int>(fd));
        // EAGAIN: a rename elsewhere raced the lookup; the kernel asks to retry.
        if (errno != EINTR && errno != EAGAIN) return UniqueFd();
    }
}

UniqueFd openPerComponent(int folder, const std::filesystem::path& relative) {
    UniqueFd current;
    int at = folder;
    auto component = relative.begin();
    if (component == relative.end()) {
        errno = ENOENT;
        return UniqueFd();
    }
    for (;;) {
        const std::string name = component->string();
        if (name.empty() || name == "." || name == ".." || name == "/") {
            errno = EXDEV;
            return UniqueFd();
        }
        const bool last = std::next(component) == relative.end();
        const int flags = last ? kFileFlags : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        UniqueFd next(::openat(at, name.c_str(), flags));
        if (!next.valid()) return UniqueFd();
        if (last) return next;
        current = std::move(next);
        at = current.get();
        ++component;
    }
}

}  // namespace

UniqueFd openFileBeneath(int folder, const std::filesystem::path& relative, BeneathWalk walk) {
    if (relative.is_absolute()) {
        errno = EXDEV;
        return UniqueFd();
    }
    if (walk == BeneathWalk::automatic) {
        UniqueFd fd = openWithOpenat2(folder, relative);
        // ENOSYS before 5.6; EPERM where a sandbox filters the call.
        if (fd.valid() || (errno != ENOSYS && errno != EPERM)) return fd;
    }
    return openPerComponent(folder, relative);
}

}  // namespace sorvane::platform
