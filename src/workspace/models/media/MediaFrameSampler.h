#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <vector>

namespace sorvane::workspace {

/// Turns a video into PNG stills at regular times, in a new private folder
/// "zrt-frames-<UUID>" under the temporary folder.
namespace MediaFrameSampler {

struct Frame {
    double timestamp = 0;  // the requested time, not that of the decoded frame
    std::filesystem::path pngPath;
    bool operator==(const Frame&) const = default;
};

struct Result {
    std::filesystem::path directory;  // the caller removes it
    std::vector<Frame> items;         // ascending time
    bool operator==(const Result&) const = default;
};

/// Samples at sampleTimes(duration, interval); each frame comes from within
/// 0.3 s of its time, upright, at most 1024 px on either side. Blocks the
/// calling thread while it decodes; a stop request is seen between frames.
/// Throws MediaExtractionError, std::filesystem::filesystem_error for the
/// folder, or operation_aborted for a stop. A failure leaves no folder behind:
/// frames of private videos must not stay in a shared temporary folder.
Result sample(const std::filesystem::path& video, double interval, std::int64_t maxFrames, std::stop_token stop = {});

}  // namespace MediaFrameSampler

/// Removes a file or a folder with everything in it; every failure, a missing
/// item included, is ignored.
void removeTemporaryItem(const std::filesystem::path& path);

/// Makes a new folder "<prefix><UUID>" with mode 0700 in $TMPDIR (or /tmp).
std::filesystem::path makePrivateTemporaryFolder(const std::string& prefix);

}  // namespace sorvane::workspace
