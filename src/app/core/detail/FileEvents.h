#pragma once

#include <glib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace sorvane::app::detail {

/// The one inotify instance that every file watcher of a main context
/// shares. A user may hold only a few instances (128 on many systems) for
/// all their programs together, and every open document watches its file:
/// an instance per watcher would leave later documents unwatched and other
/// programs unable to watch. The instance is opened for the first watch of
/// its context and closed with the last one; events are read on that
/// context. Confined to the thread that runs the context.
class FileEvents : public std::enable_shared_from_this<FileEvents> {
public:
    class Listener {
    public:
        /// Events of the watch this listener was added with. After IN_IGNORED
        /// (the kernel ended the watch) the listener is no longer registered.
        /// IN_Q_OVERFLOW alone means events were dropped, for any file: the
        /// listener should look again.
        virtual void fileEvents(std::uint32_t mask) = 0;

    protected:
        ~Listener() = default;
    };

    /// The instance of `context` (null: the default context), opened when
    /// it has none; null when no instance can be opened (errno tells why).
    static std::shared_ptr<FileEvents> forContext(GMainContext* context);
    ~FileEvents();
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    /// Starts telling `listener` about `mask` events of `path`; false when
    /// it cannot be watched (errno tells why). A listener holds at most one watch. Every
    /// listener of one file asks for the same events (the kernel keeps one
    /// watch, and so one mask, per file).
    bool add(const std::filesystem::path& path, std::uint32_t mask, Listener& listener);
    /// Stops telling `listener`; the file's watch ends with its last
    /// listener. Harmless for a listener that holds no watch.
    void remove(Listener& listener);

    int fileDescriptor() const { return fd_; }

private:
    FileEvents(GMainContext* context, int fd);
    static gboolean onReadable(gint fd, GIOCondition condition, gpointer self);
    void readEvents();
    void dispatch(int wd, std::uint32_t mask);

    GMainContext* const context_;
    const int fd_;
    GSource* source_ = nullptr;
    std::map<int, std::vector<Listener*>> byWatch_;
    std::map<Listener*, int> watchOf_;
    std::vector<Listener*>* telling_ = nullptr;  // the listeners being told an event
};

}  // namespace sorvane::app::detail
