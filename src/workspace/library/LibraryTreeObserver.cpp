#include "workspace/library/LibraryTreeObserver.h"

#include "platform/filetypes/FileTypes.h"
#include "platform/log/Logger.h"
#include "workspace/library/FileURL.h"
#include "workspace/library/detail/InotifyWatchHook.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <unordered_map>

namespace sorvane::workspace {

namespace detail {

namespace {

int systemAddWatch(int fd, const char* path, std::uint32_t mask)
{
    return ::inotify_add_watch(fd, path, mask);
}

AddWatchFunction currentAddWatch = &systemAddWatch;
EventsReadFunction currentEventsRead = nullptr;
std::atomic<std::size_t> runningReaders{0};

}  // namespace

void setEventsReadFunction(EventsReadFunction function)
{
    currentEventsRead = function;
}

std::size_t runningTreeObservers()
{
    return runningReaders.load();
}

void setAddWatchFunction(AddWatchFunction function)
{
    currentAddWatch = function ? function : &systemAddWatch;
}

AddWatchFunction addWatchFunction()
{
    return currentAddWatch;
}

}  // namespace detail

namespace {

constexpr std::uint32_t kTreeMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM
    | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr std::uint32_t kAncestorMask = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;
// The root's own folder also tells when a folder takes the root's name, and
// when the root's entry goes: a link as root sends nothing else then.
constexpr std::uint32_t kParentMask = kAncestorMask | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

const platform::Logger& logger()
{
    static const platform::Logger log{platform::appSubsystem(), "library"};
    return log;
}

// What the main loop sees of the observer; touched on the main thread only.
struct Box {
    LibraryTreeObserver::ChangeHandler onChange;
    LibraryTreeObserver::ProblemHandler onProblem;
    bool active = true;
};

// Set from the first change until the gathering timer fires; shared with the
// timer, which may fire after the reader has gone.
struct Gathering {
    std::atomic<bool> pending{false};
};

struct Watch {
    std::string relativePath;  // "" for the root
    int level = 0;
    bool ancestor = false;
    bool holdsRoot = false;  // the ancestor whose entry the root is
};

struct WalkFailures {
    std::size_t count = 0;
    std::string firstPath;
    int firstError = 0;
};

bool leadsToFolder(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isEnteredName(const char* name)
{
    return name[0] != '.' && !platform::skippedDirectoryNames().contains(std::string_view(name));
}

}  // namespace

struct LibraryTreeObserver::Reader {
    Reader(concurrency::MainLoop& mainLoop, std::filesystem::path rootPath, double latencySeconds, int depthLimit)
        : main(mainLoop),
          // "lib/" and "lib/." would make the folder its own ancestor, whose
          // narrower watch then replaces the root's.
          root(standardizedFileURL(rootPath)),
          latency(std::chrono::duration_cast<concurrency::Clock::Duration>(
              std::chrono::duration<double>(latencySeconds > 0 ? latencySeconds : 0))),
          maxDepth(depthLimit)
    {
    }

    ~Reader()
    {
        if (inotifyFd >= 0) ::close(inotifyFd);
        if (wakeFd >= 0) ::close(wakeFd);
    }

    std::filesystem::path absolute(const std::string& relativePath) const
    {
        return relativePath.empty() ? root : root / relativePath;
    }

    // Adds watches for the folder and the folders below it that a scan enters.
    void walk(const std::string& relativePath, int level, WalkFailures& failures)
    {
        const auto path = absolute(relativePath);
        const std::uint32_t mask = relativePath.empty() ? kTreeMask : (kTreeMask | IN_DONT_FOLLOW);
        const int wd = detail::addWatchFunction()(inotifyFd, path.c_str(), mask);
        if (wd < 0) {
            // A folder below the root that went, or became a file or a link,
            // before it could be watched leaves nothing unwatched: its
            // parent's watch tells of what took its place.
            if (!relativePath.empty() && (errno == ENOENT || errno == ENOTDIR)) return;
            if (failures.count++ == 0) {
                failures.firstPath = path.string();
                failures.firstError = errno;
            }
            return;
        }
        if (auto old = byPath.find(relativePath); old != byPath.end() && old->second != wd) watches.erase(old->second);
        // The folder was watched under another name whose move went unseen
        // (lost events): that name no longer leads to this watch.
        if (auto known = watches.find(wd); known != watches.end() && !known->second.ancestor &&
                                           known->second.relativePath != relativePath) {
            if (auto stale = byPath.find(known->second.relativePath); stale != byPath.end() && stale->second == wd) {
                byPath.erase(stale);
            }
        }
        watches[wd] = Watch{relativePath, level, false};
        byPath[relativePath] = wd;
        treeWatchCount.store(byPath.size());

        if (level + 1 >= maxDepth) return;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (relativePath.empty() ? 0 : O_NOFOLLOW));
        if (fd < 0) return;
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        std::vector<std::string> children;
        while (const dirent* entry = ::readdir(dir)) {
            if (!isEnteredName(entry->d_name)) continue;
            bool isDirectory = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info {};
                isDirectory = ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
            }
            if (isDirectory) children.emplace_back(entry->d_name);
        }
        ::closedir(dir);
        for (const auto& child : children) {
            walk(relativePath.empty() ? child : relativePath + "/" + child, level + 1, failures);
        }
    }

