/*
 * Maps element types to their width in bytes and printable name, and derives a tensor's element
 * count from its shape alone.
 */
#include "workspace/models/engine/TensorView.h"

namespace sorvane::workspace::engine {

std::size_t byteSize(DType dtype) {
    switch (dtype) {
    case DType::U32:
    case DType::F32:
        return 4;
    case DType::F16:
    case DType::BF16:
        return 2;
    }
    // Reached only by a value outside the enumerators, which is sized as F32.
    return 4;
}

const char* dtypeName(DType dtype) {
    switch (dtype) {
    case DType::U32:
        return "U32";
    case DType::F16:
        return "F16";
    case DType::BF16:
        return "BF16";
    case DType::F32:
        return "F32";
    }
    return "F32";
}

std::int64_t TensorView::elementCount() const {
    // Starting at 1 makes an empty shape count as one element; [2, 3] gives 6, and a zero extent
    // gives 0.
    std::int64_t count = 1;
    for (std::int64_t extent : shape) {
        count *= extent;
    }
    return count;
}

}  // namespace sorvane::workspace::engine
