/*
 * Keeps notes inside one root folder and swaps them in whole. The constructor creates and resolves
 * the root once, and contains() measures later paths against that stored text. write() checks the
 * destination, fills a hidden temporary file beside it, then renames it into place. The temporary
 * names it builds are the pattern sweepTemporaryFiles() recognises, so the name constants, the two
 * name tests and write() must change together.
 */
#include "workspace/github/StarsFileStore.h"

#include "platform/crypto/RandomUUID.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileReading.h"
#include "platform/text/Graphemes.h"
#include "workspace/github/StarsImportError.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <sys/stat.h>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view temporaryPrefix = ".zrt-stars-";
constexpr std::string_view temporarySuffix = ".tmp";
constexpr std::size_t longestComponent = 100;

bool isAllowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// Uses lstat, so a link with a missing target still counts as something there, unlike exists(),
// which follows links.
bool somethingAt(const fs::path& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0;
}

// A link whose target is missing, or that cannot be followed at all (a loop,
// a target beyond a folder that may not be searched).
bool isUnfollowableLink(const fs::path& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0;
}

bool isTemporaryName(std::string_view name) {
    return name.size() >= temporaryPrefix.size() + temporarySuffix.size() && name.starts_with(temporaryPrefix) &&
           name.ends_with(temporarySuffix);
}

// The atomic write fills a temporary file of its own beside each temporary
// note first: "." + the note's temporary name + ".tmp-" + six characters.
bool isAtomicWriteTemporaryName(std::string_view name) {
    constexpr std::string_view marker = ".tmp-";
    if (!name.starts_with('.')) return false;
    // Searches from the end because the inner name has its own ".tmp": in
    // "..zrt-stars-X.tmp.tmp-abc123" the last 11 characters are the marker plus six, and dropping
    // the first dot leaves ".zrt-stars-X.tmp". For ".tmp-abc123" cut is 0 and the length wraps to
    // "the rest", "tmp-abc123", which lacks the prefix.
    const auto cut = name.rfind(marker);
    return cut != std::string_view::npos && name.size() - cut == marker.size() + 6 &&
           isTemporaryName(name.substr(1, cut - 1));
}

// The platform's message names the hidden temporary file; the user knows
// only the note it was for.
[[noreturn]] void throwWriteError(const platform::FileError& error, const fs::path& destination) {
    // A zero code would build an error that reads as success, so EIO takes its place.
    throw std::system_error(error.code ? error.code : EIO, std::generic_category(), "write " + destination.string());
}

// The path with links resolved; a missing last component, or a last link
// that cannot be followed (a rename replaces the link, never follows it), is
// appended to its resolved parent. Nothing when it cannot be resolved.
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error).lexically_normal();
    if (error) return std::nullopt;
    fs::path target = absolute;
    // "/notes/" has an empty last component; stepping to "/notes" gives lstat the entry itself and
    // gives the append below a real name.
    if (target.has_parent_path() && !target.has_filename()) target = target.parent_path();
    if (somethingAt(target) && !isUnfollowableLink(target)) {
        auto real = fs::canonical(target, error);
        if (error) return std::nullopt;
        return real;
    }
    // Tolerates missing folders in the parent too, so a note in a subfolder that write() has yet
    // to create can still be judged.
    auto parent = fs::weakly_canonical(target.parent_path(), error);
    if (error) return std::nullopt;
    return parent / target.filename();
}

}  // namespace

// root_ keeps the caller's spelling and rootPath_ the resolved one. Paths built from root_ still
// match because contains() resolves them before comparing.
StarsFileStore::StarsFileStore(fs::path root) : root_(std::move(root)) {
    std::error_code error;
    fs::create_directories(root_, error);
    std::optional<fs::path> real;
    if (!error) {
        real = fs::canonical(root_, error);
        // is_directory resets error when it succeeds, so "not a directory" is filled in only if
        // the check itself reported nothing.
        if (!error && !fs::is_directory(*real, error) && !error) error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error || !real) {
        throw StarsImportFailure(
            StarsImportError::outputDirectoryInvalid("无法创建或访问 " + root_.string() + "：" + error.message()));
    }
    rootPath_ = real->string();
}

void StarsFileStore::sweepTemporaryFiles() const {
    // The names are collected before the first deletion, so removing files cannot disturb the
    // directory walk.
    for (const auto& name : listFileNames()) {
        if (isTemporaryName(name) || isAtomicWriteTemporaryName(name)) {
            std::error_code ignored;
            fs::remove(fs::path(rootPath_) / name, ignored);
        }
    }
}

