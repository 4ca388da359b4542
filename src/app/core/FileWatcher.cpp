#include "app/core/FileWatcher.h"

#include <glib-unix.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sorvane::app {

namespace {

constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
// The kernel reports these without being asked; IN_IGNORED also follows the
// removal of the inode and an unmount, the counterparts of a revoke.
constexpr std::uint32_t kGoneMask = IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED;

std::string descriptorLink(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

FileWatcher::FileWatcher(concurrency::GLibMainLoop& main, std::filesystem::path url, ChangeHandler onChange,
                         concurrency::Clock* timers)
    : url_(std::move(url)),
      onChange_(std::move(onChange)),
      main_(main),
      debounce_(timers ? *timers : main.clock()),
      moveResolution_(timers ? *timers : main.clock()),
      rearm_(timers ? *timers : main.clock()) {}

FileWatcher::~FileWatcher() { stop(); }

void FileWatcher::start() {
    if (source_) return;
    // An O_PATH descriptor needs no read access and follows the file through
    // renames, so /proc/self/fd tells where it went.
    const int file = ::open(url_.c_str(), O_PATH | O_CLOEXEC);
    if (file < 0) return;
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (events < 0) {
        ::close(file);
        return;
    }
    // Watching through the descriptor's link pins the watch to the very inode
    // just opened, even if the path was replaced in between.
    if (::inotify_add_watch(events, descriptorLink(file).c_str(), kWatchMask) < 0) {
        ::close(events);
        ::close(file);
        return;
    }
    fileDescriptor_ = file;
    inotifyDescriptor_ = events;
    source_ = g_unix_fd_source_new(events, G_IO_IN);
    g_source_set_callback(source_, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(&FileWatcher::onReadable)),
                          this, nullptr);
    g_source_attach(source_, main_.context());
}

void FileWatcher::stop() {
    debounce_.cancel();
    moveResolution_.cancel();
    rearm_.cancel();
    cancelSource();
}

void FileWatcher::cancelSource() {
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(std::exchange(source_, nullptr));
    }
    if (inotifyDescriptor_ >= 0) ::close(std::exchange(inotifyDescriptor_, -1));
    if (fileDescriptor_ >= 0) ::close(std::exchange(fileDescriptor_, -1));
}

gboolean FileWatcher::onReadable(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<FileWatcher*>(data);
    GSource* dispatching = self->source_;
    std::uint32_t mask = 0;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            mask |= event->mask;
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    self->handleEvent(mask);
    return self->source_ == dispatching ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void FileWatcher::handleEvent(std::uint32_t mask) {
    if (!source_) return;
    // Unlinking (and an atomic save's rename over the file) only reports a
    // changed link count while a descriptor still holds the inode; a file
    // with another hard link keeps a link, so the path decides.
    const bool gone =
        (mask & kGoneMask) || ((mask & IN_ATTRIB) && (fileWasUnlinked() || pathNoLongerNamesFile()));
    if (gone) {
        scheduleMoveResolution(currentPath());
    } else if (mask & (IN_MODIFY | IN_Q_OVERFLOW)) {
        scheduleChange();
    }
}

bool FileWatcher::fileWasUnlinked() const {
    struct stat info {};
    return fileDescriptor_ >= 0 && ::fstat(fileDescriptor_, &info) == 0 && info.st_nlink == 0;
}

bool FileWatcher::pathNoLongerNamesFile() const {
    struct stat held {};
    struct stat named {};
    if (fileDescriptor_ < 0 || ::fstat(fileDescriptor_, &held) != 0) return false;
    if (::stat(url_.c_str(), &named) != 0) return true;
    return named.st_dev != held.st_dev || named.st_ino != held.st_ino;
}

std::optional<std::filesystem::path> FileWatcher::currentPath() const {
    if (fileDescriptor_ < 0 || fileWasUnlinked()) return std::nullopt;
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(descriptorLink(fileDescriptor_).c_str(), buffer, sizeof buffer);
    // A full buffer may mean a truncated path, which must not be followed.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer || buffer[0] != '/') return std::nullopt;
    return std::filesystem::path(std::string(buffer, static_cast<std::size_t>(length)));
}

void FileWatcher::scheduleChange() {
    debounce_.schedule(kChangeDebounce, [this] {
        const ChangeHandler handler = onChange_;
        if (handler) handler();
    });
}

void FileWatcher::scheduleMoveResolution(std::optional<std::filesystem::path> currentPath) {
    moveResolution_.cancel();
    debounce_.cancel();
    cancelSource();
    moveResolution_.schedule(kMoveResolutionDelay,
                             [this, currentPath = std::move(currentPath)] { resolveMove(currentPath); });
}

void FileWatcher::resolveMove(const std::optional<std::filesystem::path>& currentPath) {
    const FileWatcherMoveResolution outcome = resolveFileWatcherMove(url_, currentPath);
    switch (outcome.kind) {
    case FileWatcherMoveResolution::Kind::reloadOriginal:
        start();
        scheduleChange();
        break;
    case FileWatcherMoveResolution::Kind::followRename:
        if (const RenameHandler handler = onRename_) handler(outcome.url);
        break;
    case FileWatcherMoveResolution::Kind::unavailable:
        rearmLater();
        break;
    }
}

void FileWatcher::rearmLater() {
    cancelSource();
    // Cancellable, unlike a bare delayed block: a stop() in between must not
    // be undone by a late re-open.
    rearm_.schedule(kRearmDelay, [this] { start(); });
}

}  // namespace sorvane::app
