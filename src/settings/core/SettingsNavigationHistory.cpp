/*
 * Keeps the visited panes as one list with a cursor: a visit cuts the list after the cursor and
 * appends, while going back or forward only moves the cursor.
 */
#include "settings/core/SettingsNavigationHistory.h"

namespace sorvane::settings {

void SettingsNavigationHistory::visit(SettingsPane pane)
{
    if (currentIndex_ >= 0 && history_[static_cast<std::size_t>(currentIndex_)] == pane) return;
    // On an empty history the index -1 resizes to 0. With three entries and index 1, the third is
    // dropped before the append.
    history_.resize(static_cast<std::size_t>(currentIndex_ + 1));
    history_.push_back(pane);
    currentIndex_ = static_cast<int>(history_.size()) - 1;
}

std::optional<SettingsPane> SettingsNavigationHistory::goBack()
{
    if (!canGoBack()) return std::nullopt;
    --currentIndex_;
    return history_[static_cast<std::size_t>(currentIndex_)];
}

std::optional<SettingsPane> SettingsNavigationHistory::goForward()
{
    if (!canGoForward()) return std::nullopt;
    ++currentIndex_;
    return history_[static_cast<std::size_t>(currentIndex_)];
}

}  // namespace sorvane::settings
