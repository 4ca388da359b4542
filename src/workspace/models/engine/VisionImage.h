#pragma once

#include "workspace/models/engine/Qwen3VLConfig.h"

#include <cstddef>
#include <filesystem>
#include <vector>

namespace sorvane::workspace::engine {

/// A picture as the vision tower reads it: three planes [3, height, width] of
/// normalised values ((value · rescale − mean) / std per channel).
struct VisionImage {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<float> planes;
};

/// Reads an image file (any format GdkPixbuf decodes), drops its alpha, resizes
/// it to exactly `width` by `height` and normalises it. Throws
/// EngineError(FileUnreadable) naming the file when it cannot be decoded.
VisionImage readVisionImage(const std::filesystem::path& file, std::size_t width, std::size_t height,
                            const ImagePreprocessing& preprocessing);

/// The patch grid of a picture: patches per column and per row.
struct PatchGrid {
    std::size_t temporal = 1;
    std::size_t height = 0;
    std::size_t width = 0;
    std::size_t patches() const { return temporal * height * width; }
};

/// The flattened patches [patches, 3 · temporal · patch · patch] of a still picture,
/// repeated over the temporal patch, each laid out (channel, time, row, column).
/// Patches come merge block by merge block (row-major), and row-major inside a
/// block, the order the tower's merger groups them in. Throws
/// EngineError(ShapeMismatch) unless both sides are multiples of patch · merge size.
std::vector<float> imagePatches(const VisionImage& image, const ImagePreprocessing& preprocessing, PatchGrid& grid);

}  // namespace sorvane::workspace::engine
