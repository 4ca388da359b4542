#pragma once

#include "workspace/models/engine/Linear.h"
#include "workspace/models/engine/ThreadPool.h"

#include <span>
#include <stop_token>

namespace sorvane::workspace::engine {

/// y = W·x for one token, rows split over the pool.
void parallelGemv(ThreadPool& pool, KernelSet set, const Linear& w, const float* x, float* y, std::stop_token stop = {});
/// y[i] = W[i]·x for one token and several linears that read it, as one job of
/// the pool (a decoded token's products are many short jobs); each value as
/// parallelGemv gives it.
void parallelGemvs(ThreadPool& pool, KernelSet set, std::span<const Linear* const> w, const float* x,
                   std::span<float* const> y, std::stop_token stop = {});
/// gate ← silu(G·x) · (U·x) for one token, G and U of the same rows: each chunk
/// of the job takes the same rows of both and multiplies them, so the activation
/// runs on the pool too; each value as parallelGemvs and then swiglu give it.
/// `up` receives U·x.
void parallelGatedGemv(ThreadPool& pool, KernelSet set, const Linear& g, const Linear& u, const float* x, float* gate,
                       float* up, std::stop_token stop = {});
/// Y [tokens, rows] = X [tokens, columns] · Wᵀ, rows split over the pool.
void parallelGemm(ThreadPool& pool, KernelSet set, const Linear& w, const float* x, std::size_t tokens, float* y,
                  std::stop_token stop = {});

}  // namespace sorvane::workspace::engine
