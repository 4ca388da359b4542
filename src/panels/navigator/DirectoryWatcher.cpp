#include "panels/navigator/DirectoryWatcher.h"

#include <glib-unix.h>

#include <array>
#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace sorvane::panels {

namespace {

// Entry changes of the folder and of the folder itself; no IN_MODIFY, so an
// in-place edit of a file is not reported.
constexpr std::uint32_t kEntryEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

DirectoryWatcher::DirectoryWatcher(const std::filesystem::path& folder, concurrency::Clock& clock,
                                   std::function<void()> onChange)
    : clock_(clock), onChange_(std::move(onChange))
{
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    if (inotify_add_watch(fd_, folder.c_str(), kEntryEvents | IN_DONT_FOLLOW) < 0) {
        close(fd_);
        fd_ = -1;
        return;
    }
    source_ = g_unix_fd_add(fd_, G_IO_IN, &DirectoryWatcher::onReadable, this);
}

DirectoryWatcher::~DirectoryWatcher() { stop(); }

void DirectoryWatcher::stop()
{
    *alive_ = false;
    if (timer_) clock_.cancel(timer_);
    timer_ = 0;
    if (source_) g_source_remove(source_);
    source_ = 0;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

int DirectoryWatcher::onReadable(int fd, GIOCondition, void* data)
{
    auto* self = static_cast<DirectoryWatcher*>(data);
    alignas(inotify_event) std::array<char, 4096> buffer;
    bool changed = false;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            if (event->mask & kEntryEvents) {
                ++self->eventsSeen_;
                changed = true;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) self->lostFolder_ = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (changed) self->scheduleChange();
    return G_SOURCE_CONTINUE;
}

void DirectoryWatcher::scheduleChange()
{
    if (timer_) clock_.cancel(timer_);
    std::weak_ptr<bool> alive = alive_;
    timer_ = clock_.schedule(clock_.now() + debounce, [this, alive] {
        const auto living = alive.lock();
        if (!living || !*living) return;
        timer_ = 0;
        if (onChange_) onChange_();
    });
}

}  // namespace sorvane::panels
