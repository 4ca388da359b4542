/*
 * Declares the `std::hash` specializations that let semantic and hybrid values be keys of
 * unordered containers. Code that uses such a container must include this header first, because
 * without the specialization `std::hash` is disabled for these types and the container does not
 * compile.
 */
#pragma once

// Hashes consistent with equality, for the semantic and hybrid values that
// callers keep in hashed containers.

#include "workspace/semantic/HybridSearchValues.h"
#include "workspace/semantic/SemanticChunk.h"
#include "workspace/semantic/SemanticIndexValues.h"

#include <cstddef>
#include <functional>

// A change to the equality of one of these types has to be checked against its hash, or equal keys
// could land in different buckets.
template <>
struct std::hash<sorvane::workspace::SemanticChunk> {
    std::size_t operator()(const sorvane::workspace::SemanticChunk& chunk) const noexcept;
};
template <>
struct std::hash<sorvane::workspace::SemanticChunkHit> {
    std::size_t operator()(const sorvane::workspace::SemanticChunkHit& hit) const noexcept;
};
template <>
struct std::hash<sorvane::workspace::SemanticDocumentHit> {
    std::size_t operator()(const sorvane::workspace::SemanticDocumentHit& hit) const noexcept;
};
template <>
struct std::hash<sorvane::workspace::HybridDegradedReason> {
    std::size_t operator()(const sorvane::workspace::HybridDegradedReason& reason) const noexcept;
};
template <>
struct std::hash<sorvane::workspace::HybridSemanticState> {
    std::size_t operator()(const sorvane::workspace::HybridSemanticState& state) const noexcept;
};
template <>
struct std::hash<sorvane::workspace::HybridSearchHit> {
    std::size_t operator()(const sorvane::workspace::HybridSearchHit& hit) const noexcept;
};
