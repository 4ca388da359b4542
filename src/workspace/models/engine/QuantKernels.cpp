/*
 * Routes quantised matrix products to the scalar, AVX2 or AVX-512 kernels at run time. Each
 * product rechecks the processor, so a requested set it lacks steps down to a narrower one instead
 * of running illegal instructions. Multi-token products share one dispatch, with an untiled call
 * passed on as a single tile.
 */
#include "workspace/models/engine/QuantKernels.h"

#include <algorithm>

namespace sorvane::workspace::engine {

bool isAvailable(KernelSet set) {
    switch (set) {
    case KernelSet::Scalar:
        return true;
    case KernelSet::Avx2:
#if defined(__x86_64__)
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
        return false;
#endif
    case KernelSet::Avx512:
#if defined(__x86_64__)
        // The 512-bit kernels hand leftover rows, tokens and unsupported layouts to the 256-bit
        // ones, so AVX-512F alone is not enough.
        return isAvailable(KernelSet::Avx2) && __builtin_cpu_supports("avx512f");
#else
        return false;
#endif
    }
    return false;
}

KernelSet bestKernelSet() {
    // Probed once, on the first call; initialisation of a local static is thread-safe.
    static const KernelSet best = isAvailable(KernelSet::Avx512) ? KernelSet::Avx512
                                  : isAvailable(KernelSet::Avx2)   ? KernelSet::Avx2
                                                                   : KernelSet::Scalar;
    return best;
}

void gemvRows(KernelSet set, const QuantisedMatrix& w, const float* x, float* y, std::size_t rowBegin, std::size_t rowEnd) {
    // A single token's 4-bit product spends as long unpacking codes as reading
    // them, so the wider registers pay here too.
    if (set == KernelSet::Avx512 && isAvailable(KernelSet::Avx512)) {
        detail::gemvRowsAvx512(w, x, y, rowBegin, rowEnd);
    } else if (set != KernelSet::Scalar && isAvailable(KernelSet::Avx2)) {
        // Testing for anything but Scalar lets an Avx512 request without AVX-512F land here.
        detail::gemvRowsAvx2(w, x, y, rowBegin, rowEnd);
    } else {
        detail::gemvRowsScalar(w, x, y, rowBegin, rowEnd);
    }
}

void gemmRows(KernelSet set, const QuantisedMatrix& w, const float* x, std::size_t tokens, float* y, std::size_t rowBegin,
              std::size_t rowEnd) {
    // The floor of 1 keeps the tile, a loop step in the kernels, nonzero when there are no tokens.
    gemmTiles(set, w, x, tokens, std::max<std::size_t>(tokens, 1), y, rowBegin, rowEnd);
}

void gemmTiles(KernelSet set, const QuantisedMatrix& w, const float* x, std::size_t tokens, std::size_t tile, float* y,
               std::size_t rowBegin, std::size_t rowEnd) {
    if (set == KernelSet::Avx512 && isAvailable(KernelSet::Avx512)) {
        detail::gemmRowsAvx512(w, x, tokens, y, rowBegin, rowEnd, tile);
    } else if (set != KernelSet::Scalar && isAvailable(KernelSet::Avx2)) {
        detail::gemmRowsAvx2(w, x, tokens, y, rowBegin, rowEnd, tile);
    } else {
        // The scalar kernel takes no tile, so the split happens here; a zero tile would never
        // advance. Ten tokens with tile 4 run as 4, 4 and 2.
        for (std::size_t start = 0; start < tokens; start += tile) {
            detail::gemmRowsScalar(w, x + start * w.columns, std::min(tile, tokens - start), y + start * w.rows,
                                   rowBegin, rowEnd);
        }
    }
}

}  // namespace sorvane::workspace::engine
