#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace sorvane::workspace {

/// The identity of one embedding model, as its provider reports it.
struct SemanticEmbeddingModelDescriptor {
    std::string modelID;
    std::string revision;
    std::int64_t dimension = 0;
    /// When present, chunks are kept within this token budget.
    std::optional<std::int64_t> maxTokensPerText;
    /// For display only.
    std::optional<std::string> notes;

    /// "<modelID> @ <revision> dim=<dimension>".
    std::string summary() const;
    /// Model id and revision non-blank (after trimming), dimension positive.
    bool isValid() const;

    bool operator==(const SemanticEmbeddingModelDescriptor&) const = default;
};

/// JSON with "modelID", "revision", "dimension" and, when present,
/// "maxTokensPerText" and "notes"; decoding does not validate.
void to_json(nlohmann::json& json, const SemanticEmbeddingModelDescriptor& descriptor);
void from_json(const nlohmann::json& json, SemanticEmbeddingModelDescriptor& descriptor);

}  // namespace sorvane::workspace

template <>
struct std::hash<sorvane::workspace::SemanticEmbeddingModelDescriptor> {
    std::size_t operator()(const sorvane::workspace::SemanticEmbeddingModelDescriptor& d) const noexcept;
};
