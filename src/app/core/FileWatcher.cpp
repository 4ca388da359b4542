#include "app/core/FileWatcher.h"

#include "app/core/FileWatchProblem.h"
#include "platform/log/Logger.h"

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

const platform::Logger& logger() {
    static const platform::Logger logger{platform::appSubsystem(), "document"};
    return logger;
}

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
    if (events_) return;
    // An O_PATH descriptor needs no read access and follows the file through
    // renames, so /proc/self/fd tells where it went.
    const int file = ::open(url_.c_str(), O_PATH | O_CLOEXEC);
    if (file < 0) return;
    auto events = detail::FileEvents::forContext(main_.context());
    // Watching through the descriptor's link pins the watch to the very inode
    // just opened, even if the path was replaced in between.
    if (!events || !events->add(descriptorLink(file), kWatchMask, *this)) {
        const int error = errno;
        ::close(file);
        // The document shows, but a later change on disk would not: say so
        // rather than fall silent.
        const std::string message = fileWatchProblemText(url_, error);
        logger().error("{} ({})", message, url_.string());
        if (const ProblemHandler handler = onProblem_) handler(message);
        return;
    }
    fileDescriptor_ = file;
    events_ = std::move(events);
}

void FileWatcher::stop() {
    debounce_.cancel();
    moveResolution_.cancel();
    rearm_.cancel();
    cancelSource();
}

void FileWatcher::cancelSource() {
    if (events_) {
        events_->remove(*this);
        events_.reset();
    }
    if (fileDescriptor_ >= 0) ::close(std::exchange(fileDescriptor_, -1));
}

void FileWatcher::fileEvents(std::uint32_t mask) { handleEvent(mask); }

void FileWatcher::handleEvent(std::uint32_t mask) {
    if (!events_) return;
    // Unlinking (and an atomic save's rename over the file) only reports a
    // changed link count while a descriptor still holds the inode; a file
    // with another hard link keeps a link, so the path decides. Dropped
    // events may have hidden either.
    const bool gone = (mask & kGoneMask) ||
                      ((mask & (IN_ATTRIB | IN_Q_OVERFLOW)) && (fileWasUnlinked() || pathNoLongerNamesFile()));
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
    case FileWatcherMoveResolution::Kind::reloadOriginal: {
        // The problem handler, which start() may call, may drop the watcher.
        const std::weak_ptr<const char> alive = lifetime_;
        start();
        if (alive.expired()) return;
        scheduleChange();
        break;
    }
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
