#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sorvane::workspace {

/// Why saved bookmark data gave no usable folder. Carries no message: the
/// library reports it as lost access with the stored path.
struct FolderAccessError {
    enum class Case {
        stale,               ///< resolved, but the folder at `path` cannot be reached
        unreadableBookmark,  ///< the data names no folder
    };
    Case kind = Case::unreadableBookmark;
    std::string path;

    static FolderAccessError stale(std::string path) { return {Case::stale, std::move(path)}; }
    static FolderAccessError unreadableBookmark() { return {Case::unreadableBookmark, {}}; }

    bool operator==(const FolderAccessError&) const = default;
};

/// The folder a bookmark names, or why there is none.
using FolderAccessResult = std::variant<std::filesystem::path, FolderAccessError>;

/// Keeps the library folder across launches with a bookmark of our own: the
/// folder's path with its device and inode, so that a folder replaced by
/// another of the same name is noticed and the bookmark renewed. Linux has no
/// per-folder permission to start or end, so access is bookkeeping only; the
/// start and stop calls stay paired all the same. Main thread only.
class FolderAccess {
public:
    using SandboxTest = std::function<bool()>;
    using BookmarkData = std::vector<std::uint8_t>;

    /// True when the environment holds APP_SANDBOX_CONTAINER_ID (any value).
    static bool defaultIsSandboxed();

    explicit FolderAccess(SandboxTest isSandboxed = &FolderAccess::defaultIsSandboxed);

    /// Ends the current access, starts access to the folder the user just
    /// chose and returns its bookmark data; nothing when none could be made
    /// (the folder cannot be examined). Access stays started either way.
    std::optional<BookmarkData> beginAccess(const std::filesystem::path& url);

    /// Turns saved data back into the folder, starts access to it and checks
    /// that it can be reached. When the data was stale (the folder at the path
    /// is another one now) fresh data is made and handed to `onRefresh`
    /// once. Failures: unreadableBookmark (the earlier access is untouched),
    /// stale (no access is left started).
    FolderAccessResult resolve(const BookmarkData& bookmark, const std::function<void(BookmarkData)>& onRefresh);

    /// Ends the current access, if any; resets both fields in every case.
    void stopAccess();

    const std::optional<std::filesystem::path>& currentURL() const { return currentURL_; }
    bool didStartAccess() const { return didStartAccess_; }

private:
    bool startAccess(const std::filesystem::path& url);

    std::optional<std::filesystem::path> currentURL_;
    bool didStartAccess_ = false;
    SandboxTest isSandboxed_;
};

}  // namespace sorvane::workspace
