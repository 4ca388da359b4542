#pragma once

#include "platform/concurrency/TaskHandle.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/IdleRepaint.h"

#include <gtkmm/box.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sorvane::workspace::ui {

/// The collapsible "推荐继续阅读" section under a library note: the notes the
/// state ranks as worth reading next, each with its reasons and path. The
/// section runs the ranking itself, again whenever one of its inputs
/// changes (library, note, link graph, semantic index, summaries), and
/// stops it when it goes; collapsing keeps it running. Main thread.
class WorkspaceRecommendationsView : public Gtk::Box {
public:
    /// The link line of one entry: opens `fileID` in the reader.
    using LinkFactory = std::function<Gtk::Widget*(const std::string& fileID, const std::string& title)>;

    /// Without `links`, a plain link that opens the note.
    WorkspaceRecommendationsView(std::shared_ptr<WorkspaceState> state, std::string documentID,
                                 LinkFactory links = {});
    ~WorkspaceRecommendationsView() override;

    const std::string& documentID() const { return documentID_; }
    void flush() { repaint_.flush(); }
    Gtk::Expander& section() { return section_; }
    /// The identity of the run started last, and whether it still runs.
    const std::string& runIdentity() const { return runIdentity_; }
    bool running() const { return task_.isRunning(); }
    /// How many runs the section has started.
    int runsStarted() const { return runsStarted_; }

private:
    struct Row {
        Gtk::Box* box = nullptr;
        Gtk::Label* reasons = nullptr;
    };
    void repaint();
    /// Starts a run when the inputs differ from the last run's.
    void followInputs();

    std::shared_ptr<WorkspaceState> state_;
    std::string documentID_;
    LinkFactory links_;
    IdleRepaint repaint_{[this] { repaint(); }};
    Gtk::Expander section_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 16};
    Gtk::Box progress_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Box empty_{Gtk::Orientation::VERTICAL};
    std::map<std::string, Row> rows_;
    concurrency::TaskHandle task_;
    std::string runIdentity_;
    int runsStarted_ = 0;
    std::vector<sigc::connection> connections_;
};

}  // namespace sorvane::workspace::ui
