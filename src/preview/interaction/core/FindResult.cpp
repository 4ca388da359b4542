/*
 * Reads the find script's JSON answer key by key, so one missing or mistyped value falls back on
 * its own without losing the others.
 */
#include "preview/interaction/core/FindResult.h"

#include <cmath>
#include <limits>

namespace sorvane::preview::interaction {
namespace {

// A top of 120 at zoom 1.5 gives 180. A missing key gives nothing instead of 0, which is a valid
// position.
std::optional<double> zoomedNumber(const nlohmann::json& object, const char* key, double zoom) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return std::nullopt;
    return found->get<double>() * zoom;
}

int integerValue(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number()) return 0;
    const double value = found->get<double>();
    // A page can answer anything; out-of-range numbers must not overflow.
    if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<int>::max()) return 0;
    // Fractions are cut toward zero: 2.9 gives 2.
    return static_cast<int>(value);
}

}  // namespace

FindResult deliverFindResult(const nlohmann::json& answer, double pageZoom) {
    if (!answer.is_object()) return {};
    return {zoomedNumber(answer, "top", pageZoom), zoomedNumber(answer, "bottom", pageZoom),
            integerValue(answer, "index"), integerValue(answer, "total")};
}

}  // namespace sorvane::preview::interaction
