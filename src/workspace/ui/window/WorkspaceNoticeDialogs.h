#pragma once

#include <gtkmm/application.h>
#include <gtkmm/messagedialog.h>

#include <deque>
#include <memory>
#include <string>

namespace sorvane::workspace {

/// Shows notices one after another: each in a message dialog titled
/// "界面预览" with the button "知道了", modal and transient for the active
/// window (free-standing without one); a notice that arrives while one shows
/// waits for it to be closed. Main thread.
class WorkspaceNoticeDialogs {
public:
    explicit WorkspaceNoticeDialogs(Gtk::Application& application) : application_(application) {}
    ~WorkspaceNoticeDialogs();

    void show(const std::string& text);

    /// The dialog shown now, if any.
    Gtk::MessageDialog* current() const { return current_.get(); }
    std::size_t waiting() const { return waiting_.size(); }

private:
    void showNext();

    Gtk::Application& application_;
    std::unique_ptr<Gtk::MessageDialog> current_;
    std::deque<std::string> waiting_;
};

}  // namespace sorvane::workspace
