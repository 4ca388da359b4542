#pragma once

#include <gtkmm/application.h>
#include <gtkmm/messagedialog.h>

#include <functional>
#include <memory>

namespace sorvane::app {

/// The question whether to restart now for a new application language. It
/// shows on the next main-loop turn, modal over the application; "Restart
/// Now" runs `restartNow`, "Later" (or closing the dialog) does nothing: the
/// language then applies at the next start. Main thread.
class LanguageRestartPrompt {
public:
    LanguageRestartPrompt(Gtk::Application& application, std::function<void()> restartNow);
    ~LanguageRestartPrompt();
    LanguageRestartPrompt(const LanguageRestartPrompt&) = delete;
    LanguageRestartPrompt& operator=(const LanguageRestartPrompt&) = delete;

    /// Asks on the next turn; a question already showing stays the only one.
    void present();
    /// The dialog while it shows.
    Gtk::MessageDialog* dialog() const { return dialog_.get(); }

    static constexpr int kRestartNowResponse = 1;
    static constexpr int kLaterResponse = 2;

private:
    void show();
    void answered(int response);

    Gtk::Application& application_;
    std::function<void()> restartNow_;
    std::unique_ptr<Gtk::MessageDialog> dialog_;
    std::shared_ptr<LanguageRestartPrompt*> self_;
};

}  // namespace sorvane::app
