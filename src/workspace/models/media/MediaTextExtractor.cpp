/*
 * Turns an image or a video into a list of text hits, each with a time, joined text and a mean
 * confidence. extract() checks that the file exists and picks a path by media kind. An image is
 * decoded once and gives a hit at time 0; a video is checked against the budget, then read frame
 * by frame at the sample times. Both paths pass the picture to the shared recognizer and its lines
 * to hitOf, and pictures without text leave no hit.
 */
#include "workspace/models/media/MediaTextExtractor.h"

#include "platform/filetypes/FileTypes.h"
#include "workspace/models/media/MediaExtractionError.h"
#include "workspace/models/media/MediaKind.h"
#include "workspace/models/media/PictureFile.h"
#include "workspace/models/media/SampleTimes.h"
#include "workspace/models/media/VideoFrameReader.h"

#include <asio/error.hpp>

#include <cmath>
#include <system_error>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

constexpr double frameTolerance = 0.4;
constexpr int maxFrameSide = 1920;

// No lines gives no hit, which also keeps the mean from dividing by zero. Confidences of 0.9 and
// 0.6 give 0.75, whatever the length of each line.
std::optional<MediaTextHit> hitOf(const std::vector<RecognizedLine>& lines, double timestamp) {
    if (lines.empty()) return std::nullopt;
    MediaTextHit hit{timestamp, {}, 0};
    double sum = 0;
    for (const auto& line : lines) {
        if (!hit.text.empty()) hit.text += ' ';
        hit.text += line.text;
        sum += line.confidence;
    }
    hit.confidence = sum / static_cast<double>(lines.size());
    return hit;
}

}  // namespace

std::vector<MediaTextHit> MediaTextExtractor::extract(const fs::path& file, std::stop_token stop) {
    std::error_code error;
    // With the error code overload a failed lookup returns false, so it is reported as
    // fileNotFound instead of a filesystem_error.
    if (!fs::exists(file, error)) throw MediaExtractionError::fileNotFound(file.string());
    if (mediaKindOf(file) == MediaKind::image) return extractImage(file);
    return extractVideo(file, std::move(stop));
}

std::vector<MediaTextHit> MediaTextExtractor::extractImage(const fs::path& file) {
    // A small file can name a picture of gigabytes: its size is checked before
    // any pixel is decoded.
    if (const auto size = readPictureSize(file)) TextRecognizer::checkSize(size->width, size->height);
    const auto image = readPictureFile(file);
    if (!image) throw MediaExtractionError::unsupportedFormat(platform::lowercasedPathExtension(file.filename().string()));
    std::vector<MediaTextHit> hits;
    if (auto hit = hitOf(recognizer_.recognize(*image), 0)) hits.push_back(std::move(*hit));
    return hits;
}

std::vector<MediaTextHit> MediaTextExtractor::extractVideo(const fs::path& file, std::stop_token stop) {
    auto reader = VideoFrameReader::open(file);
    if (!reader) throw MediaExtractionError::noVideoTrack(file.string());
    const double duration = reader->durationSeconds();
    // An unknown duration arrives as 0 and stops here. An infinite one would keep sampleTimes
    // adding times without end.
    if (!std::isfinite(duration) || !(duration > 0)) throw MediaExtractionError::cannotDecodeFrame(0);
    if (duration > budget_.maxVideoDurationSeconds) {
        throw MediaExtractionError::videoTooLong(duration, budget_.maxVideoDurationSeconds);
    }
    const auto times = sampleTimes(duration, budget_.sampleInterval);
    // At the default interval this limit is met long before the 3600 seconds: a video of 1200
    // seconds gives 1200 times and passes, one of 1201 seconds gives 1201 and is refused.
    if (static_cast<std::int64_t>(times.size()) > budget_.maxFrames) {
        throw MediaExtractionError::frameBudgetExceeded(static_cast<std::int64_t>(times.size()), budget_.maxFrames);
    }
    std::vector<MediaTextHit> hits;
    for (const double t : times) {
        if (stop.stop_requested()) throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
        const auto frame = reader->frameAt(t, frameTolerance, maxFrameSide);
        // One frame that cannot be read ends the whole extraction, and the hits gathered so far
        // are dropped.
        if (!frame) throw MediaExtractionError::cannotDecodeFrame(t);
        if (auto hit = hitOf(recognizer_.recognize(*frame), t)) hits.push_back(std::move(*hit));
    }
    return hits;
}

}  // namespace sorvane::workspace
