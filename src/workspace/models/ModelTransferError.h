/*
 * Represents the failure of one model file as a typed value plus a ready message. The factories
 * build the matching alternative and pass it to the constructor, which derives the text from it.
 * The download code throws these errors, and callers can tell the cases apart through value()
 * without parsing the text.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace sorvane::workspace {

/// The failures of fetching and verifying one model file; what() is the
/// user-facing text. Thrown as it is.
class ModelTransferError : public std::exception {
public:
    struct HttpStatus { int status = 0; bool operator==(const HttpStatus&) const = default; };
    // Both numbers are sizes of the whole file, bytes kept from an earlier attempt included, not
    // of one response.
    struct SizeMismatch {
        std::int64_t expected = 0;
        std::int64_t actual = 0;
        bool operator==(const SizeMismatch&) const = default;
    };
    struct ChecksumMismatch { std::string file; bool operator==(const ChecksumMismatch&) const = default; };
    struct FileSystem { std::string message; bool operator==(const FileSystem&) const = default; };
    // The download empties the part file before it reports this, so a new attempt starts from byte
    // 0.
    struct RangeUnsupported { bool operator==(const RangeUnsupported&) const = default; };
    /// Neither the catalog nor the hub gave an expected digest for the file.
    struct DigestUnavailable { std::string file; bool operator==(const DigestUnavailable&) const = default; };

    using Value = std::variant<HttpStatus, SizeMismatch, ChecksumMismatch, FileSystem, RangeUnsupported, DigestUnavailable>;

    static ModelTransferError httpStatus(int status) { return ModelTransferError(HttpStatus{status}); }
    static ModelTransferError sizeMismatch(std::int64_t expected, std::int64_t actual) {
        return ModelTransferError(SizeMismatch{expected, actual});
    }
    static ModelTransferError checksumMismatch(std::string file) { return ModelTransferError(ChecksumMismatch{std::move(file)}); }
    static ModelTransferError fileSystem(std::string message) { return ModelTransferError(FileSystem{std::move(message)}); }
    static ModelTransferError rangeUnsupported() { return ModelTransferError(RangeUnsupported{}); }
    static ModelTransferError digestUnavailable(std::string file) { return ModelTransferError(DigestUnavailable{std::move(file)}); }

    explicit ModelTransferError(Value value);

    const Value& value() const { return value_; }
    const std::string& description() const { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // The text is left out because it follows from the value.
    bool operator==(const ModelTransferError& other) const { return value_ == other.value_; }

private:
    // Has to precede description_: the constructor moves the argument in here first and then
    // builds the text from this member.
    Value value_;
    std::string description_;
};

}  // namespace sorvane::workspace
