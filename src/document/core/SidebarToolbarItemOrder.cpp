/*
 * Remembers where a toolbar item stood and finds a place for it in a bar that may have changed
 * since. placementOfItem records the neighbours on both sides, insertionIndex matches them against
 * the present bar, and expandedIdentifiers inserts the item at the result. The Placement is all
 * that links these calls, so the caller has to keep it in between.
 */
#include "document/core/SidebarToolbarItemOrder.h"

#include "document/core/ToolbarItemIdentifiers.h"

#include <algorithm>

namespace sorvane::document {

namespace {

bool isSpace(const std::string& identifier) {
    return identifier == toolbar_item::flexibleSpace || identifier == toolbar_item::space;
}

}  // namespace

SidebarToolbarItemOrder::Placement SidebarToolbarItemOrder::placementOfItem(const std::vector<std::string>& ids,
                                                                           std::size_t index) {
    Placement placement;
    placement.index = index;
    placement.hasSpacer = index + 1 < ids.size() && ids[index + 1] == toolbar_item::flexibleSpace;
    // Reverse iteration skips the item and all after it: for [A, B, X, C] and index 2 it skips C
    // and X and yields [B, A].
    placement.preceding.assign(ids.rbegin() + std::ptrdiff_t(ids.size() - index), ids.rend());
    const std::size_t next = index + (placement.hasSpacer ? 2 : 1);
    if (next < ids.size()) placement.following.assign(ids.begin() + std::ptrdiff_t(next), ids.end());
    return placement;
}

std::size_t SidebarToolbarItemOrder::insertionIndex(const std::vector<std::string>& ids, const Placement& placement) {
    const auto& preceding = placement.preceding;
    // `preceding` is stored nearest first, so it is read backwards against the start of the bar;
    // the size test keeps std::equal inside `ids`.
    if (placement.index == preceding.size() && preceding.size() <= ids.size() &&
        std::equal(preceding.rbegin(), preceding.rend(), ids.begin())) {
        return placement.index;
    }
    for (const auto& follower : placement.following) {
        if (isSpace(follower)) continue;
        if (auto found = std::find(ids.begin(), ids.end(), follower); found != ids.end()) {
            return std::size_t(found - ids.begin());
        }
    }
    for (const auto& predecessor : preceding) {
        if (isSpace(predecessor)) continue;
        if (auto found = std::find(ids.rbegin(), ids.rend(), predecessor); found != ids.rend()) {
            // The distance to rend() is the index just after the match: finding B in [A, B, C]
            // gives 2.
            return std::size_t(ids.rend() - found);
        }
    }
    return std::min(placement.index, ids.size());
}

std::vector<std::string> SidebarToolbarItemOrder::expandedIdentifiers(std::vector<std::string> ids,
                                                                      const std::optional<Placement>& placement) {
    if (!placement || std::find(ids.begin(), ids.end(), toolbar_item::sidebarMode) != ids.end()) return ids;
    const auto index = std::ptrdiff_t(insertionIndex(ids, *placement));
    auto at = ids.insert(ids.begin() + index, std::string(toolbar_item::sidebarMode));
    if (placement->hasSpacer) ids.insert(at + 1, std::string(toolbar_item::flexibleSpace));
    return ids;
}

}  // namespace sorvane::document
