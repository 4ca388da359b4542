#include "workspace/models/media/SampleTimes.h"

#include <cmath>

namespace sorvane::workspace {

std::vector<double> sampleTimes(double duration, double interval) {
    std::vector<double> times;
    // Written so that NaN counts as not above zero.
    if (!(interval > 0) || !(duration > 0)) return times;
    // Each time adds the interval to the one before, so callers that name
    // frames by their time see the same sums everywhere.
    for (double t = interval / 2; t < duration; t += interval) times.push_back(t);
    return times;
}

double estimatedSampleCount(double duration, double interval) {
    if (!(interval > 0) || !(duration > interval / 2)) return 0;
    return std::ceil((duration - interval / 2) / interval);
}

}  // namespace sorvane::workspace
