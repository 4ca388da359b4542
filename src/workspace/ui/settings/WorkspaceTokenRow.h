#pragma once

#include "workspace/state/WorkspaceState.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/passwordentry.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::workspace {

/// One secret of the state as the token row handles it.
struct TokenRowSecret {
    /// The placeholder while nothing is stored.
    std::string emptyPrompt;
    int maxWidth = 220;
    /// Whether a secret is stored (the state's cached presence).
    std::function<bool()> stored;
    /// Stores the typed text; answers the error text on failure.
    std::function<std::optional<std::string>(const std::string& entered)> save;
    /// Deletes the stored secret; answers the error text on failure.
    std::function<std::optional<std::string>()> remove;
};

/// The secret field with "保存" and "删除" shared by the summary, sync and
/// stars panes, and the error row below it that offers "改为仅本次会话保存".
/// Switching to session-only storage asks first, naming the three secrets
/// that leave the keyring, and then shows what the switch removed. The
/// placeholder follows the state's cached presence, read again whenever the
/// row is shown. Main thread; the state outlives the row.
class WorkspaceTokenRow : public Gtk::Box {
public:
    WorkspaceTokenRow(WorkspaceState& state, TokenRowSecret secret);

    /// The error and report rows; the pane places them (managed, unparented).
    Gtk::Box& errorRow() { return *errorRow_; }

    /// Re-reads placeholder and buttons from the state.
    void refresh();

    Gtk::PasswordEntry& entry() { return entry_; }
    Gtk::Button& saveButton() { return saveButton_; }
    Gtk::Button& deleteButton() { return deleteButton_; }
    Gtk::Button& sessionButton() { return *sessionButton_; }
    Gtk::Label& errorLabel() { return *errorLabel_; }
    Gtk::Label& reportLabel() { return *reportLabel_; }
    /// The open session-mode question, while it is shown.
    Gtk::MessageDialog* confirmation() { return confirmation_.get(); }

private:
    void saveEntered();
    void deleteStored();
    void askForSessionMode();
    void switchToSessionMode();
    void dropConfirmation();
    void showError(const std::optional<std::string>& error);

    WorkspaceState& state_;
    TokenRowSecret secret_;
    Gtk::PasswordEntry entry_;
    Gtk::Button saveButton_{"保存"};
    Gtk::Button deleteButton_{"删除"};
    Gtk::Box* errorRow_;
    Gtk::Label* errorLabel_;
    Gtk::Button* sessionButton_;
    Gtk::Label* reportLabel_;
    std::unique_ptr<Gtk::MessageDialog> confirmation_;
};

}  // namespace sorvane::workspace
