#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::document {

/// Where the sidebar-mode item goes back when the sidebar shows again, even
/// after the user rearranged the bar while it was out. Pure functions.
struct SidebarToolbarItemOrder {
    /// The place the item had when the hidden sidebar took it out.
    struct Placement {
        /// Its position in the bar.
        std::size_t index = 0;
        /// A flexible space stood directly after it and went out with it.
        bool hasSpacer = false;
        /// The identifiers before it, nearest first.
        std::vector<std::string> preceding;
        /// The identifiers after it (after its spacer), in bar order.
        std::vector<std::string> following;

        bool operator==(const Placement&) const = default;
    };

    /// The placement of the item at `index` of `ids`; `index` must be valid.
    static Placement placementOfItem(const std::vector<std::string>& ids, std::size_t index);

    /// Where the item goes in `ids`: its old index when nothing before it
    /// changed; else directly before the first remembered follower still
    /// present, else directly after the last occurrence of the nearest
    /// remembered predecessor still present (spaces never count as
    /// neighbours); else its old index, limited to the end of `ids`.
    static std::size_t insertionIndex(const std::vector<std::string>& ids, const Placement& placement);

    /// `ids` with the item (and its spacer) put back by insertionIndex; `ids`
    /// unchanged without a placement or when it holds the item already.
    static std::vector<std::string> expandedIdentifiers(std::vector<std::string> ids,
                                                        const std::optional<Placement>& placement);
};

}  // namespace sorvane::document
