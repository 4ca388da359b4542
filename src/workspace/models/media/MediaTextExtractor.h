#pragma once

#include "workspace/models/media/MediaTextHit.h"
#include "workspace/models/media/TextRecognizer.h"

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <vector>

namespace sorvane::workspace {

/// Fixed limits of one extraction.
struct MediaExtractionBudget {
    double sampleInterval = 1.0;
    double maxVideoDurationSeconds = 3600;
    std::int64_t maxFrames = 1200;
};

/// Reads the text shown in pictures and in video frames with its own text
/// recognition: no model download and no model gate. Writes nothing to disk.
/// Calls block while they decode and recognise; run them on a worker. One
/// extraction at a time uses the engine.
class MediaTextExtractor {
public:
    MediaTextExtractor() = default;

    const MediaExtractionBudget& budget() const { return budget_; }

    /// At most one hit for an image; one hit per sampled frame with text for
    /// a video, in time order. Throws MediaExtractionError,
    /// TextRecognitionError, or operation_aborted when `stop` is requested
    /// before a video frame.
    std::vector<MediaTextHit> extract(const std::filesystem::path& file, std::stop_token stop = {});
    /// The video path of extract(), callable directly.
    std::vector<MediaTextHit> extractVideo(const std::filesystem::path& file, std::stop_token stop = {});

private:
    std::vector<MediaTextHit> extractImage(const std::filesystem::path& file);

    MediaExtractionBudget budget_;
    TextRecognizer recognizer_;
};

}  // namespace sorvane::workspace
