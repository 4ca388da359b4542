#pragma once

#include "workspace/summaries/SummaryDocumentSource.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// Reads documents and their ".summary.txt" side files from the library
/// folder, and never from outside it: the document's real path (symbolic
/// links resolved) must lie below the library root's real path by whole
/// components, so a note that is a link to a file elsewhere is refused.
/// Texts must be strict UTF-8; a document with other bytes has no text.
///
/// Immutable; any thread. Reads block the caller for one file read each and
/// are never cached.
class FileSystemSummaryDocumentSource final : public SummaryDocumentSource {
public:
    /// The root folder of the library with that identifier, or nothing when
    /// no library has it. Called from any thread.
    using LibraryRoot = std::function<std::optional<std::filesystem::path>(std::string_view libraryID)>;

    explicit FileSystemSummaryDocumentSource(LibraryRoot libraryRoot);

    /// Failures, all contentUnavailable: "未找到资料库：<library>" when the
    /// root lookup answers nothing, "文档路径越界：<path>" for a path that
    /// leads out of the library (also an absolute one or one holding NUL),
    /// "无法读取文档内容：<path>" when the file cannot be read or is not UTF-8.
    asio::awaitable<SummaryResult<std::string>> text(SummaryDocument document) override;
    /// The side file beside the document, named after the document without
    /// its last extension ("notes/a.b.md" has "notes/a.b.summary.txt").
    asio::awaitable<std::optional<std::string>> sidecarSummary(SummaryDocument document) override;

    /// The same reads without suspending.
    SummaryResult<std::string> readText(const SummaryDocument& document) const;
    std::optional<std::string> readSidecarSummary(const SummaryDocument& document) const;

private:
    struct Location {
        std::filesystem::path realRoot;
        std::filesystem::path document;  // lexically normal, below the root
    };
    SummaryResult<Location> locate(const SummaryDocument& document) const;

    LibraryRoot libraryRoot_;
};

}  // namespace sorvane::workspace
