/*
 * Asks whether to restart, at most one dialog at a time. A request is put off to an idle callback,
 * which reaches the prompt through a shared cell that the destructor clears, so a request outlived
 * by its prompt does nothing. An answer hides the dialog and gives it up before the restart
 * callback runs.
 */
#include "app/ui/LanguageRestartPrompt.h"

#include "platform/l10n/Localization.h"
#include "platform/windows/ActiveWindow.h"

#include <glibmm/main.h>

namespace sorvane::app {

LanguageRestartPrompt::LanguageRestartPrompt(Gtk::Application& application, std::function<void()> restartNow)
    : application_(application),
      restartNow_(std::move(restartNow)),
      self_(std::make_shared<LanguageRestartPrompt*>(this)) {}

LanguageRestartPrompt::~LanguageRestartPrompt() {
    *self_ = nullptr;
    if (dialog_) dialog_->hide();
}

void LanguageRestartPrompt::present() {
    Glib::signal_idle().connect_once([weak = std::weak_ptr<LanguageRestartPrompt*>(self_)] {
        if (auto strong = weak.lock(); strong && *strong) (*strong)->show();
    });
}

void LanguageRestartPrompt::show() {
    if (dialog_) {
        // A second request raises the open dialog, which stays in place until it is answered.
        dialog_->present();
        return;
    }
    dialog_ = std::make_unique<Gtk::MessageDialog>(
        SV_L10N("Restart Sorvane to change the language?", "Language restart alert title"), false,
        Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, true);
    dialog_->set_secondary_text(SV_L10N(
        "The new language applies to menus, settings, and document controls after the app restarts. Glimpsa "
        "previews keep their system language.",
        "Language restart alert message"));
    dialog_->add_button(SV_L10N("Restart Now", "Language restart alert button"), kRestartNowResponse);
    dialog_->add_button(SV_L10N("Later", "Language restart alert button"), kLaterResponse);
    dialog_->set_default_response(kRestartNowResponse);
    if (auto* parent = platform::activeWindow(application_))
        dialog_->set_transient_for(*parent);
    application_.add_window(*dialog_);
    dialog_->signal_response().connect([this](int response) { answered(response); });
    dialog_->present();
}

void LanguageRestartPrompt::answered(int response) {
    dialog_->hide();
    // Deleted on a later turn: this runs inside the dialog's own signal.
    Glib::signal_idle().connect_once([dialog = std::shared_ptr<Gtk::MessageDialog>(std::move(dialog_))] {});
    // Closing the dialog gives a response that matches neither button and so counts as Later. The
    // restart comes last, when dialog_ is already null and a new question could be shown.
    if (response == kRestartNowResponse && restartNow_) restartNow_();
}

}  // namespace sorvane::app
