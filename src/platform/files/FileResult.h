#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace sorvane::platform {

/// What went wrong with a file operation, by the cause a user can act on.
enum class FileErrorKind {
    notFound,
    alreadyExists,
    permissionDenied,
    notADirectory,
    isADirectory,
    noSpace,
    readOnlyFileSystem,
    /// A FIFO, socket or device where a file's bytes were expected.
    notARegularFile,
    /// More bytes than the operation accepts.
    tooLarge,
    other,
};

/// A failed file operation: its kind, the errno it came from (0 when none)
/// and a user-facing message naming the operation and the path.
struct FileError {
    FileErrorKind kind = FileErrorKind::other;
    int code = 0;
    std::string message;

    bool operator==(const FileError&) const = default;
};

/// Builds the error for errno `code` of `operation` ("write", "read", ...) on
/// `path`; the message reads "Could not <operation> “<path>”: <strerror>".
FileError fileErrorFromErrno(int code, std::string_view operation, const std::filesystem::path& path);

/// The error of `kind` that no errno stands for (notARegularFile, tooLarge):
/// "Could not <operation> “<path>”: <what the kind means>".
FileError fileError(FileErrorKind kind, std::string_view operation, const std::filesystem::path& path);

/// The value of a file operation, or its error.
template <class T>
class FileResult {
public:
    FileResult(T value) : state_(std::move(value)) {}
    FileResult(FileError error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    /// Only when ok().
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    /// Only when !ok().
    const FileError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, FileError> state_;
};

/// Success without a value, or the error.
template <>
class FileResult<void> {
public:
    FileResult() = default;
    FileResult(FileError error) : error_(std::move(error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const FileError& error() const { return error_; }

private:
    FileError error_;
    bool failed_ = false;
};

using FileStatus = FileResult<void>;

}  // namespace sorvane::platform
