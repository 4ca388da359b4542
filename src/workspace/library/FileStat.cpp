/*
 * Examines one directory entry with a single statx call and turns the answer into a FileStat.
 * Times pass through a clamping conversion, and device and inode are hashed into one 64-bit
 * identity. A field the file system did not supply keeps its FileStat default.
 */
#include "workspace/library/detail/FileStat.h"

#include "platform/files/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace sorvane::workspace::detail {

namespace {

std::uint64_t mix(std::uint64_t x)
{
    // splitmix64 finaliser: spreads device and inode bits over the whole word.
    x += 0x9e3779b97f4a7c15ULL;
    // Both multipliers are odd and each shift-xor can be undone, so distinct inputs stay distinct.
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

LibraryDate toDate(const struct statx_timestamp& ts)
{
    // A date past what the date type holds is held as the latest one there
    // is, so that it still sorts after every other.
    if (auto date = platform::fileTimePoint(ts.tv_sec, ts.tv_nsec)) return *date;
    // The sign of the seconds tells which end of the range was passed.
    return ts.tv_sec < 0 ? LibraryDate::min() : LibraryDate::max();
}

}  // namespace

std::uint64_t fileIdentity(std::uint32_t deviceMajor, std::uint32_t deviceMinor, std::uint64_t inode)
{
    const std::uint64_t device = (static_cast<std::uint64_t>(deviceMajor) << 32) | deviceMinor;
    // Mixing the device first keeps swapped numbers apart; a plain xor would give device 1 with
    // inode 2 and device 2 with inode 1 the same value, 3.
    const std::uint64_t id = mix(mix(device) ^ inode);
    // A computed identity is never 0.
    return id == 0 ? 1 : id;
}

std::optional<FileStat> statAt(int dirFd, const char* name, bool followLinks)
{
    struct statx buffer {};
    const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO | STATX_BTIME;
    const int flags = (followLinks ? 0 : AT_SYMLINK_NOFOLLOW) | AT_STATX_SYNC_AS_STAT;
    if (::statx(dirFd, name, flags, mask, &buffer) != 0) return std::nullopt;

    FileStat result;
    // The returned mask says which fields are filled in; creation time in particular is missing on
    // some file systems.
    if (buffer.stx_mask & STATX_TYPE) {
        if (S_ISREG(buffer.stx_mode)) result.type = FileStat::Type::regular;
        else if (S_ISDIR(buffer.stx_mode)) result.type = FileStat::Type::directory;
        else if (S_ISLNK(buffer.stx_mode)) result.type = FileStat::Type::symbolicLink;
    }
    if (buffer.stx_mask & STATX_SIZE) result.byteCount = static_cast<std::int64_t>(buffer.stx_size);
    if (buffer.stx_mask & STATX_MTIME) result.modified = toDate(buffer.stx_mtime);
    if (buffer.stx_mask & STATX_BTIME) result.created = toDate(buffer.stx_btime);
    if (buffer.stx_mask & STATX_INO) {
        result.fileID = fileIdentity(buffer.stx_dev_major, buffer.stx_dev_minor, buffer.stx_ino);
    }
    return result;
}

}  // namespace sorvane::workspace::detail
