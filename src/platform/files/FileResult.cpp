/*
 * Builds FileError values from an errno or from a kind alone, both through one message layout that
 * differs only in where the reason comes from.
 */
#include "platform/files/FileResult.h"

#include <cerrno>
#include <cstring>

namespace sorvane::platform {
namespace {

FileErrorKind kindOf(int code) {
    switch (code) {
    case ENOENT: return FileErrorKind::notFound;
    case EEXIST: return FileErrorKind::alreadyExists;
    case EACCES:
    case EPERM: return FileErrorKind::permissionDenied;
    case ENOTDIR: return FileErrorKind::notADirectory;
    case EISDIR: return FileErrorKind::isADirectory;
    case ENOSPC:
    case EDQUOT: return FileErrorKind::noSpace;
    case EROFS: return FileErrorKind::readOnlyFileSystem;
    // Codes such as ELOOP and EXDEV land here; the number is kept in the error's code, so a caller
    // can still tell them apart.
    default: return FileErrorKind::other;
    }
}

std::string messageFor(std::string_view operation, const std::filesystem::path& path, std::string_view reason) {
    std::string message = "Could not ";
    message += operation;
    message += " \u201c";
    message += path.string();
    message += "\u201d";
    // Without a reason the message ends at the closing quotation mark, with no dangling colon.
    if (!reason.empty()) {
        message += ": ";
        message += reason;
    }
    return message;
}

std::string_view reasonOf(FileErrorKind kind) {
    switch (kind) {
    case FileErrorKind::notARegularFile: return "It is not a regular file";
    case FileErrorKind::tooLarge: return "The file is too large";
    // Kinds without a sentence here still give a valid message, just one without a reason.
    default: return {};
    }
}

}  // namespace

FileError fileErrorFromErrno(int code, std::string_view operation, const std::filesystem::path& path) {
    // For code 0 the reason stays empty, because strerror(0) would append a text that speaks of
    // success.
    return FileError{kindOf(code), code, messageFor(operation, path, code != 0 ? std::strerror(code) : "")};
}

FileError fileError(FileErrorKind kind, std::string_view operation, const std::filesystem::path& path) {
    return FileError{kind, 0, messageFor(operation, path, reasonOf(kind))};
}

}  // namespace sorvane::platform
