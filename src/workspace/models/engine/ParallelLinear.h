#pragma once

#include "workspace/models/engine/Linear.h"
#include "workspace/models/engine/ThreadPool.h"

#include <stop_token>

namespace sorvane::workspace::engine {

/// y = W·x for one token, rows split over the pool.
void parallelGemv(ThreadPool& pool, KernelSet set, const Linear& w, const float* x, float* y, std::stop_token stop = {});
/// Y [tokens, rows] = X [tokens, columns] · Wᵀ, rows split over the pool.
void parallelGemm(ThreadPool& pool, KernelSet set, const Linear& w, const float* x, std::size_t tokens, float* y,
                  std::stop_token stop = {});

}  // namespace sorvane::workspace::engine
