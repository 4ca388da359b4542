#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace sorvane::workspace {

/// Which library is open now, for code running away from the main thread.
/// Written on the main thread; every access takes the lock and readers get
/// copies. Shared by reference (hold it in a shared_ptr).
class LibraryIdentityBox {
public:
    /// Records `rootURL` (and its lexically normal path) as the open library.
    void set(const std::filesystem::path& rootURL);
    /// No library is open.
    void clear();

    std::optional<std::string> rootPath() const;
    std::optional<std::filesystem::path> rootURL() const;

    /// The open library's root when `path` is its path, else nothing.
    std::optional<std::filesystem::path> rootURL(std::string_view path) const;

private:
    mutable std::mutex lock_;
    std::optional<std::string> rootPath_;
    std::optional<std::filesystem::path> rootURL_;
};

}  // namespace sorvane::workspace
