#pragma once

#include "platform/files/FileResult.h"

#include <string>
#include <variant>

namespace sorvane::app {

/// Why a document could not be read or written.
struct MarkdownDocumentError {
    enum class Kind {
        /// The file could not be read; `cause` says why, unchanged.
        readFailed,
        /// The bytes are not UTF-8.
        corruptFile,
        /// Something asked the document for data to write; it never writes.
        writeNoPermission,
    };

    Kind kind = Kind::readFailed;
    platform::FileError cause;

    /// The text shown to the user.
    std::string message() const;

    static MarkdownDocumentError corruptFile() { return {Kind::corruptFile, {}}; }
    static MarkdownDocumentError writeNoPermission() { return {Kind::writeNoPermission, {}}; }
    static MarkdownDocumentError readFailed(platform::FileError cause) { return {Kind::readFailed, std::move(cause)}; }

    bool operator==(const MarkdownDocumentError&) const = default;
};

/// Success or the error of a document operation.
using MarkdownDocumentStatus = std::variant<std::monostate, MarkdownDocumentError>;

inline bool succeeded(const MarkdownDocumentStatus& status) { return status.index() == 0; }

}  // namespace sorvane::app
