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
    default: return FileErrorKind::other;
    }
}

}  // namespace

FileError fileErrorFromErrno(int code, std::string_view operation, const std::filesystem::path& path) {
    std::string message = "Could not ";
    message += operation;
    message += " \u201c";
    message += path.string();
    message += "\u201d";
    if (code != 0) {
        message += ": ";
        message += std::strerror(code);
    }
    return FileError{kindOf(code), code, std::move(message)};
}

}  // namespace sorvane::platform
