#pragma once

#include "panels/core/FileSearchPanelPlacement.h"
#include "panels/core/PaletteModel.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/listitem.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/text.h>

#include <memory>

namespace sorvane::platform {
class UserDefaults;
}

namespace sorvane::panels {

/// The quick-open palette drawn over a window's content: the query field,
/// the result rows with their matched characters in bold, the status line and
/// the "Open Folder…" button. It lives in a Gtk::Overlay and closes when the
/// focus leaves it, on a click beside it and when its window turns inactive.
/// Dragging its empty areas moves it; the place is remembered relative to the
/// content's top-left corner. Main thread only.
class FileSearchPalette {
public:
    FileSearchPalette(PaletteModel& model, platform::UserDefaults& defaults);
    ~FileSearchPalette();
    FileSearchPalette(const FileSearchPalette&) = delete;
    FileSearchPalette& operator=(const FileSearchPalette&) = delete;

    /// Adds the palette to `overlay` at its place and focuses the field;
    /// `recentDocuments` are shown at once.
    void present(Gtk::Overlay& overlay, const std::vector<std::filesystem::path>& recentDocuments);
    /// Takes the palette out of its overlay; called once the model was
    /// dismissed.
    void close();

    /// The palette's keys, as its capture-phase controller routes them
    /// wherever the focus is inside it: Return (Ctrl for a new tab, Alt for a
    /// new window), Escape, the arrows, Page Up and Down, Home and End.
    bool onKey(guint keyval, Gdk::ModifierType state);

    Gtk::Widget& widget() { return root_; }
    Gtk::Text& queryField() { return field_; }
    Gtk::ListView& list() { return list_; }

private:
    void rebuild();
    void place(std::optional<FileSearchPanelPlacement::Offset> offset);
    void setupRow(const Glib::RefPtr<Gtk::ListItem>& item);
    void bindRow(const Glib::RefPtr<Gtk::ListItem>& item);

    PaletteModel& model_;
    platform::UserDefaults& defaults_;
    Gtk::Overlay* overlay_ = nullptr;
    Gtk::Box root_{Gtk::Orientation::VERTICAL};
    Gtk::Box top_{Gtk::Orientation::HORIZONTAL};
    Gtk::Image icon_;
    Gtk::Text field_;
    Gtk::Separator separator_;
    Gtk::Box results_{Gtk::Orientation::VERTICAL};
    Gtk::ScrolledWindow scroll_;
    Glib::RefPtr<Gtk::StringList> items_;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    Gtk::ListView list_;
    Gtk::Label status_;
    Gtk::Button openFolder_;
    FileSearchPanelPlacement::Rect frame_;
    FileSearchPanelPlacement::Rect dragStart_;
    bool isSyncingSelection_ = false;
    std::optional<std::uint64_t> shownRevision_;
    bool closed_ = false;
    sigc::connection activeConnection_;
    Glib::RefPtr<Gtk::GestureClick> outsideClick_;
};

}  // namespace sorvane::panels
