#pragma once

#include "workspace/library/WorkspaceLibrary.h"

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace sorvane::workspace {

/// A watch of one file through a GIO file monitor: `onChange` runs on the
/// thread whose default main context was current when the watch began (the
/// main thread), after a write has finished or when another file was moved
/// or created in its place, as an atomic save does. Deleting the file
/// reports nothing. Confined to that thread.
class GioFileChangeWatch final : public FileChangeWatch {
public:
    /// Watches nothing (and reports nothing) when the file cannot be watched.
    GioFileChangeWatch(const std::filesystem::path& url, std::function<void()> onChange);
    ~GioFileChangeWatch() override;

    GioFileChangeWatch(const GioFileChangeWatch&) = delete;
    GioFileChangeWatch& operator=(const GioFileChangeWatch&) = delete;

    /// After this, onChange never runs.
    void stop() override;
    bool isWatching() const { return monitor_ != nullptr; }

    /// The watch function of the workspace library over this class.
    static WorkspaceLibrary::WatchFileFunction function();

private:
    static void onChanged(GFileMonitor* monitor, GFile* file, GFile* other, GFileMonitorEvent event, gpointer data);

    GFile* watched_ = nullptr;
    GFileMonitor* monitor_ = nullptr;
    gulong handler_ = 0;
    std::function<void()> onChange_;
};

}  // namespace sorvane::workspace
