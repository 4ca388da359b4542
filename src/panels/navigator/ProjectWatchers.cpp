#include "panels/navigator/ProjectWatchers.h"

namespace sorvane::panels {

ProjectWatchers::ProjectWatchers(concurrency::Clock& clock, std::function<void()> onChange)
    : clock_(clock), onChange_(std::move(onChange))
{
}

void ProjectWatchers::sync(const std::set<std::filesystem::path>& wanted)
{
    for (const auto& folder : wanted) {
        // A watcher whose folder went away watches nothing at that path any
        // more, even when a folder of the same name is back.
        const auto found = watchers_.find(folder);
        if (found != watchers_.end() && !found->second->lostFolder()) continue;
        watchers_.insert_or_assign(folder, std::make_unique<DirectoryWatcher>(folder, clock_, [this] {
                                       if (onChange_) onChange_();
                                   }));
    }
    for (auto it = watchers_.begin(); it != watchers_.end();) {
        if (wanted.contains(it->first)) {
            ++it;
            continue;
        }
        it->second->stop();
        it = watchers_.erase(it);
    }
}

void ProjectWatchers::stopAll()
{
    for (auto& [folder, watcher] : watchers_) watcher->stop();
    watchers_.clear();
}

}  // namespace sorvane::panels
