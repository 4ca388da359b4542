#pragma once

#include "panels/core/DocumentMetadata.h"
#include "panels/core/InspectorContent.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <gtkmm/togglebutton.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::panels {

/// The inspector panel: a Document tab with the file's facts and counts and
/// a Properties tab with the front matter, switched by two linked icon
/// toggles. Rows are label and value; a new metadata updates the values in
/// place, so the chosen tab and the path row's expansion survive updates.
/// A click on the path row switches between the one-line path and the
/// wrapped full path; its reveal button and its context menu (Copy Path,
/// the reveal item) act on the full path. Main thread.
class InspectorView : public Gtk::Box {
public:
    enum class Tab { document, properties };

    explicit InspectorView(InspectorFormat format = {});
    ~InspectorView() override;

    /// Shows `metadata`.
    void show(const DocumentMetadata& metadata);

    /// Runs for the reveal button and the reveal menu item; by default the
    /// desktop's file manager.
    std::function<void(const std::filesystem::path&)> onReveal;

    Tab tab() const;
    void selectTab(Tab tab);
    bool isPathExpanded() const { return pathExpanded_; }
    void togglePathExpanded();

    /// The text of the value beside `label` on the shown tab's rows, or
    /// nothing when no such row shows; for tests and accessibility tools.
    std::optional<std::string> valueOf(const std::string& label) const;
    /// The labels of the Document tab's rows, in order.
    std::vector<std::string> documentLabels() const;
    /// The path row, when a file is shown.
    Gtk::ListBoxRow* pathRow() const { return pathRow_; }
    Gtk::Button* revealButton() const { return revealButton_; }
    /// The path row's context menu.
    Gtk::PopoverMenu& pathMenu() { return pathMenu_; }
    Gtk::ToggleButton& documentTabButton() { return documentTab_; }
    Gtk::ToggleButton& propertiesTabButton() { return propertiesTab_; }
    /// The reveal item's text: "Show in Files" unless a translation says otherwise.
    static std::string revealText();

private:
    struct ShownRow {
        InspectorRow row;
        Gtk::Label* value = nullptr;
        Gtk::Label* wrappedValue = nullptr;  ///< only the path row
    };

    void buildDocumentRows(const std::vector<std::vector<InspectorRow>>& sections);
    void buildPropertyRows(const std::vector<InspectorRow>& rows);
    Gtk::ListBoxRow* makeRow(ShownRow& shown);
    void applyPathExpansion();
    void copyPath();
    void reveal();
    void showPathMenu(double x, double y);

    InspectorFormat format_;
    Gtk::Box tabs_{Gtk::Orientation::HORIZONTAL};
    Gtk::ToggleButton documentTab_;
    Gtk::ToggleButton propertiesTab_;
    Gtk::Stack stack_;
    Gtk::ScrolledWindow documentScroller_;
    Gtk::Box documentBox_{Gtk::Orientation::VERTICAL, 12};
    Gtk::ScrolledWindow propertiesScroller_;
    Gtk::Box propertiesBox_{Gtk::Orientation::VERTICAL};
    Gtk::Label noFrontmatter_;
    std::vector<std::vector<ShownRow>> documentRows_;
    std::vector<ShownRow> propertyRows_;
    std::vector<Gtk::Widget*> documentLists_;
    Gtk::ListBox* propertiesList_ = nullptr;
    Gtk::ListBoxRow* pathRow_ = nullptr;
    Gtk::Button* revealButton_ = nullptr;
    Gtk::Box* pathLine_ = nullptr;
    std::optional<std::filesystem::path> fileURL_;
    bool pathExpanded_ = false;
    Gtk::PopoverMenu pathMenu_;
};

/// Hosts the InspectorView in the document window's inspector pane and
/// holds the facts last handed in (empty metadata at first). Main thread.
class InspectorViewController {
public:
    explicit InspectorViewController(InspectorFormat format = {});

    Gtk::Widget& view() { return *view_; }
    InspectorView& inspectorView() { return *view_; }

    /// Stores `metadata` and shows it; nothing is compared.
    void update(const DocumentMetadata& metadata);
    const DocumentMetadata& metadata() const { return metadata_; }

private:
    DocumentMetadata metadata_;
    std::unique_ptr<InspectorView> view_;
};

}  // namespace sorvane::panels
