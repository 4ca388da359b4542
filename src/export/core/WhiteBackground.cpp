/*
 * Walks a bitmap row by row and replaces each pixel with its opaque colour over white, without
 * allocating.
 */
#include "export/core/WhiteBackground.h"

#include <cstring>

namespace sorvane::exporting {

void compositeOnWhite(std::uint8_t* pixels, BitmapSize size, std::int64_t stride)
{
    for (std::int64_t y = 0; y < size.height; ++y) {
        std::uint8_t* row = pixels + y * stride;
        for (std::int64_t x = 0; x < size.width; ++x) {
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, row + x * 4, sizeof pixel);
            // Premultiplied: each channel is at most alpha, so the white
            // shining through is exactly 255 - alpha.
            const std::uint32_t clear = 255 - (pixel >> 24);
            std::uint32_t out = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                // With alpha 0x80 and a channel of 0x40 this gives 64 + 127 = 191; the cap below
                // keeps a sum past 255 from spilling into the next channel.
                const std::uint32_t channel = ((pixel >> shift) & 0xFF) + clear;
                out |= (channel > 255 ? 255 : channel) << shift;
            }
            std::memcpy(row + x * 4, &out, sizeof out);
        }
    }
}

}  // namespace sorvane::exporting
