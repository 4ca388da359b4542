#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace sorvane::document {

/// Why a window shows another file: a new navigation, or a step back or
/// forward through its history.
enum class NavigationIntent { normal, back, forward };

/// A document that was left: its standardized path and the preview's
/// scroll offset (view points) at that moment.
struct HistoryEntry {
    std::filesystem::path url;
    double scrollPosition = 0;

    bool operator==(const HistoryEntry&) const = default;
};

/// The back and forward lists of one document window. The last element of
/// each list is its top; the lists have no size limit. Paths are compared
/// standardized ("." and ".." folded), so one file reached two ways is one
/// document. Main thread.
class NavigationHistory {
public:
    /// The window leaves `current` (scrolled to `currentScroll`) for
    /// `target`. Nothing is recorded when the window showed no file. A normal
    /// navigation pushes the left document onto the back list and empties the
    /// forward list. A back (forward) step whose target is the top of the
    /// back (forward) list takes that entry off, pushes the left document
    /// onto the other list and returns the taken entry's scroll position to
    /// restore; a step whose target is not that top changes neither list.
    std::optional<double> recordNavigation(const std::optional<std::filesystem::path>& current,
                                           double currentScroll, const std::filesystem::path& target,
                                           NavigationIntent intent);

    /// Appends `entry`, or replaces the top when it names the same document.
    static void pushHistoryEntry(HistoryEntry entry, std::vector<HistoryEntry>& list);

    /// The file `from` now lives at `to`: every entry of it names `to`.
    void followRename(const std::filesystem::path& from, const std::filesystem::path& to);

    const std::vector<HistoryEntry>& backHistory() const { return back_; }
    const std::vector<HistoryEntry>& forwardHistory() const { return forward_; }

private:
    std::vector<HistoryEntry> back_;
    std::vector<HistoryEntry> forward_;
};

}  // namespace sorvane::document
