/*
 * Carries a media failure as a typed value together with its finished message. Throwers use the
 * static factories, which wrap one alternative of the variant and pass it to the constructor;
 * catchers can inspect value() instead of parsing text.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>

namespace sorvane::workspace {

/// The failures of reading text or frames from media files; what() is the
/// user-facing text.
class MediaExtractionError : public std::exception {
public:
    // The defaulted comparisons of these structs are what lets the variant, and so the whole
    // error, be compared.
    struct FileNotFound { std::string path; bool operator==(const FileNotFound&) const = default; };
    struct UnsupportedFormat { std::string extension; bool operator==(const UnsupportedFormat&) const = default; };
    struct NoVideoTrack { std::string path; bool operator==(const NoVideoTrack&) const = default; };
    struct VideoTooLong {
        double duration = 0;
        double maxDuration = 0;
        bool operator==(const VideoTooLong&) const = default;
    };
    // requestedFrames may be an estimate when the count is far over the budget, and is then capped
    // at the largest std::int64_t.
    struct FrameBudgetExceeded {
        std::int64_t requestedFrames = 0;
        std::int64_t max = 0;
        bool operator==(const FrameBudgetExceeded&) const = default;
    };
    struct CannotDecodeFrame { double atSecond = 0; bool operator==(const CannotDecodeFrame&) const = default; };
    struct Cancelled { bool operator==(const Cancelled&) const = default; };

    using Value = std::variant<FileNotFound, UnsupportedFormat, NoVideoTrack, VideoTooLong, FrameBudgetExceeded,
                               CannotDecodeFrame, Cancelled>;

    static MediaExtractionError fileNotFound(std::string path) { return MediaExtractionError(FileNotFound{std::move(path)}); }
    static MediaExtractionError unsupportedFormat(std::string extension) {
        return MediaExtractionError(UnsupportedFormat{std::move(extension)});
    }
    static MediaExtractionError noVideoTrack(std::string path) { return MediaExtractionError(NoVideoTrack{std::move(path)}); }
    static MediaExtractionError videoTooLong(double duration, double maxDuration) {
        return MediaExtractionError(VideoTooLong{duration, maxDuration});
    }
    static MediaExtractionError frameBudgetExceeded(std::int64_t requested, std::int64_t max) {
        return MediaExtractionError(FrameBudgetExceeded{requested, max});
    }
    static MediaExtractionError cannotDecodeFrame(double atSecond) { return MediaExtractionError(CannotDecodeFrame{atSecond}); }
    static MediaExtractionError cancelled() { return MediaExtractionError(Cancelled{}); }

    // The factories all end here, so the message is built from the value it accompanies.
    explicit MediaExtractionError(Value value);

    const Value& value() const { return value_; }
    // The pointer stays valid as long as this exception object lives and is not assigned to.
    const char* what() const noexcept override { return description_.c_str(); }
    // The description is left out because it follows from the value.
    bool operator==(const MediaExtractionError& other) const { return value_ == other.value_; }

private:
    // Must stay declared before description_: members are initialised in this order, and the text
    // is made from value_.
    Value value_;
    std::string description_;
};

}  // namespace sorvane::workspace
