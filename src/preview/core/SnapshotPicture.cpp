/*
 * Checks a picture's dimensions against its buffer size.
 */
#include "preview/core/SnapshotPicture.h"

namespace sorvane::preview {

bool SnapshotPicture::isWellFormed() const {
    if (pixelWidth <= 0 || pixelHeight <= 0) return false;
    auto width = static_cast<std::uint64_t>(pixelWidth), height = static_cast<std::uint64_t>(pixelHeight);
    // Capping both sides at 2^20 keeps the byte count below within 2^42, clear of overflow.
    if (width > (1u << 20) || height > (1u << 20)) return false;
    return pixels.size() == width * height * 4;
}

}  // namespace sorvane::preview
