/*
 * Maps the symbol names used by the workspace views to icon names through one fixed table. The
 * lookup scans that table and the table function exposes the same rows, so a row added there
 * reaches both at once.
 */
#include "workspace/ui/style/WorkspaceSymbols.h"

#include <array>

namespace sorvane::workspace::ui {

namespace {

// The row count is part of the type: a row beyond the 21 fails to compile, while a count above the
// rows adds pairs of empty strings, which an empty symbol would match.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> kSymbols{{
    {"doc.text", "text-x-generic-symbolic"},
    {"photo", "image-x-generic-symbolic"},
    {"play.rectangle", "video-x-generic-symbolic"},
    {"eye", "view-reveal-symbolic"},
    {"chevron.left", "go-previous-symbolic"},
    {"chevron.right", "go-next-symbolic"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic"},
    {"ellipsis", "view-more-symbolic"},
    {"exclamationmark.triangle", "dialog-warning-symbolic"},
    {"magnifyingglass", "system-search-symbolic"},
    {"doc.text.magnifyingglass", "edit-find-symbolic"},
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"questionmark.circle", "help-browser-symbolic"},
    {"star", "starred-symbolic"},
    {"link.badge.plus", "insert-link-symbolic"},
    {"play.circle", "media-playback-start-symbolic"},
    {"arrow.up.left.and.arrow.down.right", "view-fullscreen-symbolic"},
    {"highlighter", "sorvane-highlighter-symbolic"},
    {"text.quote", "sorvane-text-quote-symbolic"},
    {"line.3.horizontal.decrease", "sorvane-filter-symbolic"},
    {"line.3.horizontal.decrease.circle", "sorvane-filter-symbolic"},
}};

}  // namespace

std::span<const std::pair<std::string_view, std::string_view>> workspaceSymbolTable()
{
    return kSymbols;
}

std::string workspaceIconName(std::string_view symbol)
{
    // The comparison is exact: "star" gives "starred-symbolic", while "star.fill" has no row and
    // gets the fallback.
    for (const auto& [name, icon] : kSymbols)
        if (name == symbol) return std::string(icon);
    return "image-missing";
}

}  // namespace sorvane::workspace::ui
