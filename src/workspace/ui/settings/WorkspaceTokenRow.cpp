/*
 * Edits one secret in a single row, with its storage reached through the callbacks in
 * TokenRowSecret. A save or delete returns an optional error, which showError() displays in a
 * separate row that the owner places. That row also offers to switch the credential mode to the
 * session, after a confirmation, and then tries the save again with the text still in the field.
 */
#include "workspace/ui/settings/WorkspaceTokenRow.h"

#include "workspace/ui/settings/SettingsPaneStyle.h"
#include "workspace/ui/settings/model/CredentialRowTexts.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>

namespace sorvane::workspace {

namespace style = settings_style;

WorkspaceTokenRow::WorkspaceTokenRow(WorkspaceState& state, TokenRowSecret secret)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10), state_(state), secret_(std::move(secret))
{
    style::installStyle();
    // The limit can narrow the entry but not widen it past 200: a maxWidth of 220 gives 200.
    entry_.set_size_request(std::min(secret_.maxWidth, 200), -1);
    entry_.set_hexpand(false);
    entry_.set_show_peek_icon(false);
    append(entry_);
    append(saveButton_);
    append(deleteButton_);
    set_valign(Gtk::Align::CENTER);

    errorRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    errorRow_->set_margin_top(8);
    auto* errorLine = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    errorLabel_ = style::note("", 12);
    errorLabel_->set_hexpand(false);
    sessionButton_ = Gtk::make_managed<Gtk::Button>("改为仅本次会话保存");
    errorLine->append(*errorLabel_);
    errorLine->append(*sessionButton_);
    reportLabel_ = style::note("", 12);
    errorRow_->append(*errorLine);
    errorRow_->append(*reportLabel_);
    errorLine->set_visible(false);
    reportLabel_->set_visible(false);
    errorRow_->set_visible(false);

    entry_.signal_changed().connect(sigc::mem_fun(*this, &WorkspaceTokenRow::refresh));
    saveButton_.signal_clicked().connect(sigc::mem_fun(*this, &WorkspaceTokenRow::saveEntered));
    deleteButton_.signal_clicked().connect(sigc::mem_fun(*this, &WorkspaceTokenRow::deleteStored));
    sessionButton_->signal_clicked().connect(sigc::mem_fun(*this, &WorkspaceTokenRow::askForSessionMode));
    // The stored state may have changed while the row was hidden, so it is read again whenever the
    // row appears.
    signal_map().connect([this] {
        state_.refreshCredentialPresence();
        refresh();
    });
    refresh();
}

void WorkspaceTokenRow::refresh()
{
    // A missing callback counts as nothing stored, which hides the delete button.
    const bool stored = secret_.stored && secret_.stored();
    entry_.property_placeholder_text() = secretPlaceholder(stored, secret_.emptyPrompt);
    saveButton_.set_sensitive(canSaveSecret(entry_.get_text()));
    deleteButton_.set_visible(stored);
}

void WorkspaceTokenRow::showError(const std::optional<std::string>& error)
{
    auto* line = errorLabel_->get_parent();
    if (error) errorLabel_->set_text(*error);
    line->set_visible(error.has_value());
    // The row stays open while either the error or the wipe report is showing. get_visible() reads
    // a widget's own flag, so the hidden parent does not affect the result.
    errorRow_->set_visible(line->get_visible() || reportLabel_->get_visible());
}

void WorkspaceTokenRow::saveEntered()
{
    const auto error = secret_.save(entry_.get_text());
    showError(error);
    // The text is cleared on success alone; after a failure it is still needed for another try in
    // session mode.
    if (!error) entry_.set_text("");
    refresh();
}

void WorkspaceTokenRow::deleteStored()
{
    showError(secret_.remove());
    refresh();
}

void WorkspaceTokenRow::askForSessionMode()
{
    auto* window = dynamic_cast<Gtk::Window*>(get_root());
    if (window) {
        // show() returns at once, so the dialog has to live in a member until its response
        // arrives.
        confirmation_ = std::make_unique<Gtk::MessageDialog>(*window, "改为仅本次会话保存？", false,
                                                             Gtk::MessageType::WARNING, Gtk::ButtonsType::NONE, true);
    } else {
        confirmation_ = std::make_unique<Gtk::MessageDialog>("改为仅本次会话保存？", false, Gtk::MessageType::WARNING,
                                                             Gtk::ButtonsType::NONE, true);
    }
    confirmation_->set_secondary_text(sessionModeConfirmationText());
    confirmation_->add_button("取消", Gtk::ResponseType::CANCEL);
    confirmation_->add_button("改为仅本次会话保存", Gtk::ResponseType::ACCEPT);
    confirmation_->set_default_response(Gtk::ResponseType::CANCEL);
    confirmation_->signal_response().connect([this](int response) {
        // The dialog is still inside its own handler: drop it on the next turn.
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &WorkspaceTokenRow::dropConfirmation));
        confirmation_->hide();
        if (response == Gtk::ResponseType::ACCEPT) switchToSessionMode();
    });
    confirmation_->show();
}

// The mode changes first so that saveEntered() runs under it. The report is made visible before
// that call because showError() would otherwise hide the whole row after a successful save.
void WorkspaceTokenRow::switchToSessionMode()
{
    const CredentialWipeReport report = state_.setSummaryCredentialMode(SettingsStore::CredentialMode::session);
    reportLabel_->set_text(credentialWipeReportText(report));
    reportLabel_->set_visible(true);
    saveEntered();
}

void WorkspaceTokenRow::dropConfirmation() { confirmation_.reset(); }

}  // namespace sorvane::workspace
