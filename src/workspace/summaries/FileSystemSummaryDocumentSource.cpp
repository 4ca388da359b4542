/*
 * Turns a library id and a relative path into file text, confined to the library folder. `locate`
 * works on the path's spelling: it looks up the root, joins and normalises, rejects a result
 * outside it and resolves the root's links. `readWithin` then resolves the file's own links,
 * checks the real path against the real root and reads it as UTF-8. Both reads share these two
 * steps; the document read reports why it failed, while the side file read answers nothing on any
 * failure.
 */
#include "workspace/summaries/FileSystemSummaryDocumentSource.h"

#include "platform/files/FileReading.h"
#include "platform/text/Utf8.h"
#include "workspace/summaries/SummaryImportParser.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace sorvane::workspace {
namespace {

SummaryFailure unavailable(std::string_view prefix, std::string_view subject)
{
    return SummaryFailure{SummaryFailureCode::contentUnavailable, std::string(prefix) + std::string(subject)};
}

constexpr std::string_view kNoLibrary = "未找到资料库：";
constexpr std::string_view kOutside = "文档路径越界：";
constexpr std::string_view kUnreadable = "无法读取文档内容：";

std::filesystem::path withoutTrailingSeparator(std::filesystem::path path)
{
    // A trailing separator shows up as an empty last component, which would break the comparison
    // in liesWithin: "/lib/" becomes "/lib", while "/" stays.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

// True when `root`'s components are a leading part of `path`'s.
bool liesWithin(const std::filesystem::path& path, const std::filesystem::path& root)
{
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        // Comparing whole components keeps "/library/a.md" out of "/lib". A path equal to the root
        // counts as within.
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// The path with every symbolic link resolved; nothing when a component is
// missing or unreadable.
std::optional<std::filesystem::path> realPath(const std::filesystem::path& path)
{
    // With a null buffer realpath allocates the result with malloc, hence std::free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::filesystem::path(resolved.get());
}

// The whole file as strict UTF-8, when it lies within `realRoot` once its
// links are resolved; `outside` tells a read that was refused from one that
// failed.
std::optional<std::string> readWithin(const std::filesystem::path& file, const std::filesystem::path& realRoot,
                                      bool* outside)
{
    auto real = realPath(file);
    if (!real) return std::nullopt;
    if (!liesWithin(*real, realRoot)) {
        if (outside) *outside = true;
        return std::nullopt;
    }
    auto bytes = platform::readWholeFile(*real);
    if (!bytes || !platform::isValidUtf8(bytes.value())) return std::nullopt;
    return std::move(bytes.value());
}

}  // namespace

FileSystemSummaryDocumentSource::FileSystemSummaryDocumentSource(LibraryRoot libraryRoot)
    : libraryRoot_(std::move(libraryRoot))
{
}

SummaryResult<FileSystemSummaryDocumentSource::Location> FileSystemSummaryDocumentSource::locate(
    const SummaryDocument& document) const
{
    std::optional<std::filesystem::path> root = libraryRoot_ ? libraryRoot_(document.libraryID) : std::nullopt;
    if (!root) return unavailable(kNoLibrary, document.libraryID);
    const std::string& relative = document.relativePath;
    // Appending an absolute path would replace the root rather than extend it.
    if (relative.find('\0') != std::string::npos || relative.starts_with('/')) {
        return unavailable(kOutside, relative);
    }
    std::filesystem::path normalRoot = withoutTrailingSeparator(root->lexically_normal());
    // Normalising folds ".." before the check: under "/lib", "notes/../../x.md" becomes "/x.md"
    // and is refused, while "notes/../x.md" becomes "/lib/x.md" and passes.
    std::filesystem::path joined = withoutTrailingSeparator((normalRoot / relative).lexically_normal());
    if (!liesWithin(joined, normalRoot)) return unavailable(kOutside, relative);
    // Resolved so that a library reached through a link still contains its files' real paths.
    auto realRoot = realPath(normalRoot);
    if (!realRoot) return unavailable(kUnreadable, relative);
    return Location{std::move(*realRoot), std::move(joined)};
}

SummaryResult<std::string> FileSystemSummaryDocumentSource::readText(const SummaryDocument& document) const
{
    auto location = locate(document);
    if (!location) return location.error();
    bool outside = false;
    auto text = readWithin(location->document, location->realRoot, &outside);
    // `outside` is set only when the real path left the root, so a missing file and bad UTF-8 both
    // give the unreadable message.
    if (!text) return unavailable(outside ? kOutside : kUnreadable, document.relativePath);
    return std::move(*text);
}

std::optional<std::string> FileSystemSummaryDocumentSource::readSidecarSummary(const SummaryDocument& document) const
{
    auto location = locate(document);
    if (!location) return std::nullopt;
    const std::filesystem::path& path = location->document;
    // Built from the unresolved path, so a document that is a link has its side file looked up
    // beside the link, not beside the target.
    std::filesystem::path sidecar = path.parent_path() / (path.stem().string() + ".summary.txt");
    auto text = readWithin(sidecar, location->realRoot, nullptr);
    if (!text) return std::nullopt;
    auto summary = SummaryImportParser::sidecarSummary(*text);
    if (!summary) return std::nullopt;
    return std::move(summary->text);
}

asio::awaitable<SummaryResult<std::string>> FileSystemSummaryDocumentSource::text(SummaryDocument document)
{
    co_return readText(document);
}

asio::awaitable<std::optional<std::string>> FileSystemSummaryDocumentSource::sidecarSummary(SummaryDocument document)
{
    co_return readSidecarSummary(document);
}

}  // namespace sorvane::workspace
