/*
 * Watches a single file with a GIO monitor and calls onChange when an event means its content is
 * newly in place. The constructor connects the signal with the object itself as user data, so the
 * object must not move, and stop must disconnect before it goes away.
 */
#include "workspace/library/GioFileChangeWatch.h"

namespace sorvane::workspace {

GioFileChangeWatch::GioFileChangeWatch(const std::filesystem::path& url, std::function<void()> onChange)
    : watched_(g_file_new_for_path(url.c_str())), onChange_(std::move(onChange))
{
    // WATCH_MOVES makes GIO report the renamed and moved-in events that onChanged relies on.
    monitor_ = g_file_monitor_file(watched_, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
    if (monitor_) handler_ = g_signal_connect(monitor_, "changed", G_CALLBACK(&GioFileChangeWatch::onChanged), this);
}

GioFileChangeWatch::~GioFileChangeWatch()
{
    stop();
    g_object_unref(watched_);
}

void GioFileChangeWatch::stop()
{
    // Makes a repeated stop harmless, as when the destructor runs after an explicit call.
    if (!monitor_) return;
    g_signal_handler_disconnect(monitor_, handler_);
    g_file_monitor_cancel(monitor_);
    g_object_unref(monitor_);
    monitor_ = nullptr;
    handler_ = 0;
}

void GioFileChangeWatch::onChanged(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer data)
{
    auto* self = static_cast<GioFileChangeWatch*>(data);
    bool changed = false;
    switch (event) {
    // Plain changed events fall to the default branch; the hint that follows a burst of writes is
    // awaited instead.
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_MOVED_IN:
        changed = g_file_equal(file, self->watched_);
        break;
    case G_FILE_MONITOR_EVENT_RENAMED:
        // Another file of the folder renamed over this one.
        changed = other && g_file_equal(other, self->watched_);
        break;
    default:
        break;
    }
    if (changed && self->onChange_) self->onChange_();
}

WorkspaceLibrary::WatchFileFunction GioFileChangeWatch::function()
{
    return [](const std::filesystem::path& url, std::function<void()> onChange) -> std::unique_ptr<FileChangeWatch> {
        auto watch = std::make_unique<GioFileChangeWatch>(url, std::move(onChange));
        // A failed monitor becomes a null pointer, so the library never receives a watch that
        // cannot report.
        if (!watch->isWatching()) return nullptr;
        return watch;
    };
}

}  // namespace sorvane::workspace
