#include "panels/navigator/DirectoryWatcher.h"

#include <sys/inotify.h>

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
    watching_ = FolderEvents::shared().add(folder, kEntryEvents | IN_DONT_FOLLOW, *this);
}

DirectoryWatcher::~DirectoryWatcher() { stop(); }

void DirectoryWatcher::stop()
{
    *alive_ = false;
    if (timer_) clock_.cancel(timer_);
    timer_ = 0;
    if (watching_) FolderEvents::shared().remove(*this);
    watching_ = false;
}

void DirectoryWatcher::folderEvents(std::uint32_t mask, bool lost)
{
    if (lost) watching_ = false;
    if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) lostFolder_ = true;
    // Events were dropped: the entry list may have changed.
    if (mask & (kEntryEvents | IN_Q_OVERFLOW)) {
        if (mask & kEntryEvents) ++eventsSeen_;
        scheduleChange();
    }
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
