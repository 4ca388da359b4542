#include "panels/navigator/ProjectWatchers.h"

namespace sorvane::panels {

ProjectWatchers::ProjectWatchers(concurrency::Clock& clock, std::function<void()> onChange)
    : clock_(clock), onChange_(std::move(onChange))
{
}

void ProjectWatchers::sync(const std::set<std::filesystem::path>& wanted)
{
    for (const auto& folder : wanted) {
        if (!watchers_.contains(folder))
            watchers_.emplace(folder, std::make_unique<DirectoryWatcher>(folder, clock_, [this] {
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
