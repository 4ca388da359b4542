/*
 * Stores pictures beside a document as numbered files. Each write lists the picture folder for its
 * largest number, picks the next one and creates that file only if the name is still free. The
 * listing reserves nothing, so two writers can pick the same number; the exclusive create decides
 * who gets it, and the loser lists again.
 */
#include "preview/core/DocumentPictures.h"

#include "platform/files/AtomicFile.h"
#include "preview/core/detail/DocumentPictureWriting.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <sys/stat.h>

namespace sorvane::preview {
namespace {

// A name without its last extension; a leading dot does not start one.
std::string_view withoutLastExtension(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::optional<std::int64_t> pictureNumber(std::string_view name) {
    auto base = withoutLastExtension(name);
    if (base.empty()) return std::nullopt;
    // Digits are checked first because from_chars also accepts a minus sign: "-3.png" would
    // otherwise count as a number.
    for (char c : base)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(base.data(), base.data() + base.size(), value);
    // A number too large for 64 bits, such as 9223372036854775808.png, is out of range and so is
    // ignored like any other name.
    if (error != std::errc() || end != base.data() + base.size()) return std::nullopt;
    return value;
}

// Pictures get the permissions any new file of the user gets: the process
// umask, read without changing it (umask() itself would race other threads).
mode_t newFileMode() {
    // Used when no "Umask:" line can be read, and gives files the mode 0644. A umask of 077 read
    // below gives 0600 instead.
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            mask = static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            break;
        }
    }
    return 0666 & ~mask;
}

// Another writer can only take a few numbers between our listing and our
// create; past this many collisions something else is wrong.
constexpr int kMaximumAttempts = 64;

}  // namespace

std::filesystem::path pictureFolder(const std::filesystem::path& document) {
    std::string name(withoutLastExtension(document.filename().string()));
    // Documents that differ only in their last extension, such as Trip.md and Trip.txt, share one
    // folder and one run of numbers.
    return document.parent_path() / (name + "-pictures");
}

platform::FileResult<std::string> nextPictureFileName(const std::filesystem::path& folder,
                                                      std::string_view fileExtension) {
    std::optional<std::int64_t> largest;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error && error != std::errc::no_such_file_or_directory)
        return platform::fileErrorFromErrno(error.value(), "list", folder);
    if (!error) {
        while (entries != std::filesystem::directory_iterator()) {
            auto number = pictureNumber(entries->path().filename().string());
            if (number && (!largest || *number > *largest)) largest = number;
            entries.increment(error);
            // A listing that broke off must not pass for a complete one, as the largest number
            // might be among the entries not seen.
            if (error) return platform::fileErrorFromErrno(error.value(), "list", folder);
        }
    }
    // Checked before the addition below, which would overflow.
    if (largest == std::numeric_limits<std::int64_t>::max())
        return platform::fileErrorFromErrno(EOVERFLOW, "number a new picture in", folder);
    std::int64_t next = largest ? *largest + 1 : 1;
    return std::to_string(next) + "." + std::string(fileExtension);
}

platform::FileResult<std::filesystem::path> writeDocumentPicture(std::string_view bytes,
                                                                const std::filesystem::path& document) {
    return detail::writeDocumentPicture(bytes, document, {});
}

namespace detail {

platform::FileResult<std::filesystem::path> writeDocumentPicture(
    std::string_view bytes, const std::filesystem::path& document,
    const std::function<void(const std::filesystem::path& chosen)>& beforeCreate) {
    const auto folder = pictureFolder(document);
    const mode_t mode = newFileMode();
    platform::FileError lastError = platform::fileErrorFromErrno(EEXIST, "write", folder);
    for (int attempt = 0; attempt < kMaximumAttempts; ++attempt) {
        std::error_code error;
        // Repeated on each attempt, so a folder removed in the meantime is made again; an existing
        // folder is no error.
        std::filesystem::create_directories(folder, error);
        if (error) return platform::fileErrorFromErrno(error.value(), "create", folder);

        auto name = nextPictureFileName(folder, "png");
        if (!name) return name.error();
        auto target = folder / name.value();
        // Runs between the choice of the name and its creation, so a caller that puts a file at
        // the chosen path forces the collision handled below.
        if (beforeCreate) beforeCreate(target);

        auto written = platform::writeNewFile(target, bytes, mode);
        if (written) return target;
        // Only a taken name is worth another attempt. If another writer created 3.png first, the
        // next listing sees it and gives 4.png.
        if (written.error().kind != platform::FileErrorKind::alreadyExists) return written.error();
        lastError = written.error();
    }
    return lastError;
}

}  // namespace detail
}  // namespace sorvane::preview