std::vector<std::string> StarsFileStore::listFileNames() const {
    std::vector<std::string> names;
    std::error_code error;
    // A failure partway ends the loop and returns the names read so far.
    for (fs::directory_iterator it(rootPath_, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

// Works on whole user-visible characters: a multi-byte one becomes a single "_", so "a é" gives
// "a__". Different inputs can give the same result, as "a b" and "a_b" do.
std::optional<std::string> StarsFileStore::sanitizeComponent(std::string_view component) {
    std::string out;
    const auto boundaries = platform::graphemeBoundaries(component);
    for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
        const auto cluster = component.substr(boundaries[i], boundaries[i + 1] - boundaries[i]);
        out += cluster.size() == 1 && isAllowed(cluster[0]) ? cluster[0] : '_';
    }
    // Leading dots go so that no hidden name results; a component made only of dots ends up empty
    // and is refused.
    const auto firstKept = out.find_first_not_of('.');
    out.erase(0, firstKept == std::string::npos ? out.size() : firstKept);
    // Overlong names are refused, not cut. With two parts of at most 100 bytes, fileName() yields
    // at most 100 + 2 + 100 + 3 = 205 bytes.
    if (out.empty() || out == "." || out == ".." || out.size() > longestComponent) return std::nullopt;
    return out;
}

std::optional<std::string> StarsFileStore::fileName(std::string_view owner, std::string_view repo) {
    auto safeOwner = sanitizeComponent(owner);
    auto safeRepo = sanitizeComponent(repo);
    if (!safeOwner || !safeRepo) return std::nullopt;
    return *safeOwner + "--" + *safeRepo + ".md";
}

bool StarsFileStore::isPlainFileName(std::string_view name) {
    // A NUL is refused as well, since system calls would end the name there and reach a different
    // entry.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Joining an absolute path discards root_: "/x" stays "/x". isPlainFileName() turns such names
// down.
fs::path StarsFileStore::url(std::string_view fileName) const { return root_ / fs::path(fileName); }

bool StarsFileStore::exists(const fs::path& path) const {
    std::error_code error;
    return fs::exists(path, error);
}

std::optional<std::string> StarsFileStore::read(const fs::path& path) const {
    auto bytes = platform::readWholeFile(path);
    if (!bytes) return std::nullopt;
    return std::move(bytes.value());
}

void StarsFileStore::remove(const fs::path& path) const {
    std::error_code error;
    // fs::remove reports a missing file as false without an error; here that becomes a failure
    // too.
    if (!fs::remove(path, error) && !error) error = std::make_error_code(std::errc::no_such_file_or_directory);
    if (error) throw std::system_error(error, "remove " + path.string());
}

bool StarsFileStore::contains(const fs::path& path) const {
    const auto real = resolved(path);
    if (!real) return false;
    const std::string text = real->string();
    // The character after the prefix must be a slash, or "/notes-old/a.md" would pass as inside
    // "/notes". A root that already ends in a slash, such as "/", needs no second one.
    return text == rootPath_ || (text.size() > rootPath_.size() && text.starts_with(rootPath_) &&
                                 (rootPath_.ends_with('/') || text[rootPath_.size()] == '/'));
}

void StarsFileStore::write(std::string_view bytes, const fs::path& destination, bool replacingExisting) {
    const std::string lastComponent = destination.filename().string();
    // Checked before any folder is created, so a refused destination leaves nothing behind.
    if (!contains(destination)) {
        throw StarsImportFailure(StarsImportError::outputDirectoryInvalid("写入目标越界：" + lastComponent));
    }
    const fs::path parent = destination.parent_path();
    std::error_code error;
    fs::create_directories(parent, error);
    if (error) throw std::system_error(error, "create " + parent.string());

    // Sits in the destination's own folder so that the final rename stays within one file system,
    // where it is atomic.
    const fs::path temporary =
        parent / (std::string(temporaryPrefix) + platform::randomUUIDString() + std::string(temporarySuffix));
    const auto cleanUp = [&] {
        std::error_code ignored;
        fs::remove(temporary, ignored);
    };
    try {
        // Thrown inside the try block, so an injected failure runs the same cleanup as a real one.
        if (injectFailure) {
            if (auto failure = injectFailure(destination, StarsWriteStage::temporaryWrite)) std::rethrow_exception(failure);
        }
        if (auto written = platform::writeFileAtomically(temporary, bytes, 0644); !written) {
            throwWriteError(written.error(), destination);
        }
        // Looked up after the slow temporary write, which keeps the gap before publishing short.
        const bool present = somethingAt(destination);
        if (present && !replacingExisting) throw StarsImportFailure(StarsImportError::destinationExists(lastComponent));
        if (injectFailure) {
            if (auto failure = injectFailure(destination, StarsWriteStage::publish)) std::rethrow_exception(failure);
        }
        if (present) {
            fs::rename(temporary, destination, error);
            if (error) throw std::system_error(error, "replace " + destination.string());
        } else if (auto moved = platform::renameNoReplace(temporary, destination); !moved) {
            if (moved.error().kind == platform::FileErrorKind::alreadyExists) {
                throw StarsImportFailure(StarsImportError::destinationExists(lastComponent));
            }
            throwWriteError(moved.error(), destination);
        }
    } catch (...) {
        // Removal errors are ignored so that the caller receives the original exception.
        cleanUp();
        throw;
    }
}

// "a--b.md" gives "a--b (1).md", and a name without an extension, "a", gives "a (1).". The result
// is a proposal, not a reservation: write() without replacingExisting still guards against a file
// that takes the name meanwhile.
fs::path StarsFileStore::firstAvailableConflictURL(std::string_view fileName) const {
    const fs::path name(fileName);
    const std::string base = name.stem().string();
    const std::string extension = name.extension().string();  // with its dot, or empty
    const std::string dottedExtension = extension.empty() ? "." : extension;
    for (int i = 1; i <= 99; ++i) {
        const fs::path candidate = root_ / (base + " (" + std::to_string(i) + ")" + dottedExtension);
        if (!exists(candidate)) return candidate;
    }
    return root_ / (base + " (" + platform::randomUUIDString() + ")" + dottedExtension);
}

}  // namespace sorvane::workspace