    void watchAncestors()
    {
        bool parent = true;
        for (auto folder = root.parent_path(); !folder.empty(); folder = folder.parent_path()) {
            const int wd = ::inotify_add_watch(inotifyFd, folder.c_str(), parent ? kParentMask : kAncestorMask);
            if (wd >= 0) {
                watches[wd] = Watch{{}, -1, true, parent};
            } else {
                logger().debug("cannot watch {} for moves: {}", folder.string(), std::strerror(errno));
            }
            parent = false;
            if (folder == folder.root_path()) break;
        }
    }

    // Lets go of every folder of the tree: they belong to a folder that no
    // longer is the one at the root's path.
    void dropTree()
    {
        for (const auto& [relativePath, wd] : byPath) {
            ::inotify_rm_watch(inotifyFd, wd);
            watches.erase(wd);
        }
        byPath.clear();
        treeWatchCount.store(0);
    }

    void removeSubtree(const std::string& relativePath)
    {
        const auto drop = [this](std::map<std::string, int>::iterator it) {
            ::inotify_rm_watch(inotifyFd, it->second);
            watches.erase(it->second);
            return byPath.erase(it);
        };
        if (auto self = byPath.find(relativePath); self != byPath.end()) drop(self);
        // Names such as "notes-old" sort between "notes" and "notes/...", so
        // the folders below start at the prefix, not at the folder itself.
        const std::string prefix = relativePath + "/";
        for (auto it = byPath.lower_bound(prefix); it != byPath.end() && it->first.starts_with(prefix);) it = drop(it);
        treeWatchCount.store(byPath.size());
    }

    void forget(int wd)
    {
        const auto it = watches.find(wd);
        if (it == watches.end()) return;
        if (!it->second.ancestor) {
            const auto path = byPath.find(it->second.relativePath);
            if (path != byPath.end() && path->second == wd) byPath.erase(path);
            treeWatchCount.store(byPath.size());
        }
        watches.erase(it);
    }

    void report(const WalkFailures& failures)
    {
        if (failures.count == 0) return;
        std::string reason = std::strerror(failures.firstError);
        if (failures.firstError == ENOSPC) {
            reason = "已达到系统可监视文件夹的上限（fs.inotify.max_user_watches）";
        }
        // The workspace shows this text as it stands, beside its other texts.
        const std::string message =
            failures.count == 1
                ? fmt::format("“{}”中的变化不会被自动发现：{}。请用“刷新资料库”查看。", failures.firstPath, reason)
                : fmt::format("“{}”和另外 {} 个文件夹中的变化不会被自动发现：{}。请用“刷新资料库”查看。",
                              failures.firstPath, failures.count - 1, reason);
        logger().error("{}", message);
        main.post(concurrency::MainJob([box = box, message] {
            if (box->active && box->onProblem) box->onProblem(message);
        }));
    }

