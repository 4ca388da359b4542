/*
 * Translates the workspace enums to their texts and back, and maps library file kinds to media
 * filters. Each text is written once, in a rawValue overload; the reverse direction searches the
 * enum's values for the one whose rawValue equals the input. Changing a text therefore also
 * changes what the matching parser accepts.
 */
#include "workspace/state/WorkspaceMedia.h"
#include "workspace/state/WorkspaceRoute.h"
#include "workspace/state/WorkspaceSettingsPane.h"
#include "workspace/state/WorkspaceSheet.h"

namespace sorvane::workspace {

namespace {

// A linear search that finds only values listed in `all`, so an enumerator missing from its array
// has a text but cannot be read back. The comparison is exact: "Reader" and "" match no route.
template <class Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<Enum, N>& all, std::string_view raw)
{
    for (Enum value : all) {
        if (rawValue(value) == raw) return value;
    }
    return std::nullopt;
}

}  // namespace

std::string_view rawValue(WorkspaceRoute route)
{
    switch (route) {
    case WorkspaceRoute::welcome: return "welcome";
    case WorkspaceRoute::guide: return "guide";
    case WorkspaceRoute::reader: return "reader";
    case WorkspaceRoute::search: return "search";
    case WorkspaceRoute::stars: return "stars";
    case WorkspaceRoute::collections: return "collections";
    }
    // Covers a value cast from outside the enumerators; running off the end of a non-void function
    // would be undefined behaviour.
    return "welcome";
}

std::optional<WorkspaceRoute> workspaceRouteFromRaw(std::string_view raw) { return fromRaw(kAllWorkspaceRoutes, raw); }

std::string_view rawValue(WorkspaceMedia media)
{
    switch (media) {
    case WorkspaceMedia::all: return "全部";
    case WorkspaceMedia::document: return "文档";
    case WorkspaceMedia::image: return "图片";
    case WorkspaceMedia::video: return "视频";
    }
    return "全部";
}

std::optional<WorkspaceMedia> workspaceMediaFromRaw(std::string_view raw) { return fromRaw(kAllWorkspaceMedia, raw); }

// Never gives WorkspaceMedia::all, which is a filter and not the kind of a file.
WorkspaceMedia workspaceMedia(LibraryFileKind kind)
{
    switch (kind) {
    case LibraryFileKind::document: return WorkspaceMedia::document;
    case LibraryFileKind::image: return WorkspaceMedia::image;
    case LibraryFileKind::video: return WorkspaceMedia::video;
    }
    return WorkspaceMedia::document;
}

bool admits(WorkspaceMedia media, LibraryFileKind kind)
{
    // The filter `all` needs its own test because workspaceMedia never returns it, so the
    // comparison alone would turn every file away.
    return media == WorkspaceMedia::all || media == workspaceMedia(kind);
}

std::string_view rawValue(WorkspaceSettingsPane pane)
{
    switch (pane) {
    case WorkspaceSettingsPane::general: return "general";
    case WorkspaceSettingsPane::folders: return "folders";
    case WorkspaceSettingsPane::search: return "search";
    case WorkspaceSettingsPane::summaries: return "summaries";
    case WorkspaceSettingsPane::sync: return "sync";
    case WorkspaceSettingsPane::stars: return "stars";
    case WorkspaceSettingsPane::privacy: return "privacy";
    }
    return "general";
}

std::optional<WorkspaceSettingsPane> workspaceSettingsPaneFromRaw(std::string_view raw)
{
    return fromRaw(kAllWorkspaceSettingsPanes, raw);
}

std::string_view rawValue(WorkspaceSheet sheet)
{
    // Anything other than restore reads as "conflict", so a new sheet needs its own case here and
    // an entry in the array of workspaceSheetFromRaw.
    return sheet == WorkspaceSheet::restore ? "restore" : "conflict";
}

std::optional<WorkspaceSheet> workspaceSheetFromRaw(std::string_view raw)
{
    static constexpr std::array<WorkspaceSheet, 2> kSheets = {WorkspaceSheet::restore, WorkspaceSheet::conflict};
    return fromRaw(kSheets, raw);
}

}  // namespace sorvane::workspace
