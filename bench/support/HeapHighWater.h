#pragma once

#include <cstddef>

namespace sorvane::bench {

// The heap this process holds, counted by the allocation functions of
// HeapHighWater.cpp, which take the place of the C library's in every
// program that links sorvane_bench_heap (only the memory benchmarks: the
// count costs every allocation an atomic add). Memory that libraries map for
// themselves (JavaScriptCore's heap) is not counted.

/// Bytes held now; also moves the high-water mark down to them.
std::size_t heapBytesResettingPeak();

/// The most bytes held at once since the last reset.
std::size_t heapPeakBytes();

}  // namespace sorvane::bench
