#pragma once

#include <glib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

namespace sorvane::panels {

/// The one inotify instance that every folder watcher of the process shares.
/// A user may hold only a few instances (128 on many systems), and a project
/// tree can watch hundreds of folders; one instance with a watch per folder
/// leaves the rest to other programs. Main thread only; events are read on
/// the default GLib main context.
class FolderEvents {
public:
    class Listener {
    public:
        /// Events for the watch this listener was added with. `lost` is set
        /// when the watch has ended (the folder deleted, moved, unmounted) and
        /// will give nothing more; the listener is then no longer registered.
        virtual void folderEvents(std::uint32_t mask, bool lost) = 0;

    protected:
        ~Listener() = default;
    };

    static FolderEvents& shared();

    /// Starts telling `listener` about `mask` events of `folder`; false when
    /// the folder cannot be watched. A listener holds at most one watch.
    bool add(const std::filesystem::path& folder, std::uint32_t mask, Listener& listener);
    /// Stops telling `listener`; the folder's watch ends with its last
    /// listener. Harmless for a listener that holds no watch.
    void remove(Listener& listener);

    /// The shared descriptor, -1 before the first watch.
    int fileDescriptor() const { return fd_; }

private:
    FolderEvents() = default;
    static int onReadable(int fd, GIOCondition condition, void* self);
    void dispatch(int wd, std::uint32_t mask);

    int fd_ = -1;
    unsigned source_ = 0;
    std::map<int, std::vector<Listener*>> byWatch_;
    std::map<Listener*, int> watchOf_;
};

}  // namespace sorvane::panels
