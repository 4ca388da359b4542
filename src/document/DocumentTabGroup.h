#pragma once

#include <gtkmm/applicationwindow.h>
#include <gtkmm/notebook.h>

#include <memory>
#include <vector>

namespace sorvane::document {

class DocumentWindowController;

/// Document windows shown as the tabs of one window. The group's window is
/// the window of one member (the owner), whose child becomes a notebook with
/// one page per member: each page holds the member's content, and the title
/// bar is that of the selected member. The other members' own windows stay
/// hidden. Each member keeps its own document, history and edit state. When
/// one member is left it becomes a plain window again; when the owner leaves,
/// another member's window takes the notebook. Main thread.
class DocumentTabGroup : public std::enable_shared_from_this<DocumentTabGroup> {
public:
    /// A group of `owner` alone; add() makes it two tabs.
    explicit DocumentTabGroup(DocumentWindowController& owner);
    ~DocumentTabGroup();

    /// Appends `member` as a new tab and selects it.
    void add(DocumentWindowController& member);
    /// Takes `member` out; its content goes back into its own window.
    void remove(DocumentWindowController& member);
    void select(DocumentWindowController& member);

    DocumentWindowController* selected() const;
    DocumentWindowController& owner() const { return *owner_; }
    const std::vector<DocumentWindowController*>& members() const { return members_; }
    Gtk::ApplicationWindow& window() const;
    Gtk::Notebook& notebook() { return notebook_; }
    /// Shows `member`'s title on its tab (and on the window while selected).
    void titleDidChange(DocumentWindowController& member);

private:
    struct Page;
    void showSelectedMember();
    /// Makes `member`'s window actions the "win" actions of the group's window.
    void useWindowActionsOf(DocumentWindowController& member);
    void moveNotebookTo(DocumentWindowController& owner);
    void dissolve();

    DocumentWindowController* owner_;
    std::vector<DocumentWindowController*> members_;
    Gtk::Notebook notebook_;
    std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace sorvane::document
