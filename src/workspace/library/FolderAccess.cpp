/*
 * Saves a chosen folder as a small binary bookmark and later turns that data back into a path.
 * beginAccess encodes the folder's path, device and inode; resolve decodes them, checks that the
 * path is reachable and compares the identity with what is there now. Both replace the current
 * access, held in currentURL_ and didStartAccess_, which stopAccess clears. The sandbox test
 * decides whether a bookmark without the security-scoped flag is acceptable.
 */
#include "workspace/library/FolderAccess.h"

#include "workspace/library/FileURL.h"
#include "workspace/library/detail/FolderBookmark.h"

#include <sys/stat.h>

#include <cstdlib>

namespace sorvane::workspace {

namespace detail {

namespace {

constexpr std::uint8_t kMagic[] = {'S', 'V', 'B', 'K'};
constexpr std::uint8_t kVersion = 1;
// The layout is magic in bytes 0 to 3, version in 4, scoped flag in 5, device in 6 to 13, inode in
// 14 to 21, and the path from 22 to the end.
constexpr std::size_t kHeaderSize = sizeof(kMagic) + 2 + 16;

void putNumber(std::vector<std::uint8_t>& out, std::uint64_t value)
{
    // Lowest byte first whatever the machine's byte order: 258 is written as 2, 1 and six zeros.
    // getNumber must mirror this.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t getNumber(const std::uint8_t* bytes)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    return value;
}

}  // namespace

std::vector<std::uint8_t> encodeBookmark(const FolderBookmark& bookmark)
{
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    out.push_back(kVersion);
    out.push_back(bookmark.securityScoped ? 1 : 0);
    putNumber(out, bookmark.device);
    putNumber(out, bookmark.inode);
    out.insert(out.end(), bookmark.path.begin(), bookmark.path.end());
    return out;
}

std::optional<FolderBookmark> decodeBookmark(const std::vector<std::uint8_t>& data)
{
    // Requiring more than the header keeps the fixed offsets below in bounds and guarantees a
    // non-empty path for front().
    if (data.size() <= kHeaderSize) return std::nullopt;
    if (!std::equal(std::begin(kMagic), std::end(kMagic), data.begin())) return std::nullopt;
    // A change to the layout needs a new version number, since data with another version is
    // rejected here.
    if (data[4] != kVersion || data[5] > 1) return std::nullopt;
    FolderBookmark bookmark;
    bookmark.securityScoped = data[5] == 1;
    bookmark.device = getNumber(&data[6]);
    bookmark.inode = getNumber(&data[14]);
    bookmark.path.assign(data.begin() + kHeaderSize, data.end());
    // Only absolute paths are accepted, and a NUL inside would cut the path short once it is
    // passed to stat as a C string.
    if (bookmark.path.front() != '/' || bookmark.path.find('\0') != std::string::npos) return std::nullopt;
    return bookmark;
}

}  // namespace detail

namespace {

struct Identity {
    std::uint64_t device;
    std::uint64_t inode;
};

std::optional<Identity> folderIdentity(const std::filesystem::path& url)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a folder gives the identity of its target.
    if (::stat(url.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<FolderAccess::BookmarkData> makeBookmark(const std::filesystem::path& url, bool securityScoped)
{
    // The bookmark holds the standardized path, while currentURL_ keeps the path as the caller
    // gave it.
    const auto standardized = standardizedFileURL(url);
    const auto identity = folderIdentity(standardized);
    if (!identity) return std::nullopt;
    return detail::encodeBookmark({standardized.string(), identity->device, identity->inode, securityScoped});
}

// Reachable: the path names something the file system can examine.
bool isReachable(const std::filesystem::path& url)
{
    struct stat info {};
    return ::stat(url.c_str(), &info) == 0;
}

}  // namespace

bool FolderAccess::defaultIsSandboxed()
{
    return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr;
}

FolderAccess::FolderAccess(SandboxTest isSandboxed) : isSandboxed_(std::move(isSandboxed)) {}

bool FolderAccess::startAccess(const std::filesystem::path&)
{
    return true;
}

std::optional<FolderAccess::BookmarkData> FolderAccess::beginAccess(const std::filesystem::path& url)
{
    stopAccess();
    didStartAccess_ = startAccess(url);
    currentURL_ = url;
    if (auto data = makeBookmark(url, true)) return data;
    if (isSandboxed_()) return std::nullopt;
    return makeBookmark(url, false);
}

FolderAccessResult FolderAccess::resolve(const BookmarkData& bookmark,
                                         const std::function<void(BookmarkData)>& onRefresh)
{
    auto decoded = detail::decodeBookmark(bookmark);
    // Inside a sandbox an unscoped bookmark counts as unreadable. This is settled before
    // stopAccess, so a rejected bookmark leaves the earlier access alone.
    if (decoded && !decoded->securityScoped && isSandboxed_()) decoded.reset();
    if (!decoded) return FolderAccessError::unreadableBookmark();

    const std::filesystem::path url(decoded->path);
    stopAccess();
    didStartAccess_ = startAccess(url);
    currentURL_ = url;

    if (!isReachable(url)) {
        // Undoes the access started just above, so a stale result leaves no current folder.
        stopAccess();
        return FolderAccessError::stale(url.string());
    }

    // Another folder now under the same name (restored from a backup, cloned
    // again): the bookmark follows the path, as the user expects, and is
    // renewed for the folder that is there now.
    const auto identity = folderIdentity(url);
    // Both numbers must match: a stored inode 40 that is now 77 on the same device means another
    // folder. A path that is no longer a directory has no identity and counts as stale too.
    const bool isStale = !identity || identity->device != decoded->device || identity->inode != decoded->inode;
    if (isStale) {
        auto fresh = makeBookmark(url, true);
        if (!fresh && !isSandboxed_()) fresh = makeBookmark(url, false);
        // Runs before resolve returns, with access to the folder already started; without fresh
        // data the callback is skipped and the path is still returned.
        if (fresh && onRefresh) onRefresh(std::move(*fresh));
    }
    return url;
}

void FolderAccess::stopAccess()
{
    didStartAccess_ = false;
    currentURL_.reset();
}

}  // namespace sorvane::workspace
