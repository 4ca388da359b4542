#pragma once

#include "panels/navigator/DirectoryWatcher.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace sorvane::panels {

/// One DirectoryWatcher per wanted folder; every watcher reports to the same
/// callback.
class ProjectWatchers {
public:
    ProjectWatchers(concurrency::Clock& clock, std::function<void()> onChange);

    /// Starts watchers for new folders and stops those no longer wanted.
    void sync(const std::set<std::filesystem::path>& wanted);
    void stopAll();

    const std::map<std::filesystem::path, std::unique_ptr<DirectoryWatcher>>& watchers() const { return watchers_; }

private:
    concurrency::Clock& clock_;
    std::function<void()> onChange_;
    std::map<std::filesystem::path, std::unique_ptr<DirectoryWatcher>> watchers_;
};

}  // namespace sorvane::panels
