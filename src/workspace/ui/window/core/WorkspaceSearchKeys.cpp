/*
 * Filters a key press by route, focus and modifiers, then applies it to the list on show. The
 * sample library uses the visible documents, a live one the search hits; both share `selectedID`
 * and the same stepping. False leaves the key unhandled.
 */
#include "workspace/ui/window/core/WorkspaceSearchKeys.h"

#include "workspace/state/WorkspaceState.h"

#include <algorithm>
#include <cstddef>

namespace sorvane::workspace {

namespace {

template <class Item>
std::size_t currentIndex(const std::vector<Item>& items, const std::string& selectedID)
{
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (items[index].id == selectedID) return index;
    }
    // An unknown selection counts as the first entry, so in a list of three Down then selects the
    // second and Up the first.
    return 0;
}

// The index after `key` from `current` in a list of `count` entries.
std::size_t steppedIndex(WorkspaceSearchKey key, std::size_t current, std::size_t count)
{
    if (key == WorkspaceSearchKey::up) return current == 0 ? 0 : current - 1;
    // `count` must be at least 1, since `count - 1` would wrap at zero; callers return early on an
    // empty list. With three entries, Down on index 2 gives min(2, 3) = 2.
    return std::min(count - 1, current + 1);
}

}  // namespace

bool handleWorkspaceSearchKey(WorkspaceState& state, WorkspaceSearchKey key, bool commandModifiers,
                              WorkspaceKeyFocus focus)
{
    const WorkspaceRoute route = state.route.get();
    if (route != WorkspaceRoute::search && route != WorkspaceRoute::stars) return false;
    if (focus == WorkspaceKeyFocus::textEditor) return false;
    if (focus == WorkspaceKeyFocus::searchField && key == WorkspaceSearchKey::enter) return false;
    if (commandModifiers) return false;
    if (key == WorkspaceSearchKey::other) return false;

    if (state.usingSample.get()) {
        const auto documents = state.visibleDocuments();
        if (documents.empty()) return false;
        const std::size_t current = currentIndex(documents, state.selectedID.get());
        if (key != WorkspaceSearchKey::enter) {
            state.selectedID.set(documents[steppedIndex(key, current, documents.size())].id);
            return true;
        }
        const WorkspaceDocument selected = state.selectedDocument();
        if (route == WorkspaceRoute::stars) {
            state.notice.set(selected.title + "\n" + selected.excerpt);
        } else {
            state.openReader(selected);
        }
        return true;
    }

    const auto hits = state.searchHits.get();
    if (hits.empty()) return false;
    const std::size_t current = currentIndex(hits, state.selectedID.get());
    if (key != WorkspaceSearchKey::enter) {
        state.selectedID.set(hits[steppedIndex(key, current, hits.size())].id);
        return true;
    }
    // Return counts as handled even when no hit is selected.
    if (auto hit = state.selectedSearchHit()) state.openSearchHit(*hit);
    return true;
}

}  // namespace sorvane::workspace
