#pragma once

#include <filesystem>
#include <string>

namespace sorvane::workspace {

/// Holds the one import into an output folder, against this process and
/// others: a process-wide set of held folders, then an exclusive flock on
/// "<lockDirectory>/stars-<sha256 of the folder's scope>.lock". The scope is
/// the folder's resolved path lower-cased. Destroying the object releases
/// the lock; the lock file stays.
class StarsRunLock {
public:
    /// Throws StarsImportFailure: alreadyRunning, or outputDirectoryInvalid
    /// when the lock folder or file cannot be set up.
    StarsRunLock(const std::filesystem::path& outputDirectory, const std::filesystem::path& lockDirectory);
    ~StarsRunLock();
    StarsRunLock(const StarsRunLock&) = delete;
    StarsRunLock& operator=(const StarsRunLock&) = delete;

    const std::string& scope() const { return scope_; }

    static std::string scopeOf(const std::filesystem::path& outputDirectory);
    static std::filesystem::path lockFileURL(const std::filesystem::path& outputDirectory,
                                             const std::filesystem::path& lockDirectory);

private:
    int descriptor_ = -1;
    std::string scope_;
};

}  // namespace sorvane::workspace
