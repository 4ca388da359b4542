#include "panels/navigator/FolderEvents.h"

#include <glib-unix.h>

#include <algorithm>
#include <array>

#include <sys/inotify.h>
#include <unistd.h>

namespace sorvane::panels {

FolderEvents& FolderEvents::shared()
{
    // Lives as long as the process: watchers stop on their own, and the
    // descriptor goes with the process.
    static FolderEvents* events = new FolderEvents();
    return *events;
}

bool FolderEvents::add(const std::filesystem::path& folder, std::uint32_t mask, Listener& listener)
{
    remove(listener);
    if (fd_ < 0) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return false;
        source_ = g_unix_fd_add(fd_, G_IO_IN, &FolderEvents::onReadable, this);
    }
    // The same folder watched twice (two windows on one project) gives the
    // same watch; every watcher asks for the same events.
    const int wd = inotify_add_watch(fd_, folder.c_str(), mask);
    if (wd < 0) return false;
    byWatch_[wd].push_back(&listener);
    watchOf_[&listener] = wd;
    return true;
}

void FolderEvents::remove(Listener& listener)
{
    const auto found = watchOf_.find(&listener);
    if (found == watchOf_.end()) return;
    const int wd = found->second;
    watchOf_.erase(found);
    auto& listeners = byWatch_[wd];
    std::erase(listeners, &listener);
    if (listeners.empty()) {
        byWatch_.erase(wd);
        inotify_rm_watch(fd_, wd);
    }
}

void FolderEvents::dispatch(int wd, std::uint32_t mask)
{
    const auto found = byWatch_.find(wd);
    if (found == byWatch_.end()) return;
    // A watch the kernel ended is gone, and its number may come back for
    // another folder: forget it before anyone hears of it.
    const bool lost = (mask & IN_IGNORED) != 0;
    const std::vector<Listener*> listeners = found->second;
    if (lost) {
        byWatch_.erase(found);
        for (Listener* listener : listeners) watchOf_.erase(listener);
    }
    for (Listener* listener : listeners) {
        // One listener's answer may stop another.
        if (!lost) {
            const auto still = byWatch_.find(wd);
            if (still == byWatch_.end() || std::ranges::find(still->second, listener) == still->second.end()) continue;
        }
        listener->folderEvents(mask, lost);
    }
}

int FolderEvents::onReadable(int fd, GIOCondition, void* data)
{
    auto* self = static_cast<FolderEvents*>(data);
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were dropped, for any folder: every watcher looks again.
                std::vector<int> watches;
                for (const auto& [wd, listeners] : self->byWatch_) watches.push_back(wd);
                for (const int wd : watches) self->dispatch(wd, IN_Q_OVERFLOW);
                continue;
            }
            self->dispatch(event->wd, event->mask);
        }
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace sorvane::panels
