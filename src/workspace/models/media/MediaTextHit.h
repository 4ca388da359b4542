#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// Text seen in an image or a video frame (or a caption of one).
struct MediaTextHit {
    double timestamp = 0;  // seconds into the video; 0 for an image
    std::string text;      // the lines, joined by one space
    double confidence = 0; // mean of the lines' confidences, 0 to 1
    bool operator==(const MediaTextHit&) const = default;
};

/// {"timestamp":…,"text":…,"confidence":…} in this order.
std::string encodeMediaTextHit(const MediaTextHit& hit);
/// Nothing when a key is missing or has the wrong type; other keys are ignored.
std::optional<MediaTextHit> decodeMediaTextHit(std::string_view json);

}  // namespace sorvane::workspace
