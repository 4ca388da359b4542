/*
 * Keeps two stacks of left documents with their scroll offsets. A normal navigation grows the back
 * stack, while a step moves along the history by popping one stack and pushing the document being
 * left onto the other. Recording and renaming both standardize their paths first, so plain
 * equality is enough to match entries.
 */
#include "document/core/NavigationHistory.h"

#include "app/core/FileUrls.h"

namespace sorvane::document {

std::optional<double> NavigationHistory::recordNavigation(const std::optional<std::filesystem::path>& current,
                                                          double currentScroll, const std::filesystem::path& target,
                                                          NavigationIntent intent) {
    if (!current) return std::nullopt;
    HistoryEntry left{app::standardizedFileURL(*current), currentScroll};
    const auto standardizedTarget = app::standardizedFileURL(target);
    auto step = [&](std::vector<HistoryEntry>& from, std::vector<HistoryEntry>& to) -> std::optional<double> {
        // Tested before anything is popped or moved, so a refused step has no effect.
        if (from.empty() || from.back().url != standardizedTarget) return std::nullopt;
        const double restore = from.back().scrollPosition;
        from.pop_back();
        pushHistoryEntry(std::move(left), to);
        return restore;
    };
    switch (intent) {
        case NavigationIntent::normal:
            pushHistoryEntry(std::move(left), back_);
            forward_.clear();
            return std::nullopt;
        case NavigationIntent::back:
            return step(back_, forward_);
        case NavigationIntent::forward:
            return step(forward_, back_);
    }
    return std::nullopt;
}

void NavigationHistory::pushHistoryEntry(HistoryEntry entry, std::vector<HistoryEntry>& list) {
    // Leaving A at 40 when the top is A at 10 keeps one entry, A at 40.
    if (!list.empty() && list.back().url == entry.url) {
        list.back() = std::move(entry);
    } else {
        list.push_back(std::move(entry));
    }
}

void NavigationHistory::followRename(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto old = app::standardizedFileURL(from);
    const auto moved = app::standardizedFileURL(to);
    // Entries are renamed in place, which keeps their order and scroll offsets.
    for (auto* list : {&back_, &forward_})
        for (auto& entry : *list)
            if (entry.url == old) entry.url = moved;
}

}  // namespace sorvane::document
