#pragma once

#include <vector>

namespace sorvane::workspace {

/// The times at which a video is sampled: the middle of every full or partial
/// interval whose middle lies inside the video. Empty for an interval or a
/// duration that is not above zero.
std::vector<double> sampleTimes(double duration, double interval);

/// The number of times sampleTimes gives, worked out without listing them.
/// Rounding of the running sums can make the list one longer or shorter.
double estimatedSampleCount(double duration, double interval);

}  // namespace sorvane::workspace
