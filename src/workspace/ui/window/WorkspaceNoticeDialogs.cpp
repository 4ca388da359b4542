/*
 * Queues notices and shows them one at a time. current_ doubles as the busy mark: with A on
 * screen, B only joins the queue; A's response handler then calls showNext(), and current_ stays
 * null once the queue is empty.
 */
#include "workspace/ui/window/WorkspaceNoticeDialogs.h"
#include "platform/windows/ActiveWindow.h"

#include <glibmm/main.h>

namespace sorvane::workspace {

WorkspaceNoticeDialogs::~WorkspaceNoticeDialogs()
{
    if (current_) current_->hide();
}

void WorkspaceNoticeDialogs::show(const std::string& text)
{
    waiting_.push_back(text);
    if (!current_) showNext();
}

void WorkspaceNoticeDialogs::showNext()
{
    if (waiting_.empty()) return;
    // A copy, because pop_front() destroys the string in the queue.
    const std::string text = waiting_.front();
    waiting_.pop_front();
    current_ = std::make_unique<Gtk::MessageDialog>("界面预览", false, Gtk::MessageType::INFO, Gtk::ButtonsType::NONE,
                                                    true);
    current_->set_secondary_text(text);
    current_->add_button("知道了", Gtk::ResponseType::OK);
    if (Gtk::Window* parent = platform::activeWindow(application_);
        parent && parent != current_.get()) {
        current_->set_transient_for(*parent);
    }
    application_.add_window(*current_);
    // Runs for whichever response arrives, closing the window included. current_ is released
    // before showNext() assigns it, or that assignment would delete the dialog inside its own
    // signal.
    current_->signal_response().connect([this](int) {
        current_->hide();
        // The dialog goes after its signal has returned.
        auto* finished = current_.release();
        Glib::signal_idle().connect_once([finished] { delete finished; });
        showNext();
    });
    current_->present();
}

}  // namespace sorvane::workspace
