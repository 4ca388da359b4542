#include "workspace/models/media/SampleTimes.h"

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

}  // namespace sorvane::workspace
