#pragma once

#include "settings/core/SettingsPane.h"

#include <optional>
#include <vector>

namespace sorvane::settings {

/// The panes in the order the user visited them, with a current entry, for
/// the settings window's back and forward buttons. Two neighbouring entries
/// are never the same pane; moving back and forward never removes entries.
/// Main thread.
class SettingsNavigationHistory {
public:
    const std::vector<SettingsPane>& history() const { return history_; }
    /// -1 while empty, else the index of the current entry.
    int currentIndex() const { return currentIndex_; }

    /// Nothing when `pane` is current; otherwise drops the entries after the
    /// current one and appends `pane` as the new current entry.
    void visit(SettingsPane pane);
    /// The entry before the current one, now current; nothing at the first.
    std::optional<SettingsPane> goBack();
    /// The entry after the current one, now current; nothing at the last.
    std::optional<SettingsPane> goForward();

    bool canGoBack() const { return currentIndex_ > 0; }
    bool canGoForward() const { return currentIndex_ < static_cast<int>(history_.size()) - 1; }

private:
    std::vector<SettingsPane> history_;
    int currentIndex_ = -1;
};

}  // namespace sorvane::settings
