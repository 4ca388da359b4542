/*
 * Translates the symbol names used by the workspace into icon theme names through one fixed table.
 * An unknown symbol gives an empty string, not an error, so a caller that wants a fallback must
 * test for it.
 */
#include "workspace/ui/window/WorkspaceSymbolIcons.h"

#include <map>

namespace sorvane::workspace {

std::string workspaceSymbolIconName(std::string_view symbol)
{
    // Built once, on the first call. The transparent comparator std::less<> lets find take the
    // string_view directly, without making a temporary string. For example, "star" gives
    // "starred-symbolic".
    static const std::map<std::string, std::string, std::less<>> icons = {
        {"folder", "folder-symbolic"},
        {"star", "starred-symbolic"},
        {"doc.text", "text-x-generic-symbolic"},
        {"photo", "image-x-generic-symbolic"},
        {"play.rectangle", "video-x-generic-symbolic"},
        {"line.3.horizontal.decrease.circle", "view-list-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"text.alignleft", "format-justify-left-symbolic"},
        {"magnifyingglass", "system-search-symbolic"},
        {"exclamationmark.triangle", "dialog-warning-symbolic"},
        {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
        {"ellipsis", "view-more-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"book", "accessories-dictionary-symbolic"},
        {"textformat.size", "preferences-desktop-font-symbolic"},
        {"info.circle", "dialog-information-symbolic"},
        {"square.and.arrow.up", "send-to-symbolic"},
        {"square.and.pencil", "document-edit-symbolic"},
        {"sidebar.left", "sidebar-show-symbolic"},
        {"xmark", "window-close-symbolic"},
    };
    if (auto found = icons.find(symbol); found != icons.end()) return found->second;
    return {};
}

}  // namespace sorvane::workspace
