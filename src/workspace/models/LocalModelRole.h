#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// The job a local model serves. Iteration order (allLocalModelRoles) is the
/// order of the catalog.
enum class LocalModelRole { textEmbedding, textSummary, mediaCaption };

inline constexpr std::array<LocalModelRole, 3> allLocalModelRoles{
    LocalModelRole::textEmbedding, LocalModelRole::textSummary, LocalModelRole::mediaCaption};

/// The case name, which is also the encoded form ("textEmbedding").
std::string_view rawValue(LocalModelRole role);
/// The label user-facing error texts put in front of the user.
std::string_view displayName(LocalModelRole role);
/// The role whose raw value is exactly `text` (case included); nothing otherwise.
std::optional<LocalModelRole> localModelRoleFromRaw(std::string_view text);

}  // namespace sorvane::workspace
