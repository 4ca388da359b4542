#include "app/core/detail/FileEvents.h"

#include <glib-unix.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include <sys/inotify.h>
#include <unistd.h>

namespace sorvane::app::detail {

namespace {

// Instances are looked up from the thread of their context; contexts of
// other threads look up at the same time.
std::mutex& registryMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}

std::map<GMainContext*, std::weak_ptr<FileEvents>>& registry() {
    static auto* instances = new std::map<GMainContext*, std::weak_ptr<FileEvents>>();
    return *instances;
}

}  // namespace

std::shared_ptr<FileEvents> FileEvents::forContext(GMainContext* context) {
    GMainContext* key = context ? context : g_main_context_default();
    const std::lock_guard lock(registryMutex());
    auto& instances = registry();
    if (const auto found = instances.find(key); found != instances.end()) {
        if (auto existing = found->second.lock()) return existing;
        instances.erase(found);
    }
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    std::shared_ptr<FileEvents> events(new FileEvents(key, fd));
    instances.emplace(key, events);
    return events;
}

FileEvents::FileEvents(GMainContext* context, int fd) : context_(g_main_context_ref(context)), fd_(fd) {
    source_ = g_unix_fd_source_new(fd_, G_IO_IN);
    g_source_set_callback(source_, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(&FileEvents::onReadable)),
                          this, nullptr);
    g_source_attach(source_, context_);
}

FileEvents::~FileEvents() {
    {
        const std::lock_guard lock(registryMutex());
        auto& instances = registry();
        if (const auto found = instances.find(context_); found != instances.end() && found->second.expired()) {
            instances.erase(found);
        }
    }
    g_source_destroy(source_);
    g_source_unref(source_);
    ::close(fd_);
    g_main_context_unref(context_);
}

bool FileEvents::add(const std::filesystem::path& path, std::uint32_t mask, Listener& listener) {
    remove(listener);
    // A file watched twice (two windows on one document, two hard links)
    // gives the same watch.
    const int wd = ::inotify_add_watch(fd_, path.c_str(), mask);
    if (wd < 0) return false;
    byWatch_[wd].push_back(&listener);
    watchOf_[&listener] = wd;
    return true;
}

void FileEvents::remove(Listener& listener) {
    // A listener stopped while others of its watch are being told is not
    // told after it.
    if (telling_) std::ranges::replace(*telling_, &listener, nullptr);
    const auto found = watchOf_.find(&listener);
    if (found == watchOf_.end()) return;
    const int wd = found->second;
    watchOf_.erase(found);
    auto& listeners = byWatch_[wd];
    std::erase(listeners, &listener);
    if (listeners.empty()) {
        byWatch_.erase(wd);
        ::inotify_rm_watch(fd_, wd);
    }
}

void FileEvents::dispatch(int wd, std::uint32_t mask) {
    const auto found = byWatch_.find(wd);
    if (found == byWatch_.end()) return;
    std::vector<Listener*> listeners = found->second;
    // A watch the kernel ended is gone, and its number may come back for
    // another file: forget it before anyone hears of it.
    if (mask & IN_IGNORED) {
        byWatch_.erase(found);
        for (Listener* listener : listeners) watchOf_.erase(listener);
    }
    telling_ = &listeners;
    for (Listener* listener : listeners) {
        if (listener) listener->fileEvents(mask);
    }
    telling_ = nullptr;
}

void FileEvents::readEvents() {
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                // Events were dropped, for any file: every watcher looks again.
                std::vector<int> watches;
                for (const auto& [wd, listeners] : byWatch_) watches.push_back(wd);
                for (const int wd : watches) dispatch(wd, IN_Q_OVERFLOW);
                continue;
            }
            dispatch(event->wd, event->mask);
        }
    }
}

gboolean FileEvents::onReadable(gint, GIOCondition, gpointer data) {
    // A listener may drop the last watch, and so the instance, while told.
    const std::shared_ptr<FileEvents> self = static_cast<FileEvents*>(data)->shared_from_this();
    self->readEvents();
    return G_SOURCE_CONTINUE;
}

}  // namespace sorvane::app::detail
