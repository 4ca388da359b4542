#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace sorvane::workspace {

/// An 8-bit RGB image, rows without padding.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3
};

/// Decodes frames of a video file's first video stream through FFmpeg.
/// Library files are outside input: only the "file" protocol and a list of
/// common containers are allowed, so a playlist or concat list in disguise
/// opens no other file and no network address.
class VideoFrameReader {
public:
    /// Nothing when the file cannot be opened or has no video stream.
    static std::unique_ptr<VideoFrameReader> open(const std::filesystem::path& path);
    ~VideoFrameReader();

    /// The duration in seconds; not finite or not above zero when unknown.
    double durationSeconds() const;

    /// The first frame at or after t - tolerance (seeking back to it), upright
    /// as the display matrix asks, scaled to fit `maxSide` with its aspect
    /// kept. When that frame comes after t + tolerance, or the stream has none,
    /// the frame before it if it is still on screen at t (frames seconds apart,
    /// a picture standing still to the end). Nothing when no such frame can be
    /// decoded. A later time than the one before goes on decoding from there
    /// when a seek would land no further on, so times asked in order cost one
    /// pass over the clip.
    std::optional<RgbImage> frameAt(double seconds, double tolerance, int maxSide);

private:
    struct State;
    explicit VideoFrameReader(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace sorvane::workspace
