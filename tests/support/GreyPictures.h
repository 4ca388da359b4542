#pragma once

#include <cstdint>
#include <string>

namespace sorvane::test {

/// An 8-bit grey PNG of `width` × `height` pixels, all of `shade`, with or
/// without Adam7 interlacing. Compressed row by row: a picture of billions of
/// pixels is a few hundred kilobytes, and is never held raw.
std::string greyPNG(std::uint32_t width, std::uint32_t height, bool interlaced = false, unsigned char shade = 0);

/// The most memory this process has held at once, in KiB.
long peakResidentKiB();

}  // namespace sorvane::test
