#pragma once

#include <optional>
#include <string_view>

namespace sorvane::workspace {

/// The steps of one sync run, in declaration order (runs go preflight,
/// concludeMerge, snapshot, fetch, merge, push). The raw value is the name.
enum class SyncPhase { preflight, snapshot, fetch, merge, concludeMerge, push };

std::string_view rawValue(SyncPhase phase);
/// Case-sensitive; any other text gives nothing.
std::optional<SyncPhase> syncPhaseFromRaw(std::string_view raw);

}  // namespace sorvane::workspace
