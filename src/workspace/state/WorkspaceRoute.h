#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace sorvane::workspace {

/// What the main area of the workspace window shows.
enum class WorkspaceRoute { welcome, guide, reader, search, stars, collections };

/// Every route, in declaration order.
inline constexpr std::array<WorkspaceRoute, 6> kAllWorkspaceRoutes = {
    WorkspaceRoute::welcome, WorkspaceRoute::guide, WorkspaceRoute::reader,
    WorkspaceRoute::search,  WorkspaceRoute::stars, WorkspaceRoute::collections};

/// The case name ("welcome", "reader", ...).
std::string_view rawValue(WorkspaceRoute route);
/// The route whose case name is exactly `raw`, else nothing.
std::optional<WorkspaceRoute> workspaceRouteFromRaw(std::string_view raw);

}  // namespace sorvane::workspace
