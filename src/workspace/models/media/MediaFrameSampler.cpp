/*
 * Writes PNG stills of a video at regular times into a fresh private folder. sample checks the
 * duration and the frame budget before it creates anything, then decodes and writes one frame
 * after another. A guard deletes the folder on every exit by exception, and on success the folder
 * passes to the caller.
 */
#include "workspace/models/media/MediaFrameSampler.h"

#include "platform/text/NumberFormatting.h"
#include "workspace/models/media/MediaExtractionError.h"
#include "workspace/models/media/PngFile.h"
#include "workspace/models/media/SampleTimes.h"
#include "workspace/models/media/VideoFrameReader.h"

#include <asio/error.hpp>
#include <glib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

constexpr double frameTolerance = 0.3;
constexpr int maxFrameSide = 1024;

// GLib allocates the string, so it is copied and then released with g_free. The lambda takes
// unsigned char because std::toupper is undefined for negative values.
std::string upperCaseUuid() {
    gchar* raw = g_uuid_string_random();
    std::string uuid(raw);
    g_free(raw);
    std::transform(uuid.begin(), uuid.end(), uuid.begin(), [](unsigned char c) { return std::toupper(c); });
    return uuid;
}

/// Removes the folder unless the sampling succeeded.
class FolderGuard {
public:
    explicit FolderGuard(fs::path folder) : folder_(std::move(folder)) {}
    ~FolderGuard() {
        // Also runs while an exception unwinds the stack, so the removal must not throw over
        // filesystem errors.
        if (!kept_) removeTemporaryItem(folder_);
    }
    void keep() { kept_ = true; }

private:
    fs::path folder_;
    bool kept_ = false;
};

}  // namespace

fs::path makePrivateTemporaryFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const fs::path base = tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
    const fs::path folder = base / (prefix + upperCaseUuid());
    // mkdir fails if the name already exists, so a folder made by someone else is never taken
    // over. Passing the mode here leaves no moment in which other users could open it.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        throw fs::filesystem_error("cannot create folder", folder, std::error_code(errno, std::generic_category()));
    }
    return folder;
}

void removeTemporaryItem(const fs::path& path) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

namespace MediaFrameSampler {

Result sample(const fs::path& video, double interval, std::int64_t maxFrames, std::stop_token stop) {
    auto reader = VideoFrameReader::open(video);
    if (!reader) throw MediaExtractionError::noVideoTrack(video.string());
    const double duration = reader->durationSeconds();
    // Zero, negative, infinite and NaN durations end here; the estimate and the list of times need
    // a positive, finite length.
    if (!std::isfinite(duration) || !(duration > 0)) throw MediaExtractionError::cannotDecodeFrame(0);
    // A damaged header can claim years for a short clip: such a count is refused
    // before the list of times is built. Near the budget the list itself decides.
    const double estimate = estimatedSampleCount(duration, interval);
    // The slack of one leaves close cases to the exact count: with a budget of 100, an estimate of
    // 101 goes on to the list, while 101.5 is refused.
    if (estimate > static_cast<double>(maxFrames) + 1) {
        // Converting a double beyond the range of std::int64_t is undefined, so such an estimate
        // is reported as the maximum.
        const double largest = static_cast<double>(std::numeric_limits<std::int64_t>::max());
        throw MediaExtractionError::frameBudgetExceeded(
            estimate >= largest ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(estimate), maxFrames);
    }
    const auto times = sampleTimes(duration, interval);
    if (maxFrames < static_cast<std::int64_t>(times.size())) {
        throw MediaExtractionError::frameBudgetExceeded(static_cast<std::int64_t>(times.size()), maxFrames);
    }
    Result result{makePrivateTemporaryFolder("zrt-frames-"), {}};
    // Set up right after the folder exists, so that a stop, a failed decode or a failed write all
    // clean up.
    FolderGuard guard(result.directory);
    for (const double t : times) {
        // A stop surfaces as a std::system_error, not as MediaExtractionError::cancelled().
        if (stop.stop_requested()) throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
        const auto image = reader->frameAt(t, frameTolerance, maxFrameSide);
        if (!image) throw MediaExtractionError::cannotDecodeFrame(t);
        // The name holds the requested time with two decimals: 1.5 gives frame_1.50.png.
        const fs::path png = result.directory / ("frame_" + platform::formatFixed(t, 2) + ".png");
        if (!writePngFile(*image, png)) throw MediaExtractionError::cannotDecodeFrame(-1);
        result.items.push_back({t, png});
    }
    // Reached only when every frame is on disk; from here on the guard leaves the folder alone.
    guard.keep();
    return result;
}

}  // namespace MediaFrameSampler

}  // namespace sorvane::workspace
