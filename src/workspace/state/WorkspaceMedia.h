#pragma once

#include "workspace/library/LibraryFileKind.h"

#include <array>
#include <optional>
#include <string_view>

namespace sorvane::workspace {

/// The media filter of lists, counts and search, and the kind of a
/// workspace document. The raw values are the labels the views show.
enum class WorkspaceMedia { all, document, image, video };

inline constexpr std::array<WorkspaceMedia, 4> kAllWorkspaceMedia = {WorkspaceMedia::all, WorkspaceMedia::document,
                                                                     WorkspaceMedia::image, WorkspaceMedia::video};

/// "全部", "文档", "图片" or "视频".
std::string_view rawValue(WorkspaceMedia media);
/// The media whose label is exactly `raw`, else nothing.
std::optional<WorkspaceMedia> workspaceMediaFromRaw(std::string_view raw);

/// The media of the same name as a library file kind.
WorkspaceMedia workspaceMedia(LibraryFileKind kind);
/// True when `media` admits files of `kind` (all admits every kind).
bool admits(WorkspaceMedia media, LibraryFileKind kind);

}  // namespace sorvane::workspace