    // Returns true when something below the root changed.
    bool handle(const inotify_event& event, WalkFailures& failures, bool& rewalk)
    {
        if (event.mask & IN_Q_OVERFLOW) {
            rewalk = true;
            return true;
        }
        const auto found = watches.find(event.wd);
        if (found == watches.end()) return false;
        const Watch watch = found->second;
        if (event.mask & IN_IGNORED) {
            forget(event.wd);
            return watch.relativePath.empty() && !watch.ancestor;
        }
        if (watch.ancestor) {
            if (watch.holdsRoot && event.len > 0 && root.filename() == event.name) {
                // A folder made or moved under the root's name (a fresh
                // clone, a restored backup, a regenerated folder swapped in,
                // a link pointed elsewhere) is the library from now on,
                // whatever became of the one watched so far.
                if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && ((event.mask & IN_ISDIR) || leadsToFolder(root))) {
                    dropTree();
                    walk("", 0, failures);
                }
                return true;
            }
            return (event.mask & (IN_MOVE_SELF | IN_DELETE_SELF)) != 0;
        }
        if (event.mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT)) return true;
        if (event.len == 0 || event.name[0] == '\0') return true;
        // Hidden entries (editor swap files, say) never reach a snapshot.
        if (event.name[0] == '.') return false;
        if (event.mask & IN_ISDIR) {
            const std::string child = watch.relativePath.empty() ? event.name : watch.relativePath + "/" + event.name;
            if (event.mask & IN_MOVED_FROM) removeSubtree(child);
            if ((event.mask & (IN_CREATE | IN_MOVED_TO)) && watch.level + 1 < maxDepth && isEnteredName(event.name)) {
                walk(child, watch.level + 1, failures);
            }
        }
        return true;
    }

    void run()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        std::vector<std::string> names;
        while (true) {
            pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, -1);
            if (ready < 0 && errno != EINTR) break;
            if (fds[1].revents) break;
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                WalkFailures failures;
                bool changed = false;
                bool rewalk = false;
                while (true) {
                    const ssize_t length = ::read(inotifyFd, buffer, sizeof buffer);
                    if (length <= 0) break;
                    for (ssize_t offset = 0; offset < length;) {
                        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                        changed = handle(*event, failures, rewalk) || changed;
                        if (detail::currentEventsRead) names.emplace_back(event->len ? event->name : "");
                        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    }
                }
                // Lost events may include new folders: watch whatever is there now.
                if (rewalk) walk("", 0, failures);
                report(failures);
                if (changed) gather();
                if (detail::currentEventsRead) {
                    detail::currentEventsRead(names);
                    names.clear();
                }
            }
        }
    }

    // The first change starts a timer on the main loop's clock; changes
    // until it fires ride along in the same notice.
    void gather()
    {
        if (gathering->pending.exchange(true)) return;
        auto& clock = main.clock();
        gatherTimer = clock.schedule(clock.now() + latency, [&mainLoop = main, box = box, gathering = gathering] {
            gathering->pending.store(false);
            mainLoop.post(concurrency::MainJob([box] {
                if (box->active && box->onChange) box->onChange();
            }));
        });
    }

    concurrency::MainLoop& main;
    const std::filesystem::path root;
    const concurrency::Clock::Duration latency;
    const int maxDepth;
    std::shared_ptr<Box> box = std::make_shared<Box>();
    std::shared_ptr<Gathering> gathering = std::make_shared<Gathering>();
    // Written by the reader thread; read once it has been joined.
    concurrency::Clock::TimerId gatherTimer = 0;
    int inotifyFd = -1;
    int wakeFd = -1;
    std::thread thread;
    // Owned by the constructor, then by the reader thread.
    std::unordered_map<int, Watch> watches;
    std::map<std::string, int> byPath;
    std::atomic<std::size_t> treeWatchCount{0};
};

LibraryTreeObserver::LibraryTreeObserver(concurrency::MainLoop& main, std::filesystem::path root, double latency,
                                         ChangeHandler onChange, ProblemHandler onProblem, int maxDepth)
    : reader_(std::make_unique<Reader>(main, std::move(root), latency, maxDepth))
{
    reader_->box->onChange = std::move(onChange);
    reader_->box->onProblem = std::move(onProblem);
    reader_->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    reader_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    WalkFailures failures;
    if (reader_->inotifyFd < 0 || reader_->wakeFd < 0) {
        failures.count = 1;
        failures.firstPath = reader_->root.string();
        failures.firstError = errno;
    } else {
        reader_->walk("", 0, failures);
    }
    reader_->report(failures);
    if (reader_->byPath.empty()) {
        reader_.reset();
        return;
    }
    reader_->watchAncestors();
    reader_->thread = std::thread([reader = reader_.get()] { reader->run(); });
    ++detail::runningReaders;
}

LibraryTreeObserver::~LibraryTreeObserver()
{
    stop();
}

void LibraryTreeObserver::stop()
{
    if (!reader_) return;
    reader_->box->active = false;
    if (reader_->thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(reader_->wakeFd, &one, sizeof one);
        reader_->thread.join();
        --detail::runningReaders;
    }
    if (reader_->gatherTimer != 0) reader_->main.clock().cancel(reader_->gatherTimer);
    reader_.reset();
}

bool LibraryTreeObserver::isRunning() const
{
    return reader_ != nullptr;
}

std::size_t LibraryTreeObserver::watchedFolderCount() const
{
    return reader_ ? reader_->treeWatchCount.load() : 0;
}

}  // namespace sorvane::workspace
