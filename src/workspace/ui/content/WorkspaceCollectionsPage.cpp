/*
 * Shows the files of the selected collection between a header and a footer, and runs the sheet
 * that edits a collection's conditions. A repaint takes a fresh view model from the state,
 * rebuilds the widgets around the list and patches the list model where its ids differ. The model
 * holds ids alone; rows find their file in shownFiles_ by position, so the two must describe the
 * same order whenever a row is bound. The editor changes its own draft, hands it to the state on
 * saving, and tells the page when it has closed so that the page can free it.
 */
#include "workspace/ui/content/WorkspaceCollectionsPage.h"

#include "workspace/ui/content/EmptyStateView.h"
#include "workspace/ui/content/SheetWindow.h"
#include "workspace/ui/content/core/CollectionsViewModel.h"
#include "workspace/ui/content/core/ReaderPageModel.h"
#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceSymbols.h"
#include "workspace/ui/style/WorkspaceText.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <glibmm/datetime.h>
#include <glibmm/main.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/listitem.h>
#include <gtkmm/noselection.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/switch.h>

namespace sorvane::workspace::ui {

namespace {

// The handler keeps a reference to choices, not a copy, so the vector must outlive the picker. The
// dropdown is managed and belongs to the container it is put in.
template <class Value>
Gtk::DropDown* choicePicker(const std::vector<PickerChoice<Value>>& choices, const Value& current,
                            std::function<void(const Value&)> chosen)
{
    std::vector<Glib::ustring> titles;
    for (const auto& choice : choices) titles.push_back(choice.title);
    auto* picker = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(titles));
    picker->set_selected(static_cast<guint>(choiceIndex(choices, current)));
    // Connected after the first set_selected, so showing the current value does not call chosen.
    picker->property_selected().signal_changed().connect([picker, &choices, chosen] {
        const auto index = picker->get_selected();
        // With nothing selected GTK reports an invalid position, the largest guint, which this
        // bound rejects.
        if (index < choices.size()) chosen(choices[index].value);
    });
    return picker;
}

std::string rowDate(LibraryDate date)
{
    // kDistantPast gives an empty string, which leaves the date column blank.
    if (date == kDistantPast) return {};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    return Glib::DateTime::create_now_local(seconds).format("%Y-%m-%d");
}

std::string kindSymbol(LibraryFileKind kind)
{
    switch (kind) {
    case LibraryFileKind::image: return "photo";
    case LibraryFileKind::video: return "play.rectangle";
    default: return "doc.text";
    }
}

// One file row of the list, made once per row the list shows and filled
// again for each file that row comes to show.
class CollectionFileRow : public Gtk::Box {
public:
    // Widgets and handlers are set up once, without a file; show() fills them in, and must run
    // before the row means anything.
    explicit CollectionFileRow(std::shared_ptr<WorkspaceState> state)
        : Gtk::Box(Gtk::Orientation::HORIZONTAL, 14), state_(std::move(state))
    {
        set_margin_top(17);
        set_margin_bottom(17);
        icon_.set_size_request(20, -1);
        icon_.set_valign(Gtk::Align::START);
        icon_.add_css_class("workspace-secondary");
        append(icon_);
        auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        text->set_hexpand(true);
        nameLabel_ = makePlainLabel("", {"workspace-semibold", "workspace-accent"});
        name_.set_child(*nameLabel_);
        name_.set_has_frame(false);
        name_.add_css_class("workspace-link");
        // fileID_ is read at the click, so this one connection serves whichever file the row shows
        // by then.
        name_.signal_clicked().connect([this] { state_->openLinkTarget(fileID_, std::nullopt); });
        text->append(name_);
        summary_ = makePlainLabel("", {"workspace-size-13", "workspace-secondary"});
        summary_->set_wrap(true);
        summary_->set_lines(2);
        summary_->set_ellipsize(Pango::EllipsizeMode::END);
        text->append(*summary_);
        path_ = makePlainLabel("", {"workspace-size-11", "workspace-secondary"});
        path_->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        text->append(*path_);
        tags_ = makePlainLabel("", {"workspace-size-11", "workspace-secondary"});
        tags_->set_ellipsize(Pango::EllipsizeMode::END);
        text->append(*tags_);
        append(*text);
        std::vector<Glib::ustring> statuses;
        // The titles go in with the order of readingStatusTitles(), so a dropdown position is also
        // an index into that table.
        for (const auto& choice : readingStatusTitles()) statuses.push_back(choice.second);
        picker_.set_model(Gtk::StringList::create(statuses));
        picker_.set_size_request(90, -1);
        picker_.set_valign(Gtk::Align::START);
        picker_.property_selected().signal_changed().connect([this] {
            const auto index = picker_.get_selected();
            // show() changes the selection too, and that fires this handler. Without the filling_
            // check, merely scrolling a row onto another file would write a reading status to the
            // state.
            if (!filling_ && index < readingStatusTitles().size())
                state_->setReadingStatus(readingStatusTitles()[index].first, fileID_);
        });
        append(picker_);
        date_ = makePlainLabel("", {"workspace-size-11", "workspace-secondary"});
        date_->set_size_request(100, -1);
        date_->set_xalign(1);
        date_->set_valign(Gtk::Align::START);
        append(*date_);
    }

    // Fills every part of the row anew, since a reused row still holds the previous file's texts,
    // visibility and selection.
    void show(const LibraryFile& file)
    {
        const auto texts = collectionRowModel(*state_, file);
        // Must be set before the picker is touched and stay set until the selection is final.
        filling_ = true;
        fileID_ = file.id;
        icon_.set_from_icon_name(workspaceIconName(kindSymbol(file.kind)));
        setPlainText(*nameLabel_, texts.name);
        summary_->set_visible(texts.summary.has_value());
        setPlainText(*summary_, texts.summary.value_or(""));
        setPlainText(*path_, texts.path);
        path_->set_tooltip_text(texts.path);
        tags_->set_visible(texts.tags.has_value());
        setPlainText(*tags_, texts.tags.value_or(""));
        // A status missing from the table falls back to the first entry.
        guint selected = 0;
        for (std::size_t i = 0; i < readingStatusTitles().size(); ++i)
            if (readingStatusTitles()[i].first == texts.status) selected = static_cast<guint>(i);
        picker_.set_selected(selected);
        // The dropdown has no visible caption, so the file name tells a screen reader which row it
        // belongs to.
        setAccessibleLabel(picker_, texts.name + "的阅读状态");
        setPlainText(*date_, rowDate(file.modified));
        filling_ = false;
    }

private:
    std::shared_ptr<WorkspaceState> state_;
    std::string fileID_;
    // True while show() is writing to the widgets, so that the picker's handler can tell a refill
    // from a choice by the user.
    bool filling_ = false;
    Gtk::Image icon_;
    Gtk::Button name_;
    Gtk::Label* nameLabel_ = nullptr;
    Gtk::Label* summary_ = nullptr;
    Gtk::Label* path_ = nullptr;
    Gtk::Label* tags_ = nullptr;
    Gtk::DropDown picker_;
    Gtk::Label* date_ = nullptr;
};

}  // namespace

// ---- Editor --------------------------------------------------------------------

WorkspaceCollectionEditor::WorkspaceCollectionEditor(std::shared_ptr<WorkspaceState> state, SmartCollection draft,
                                                     Gtk::Window* parent, std::function<void()> done)
    : state_(std::move(state)), draft_(std::move(draft)), done_(std::move(done))
{
    // Escape, closing by the frame and the cancel button all end in cancel(); Return and the save
    // button end in save(). The callbacks capture this, so the window must not outlive the editor.
    window_ = makeSheetWindow(parent, "集合条件", 520, [this] { cancel(); }, [this] { save(); });
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 20);
    column->set_margin_start(24);
    column->set_margin_end(24);
    column->set_margin_top(24);
    column->set_margin_bottom(24);
    column->append(*makePlainLabel("集合条件", {"workspace-size-21", "workspace-semibold"}));
    auto* intro = makePlainLabel("同时满足以下条件的文件会自动进入集合。留空表示不限。", {"workspace-size-13", "workspace-secondary"});
    intro->set_wrap(true);
    column->append(*intro);

    auto* form = Gtk::make_managed<Gtk::Grid>();
    form->set_row_spacing(10);
    form->set_column_spacing(14);
    int row = 0;
    // Puts the label in column 0 and the control in column 1 of the next grid row; row is captured
    // by reference and so advances with each call.
    auto addRow = [&](const char* label, Gtk::Widget& control) {
        auto* title = makePlainLabel(label, {"workspace-size-13"});
        form->attach(*title, 0, row);
        control.set_hexpand(true);
        form->attach(control, 1, row);
        ++row;
    };
    // Ties one entry to one string field of the draft through a pointer to member, so the four
    // text conditions share this code. The text is set before the handler is connected, which
    // keeps the initial fill from calling refresh().
    auto bindEntry = [&](Gtk::Entry& entry, std::string SmartCollection::*field, const char* prompt) {
        entry.set_text(draft_.*field);
        if (prompt) entry.set_placeholder_text(prompt);
        entry.signal_changed().connect([this, &entry, field] {
            draft_.*field = entry.get_text().raw();
            refresh();
        });
    };
    bindEntry(name_, &SmartCollection::name, nullptr);
    addRow("名称", name_);
    bindEntry(keyword_, &SmartCollection::keyword, "文件名、路径、概述、标签或来源");
    addRow("关键词", keyword_);
    bindEntry(folder_, &SmartCollection::folder, "例如：调研，包含子目录");
    addRow("目录", folder_);
    bindEntry(tag_, &SmartCollection::tag, "frontmatter 中的一个标签");
    addRow("标签", tag_);
    addRow("文件类型", *choicePicker<std::string>(collectionKindChoices(), draft_.kind, [this](const std::string& value) {
        draft_.kind = value;
        refresh();
    }));
    addRow("阅读状态", *choicePicker<std::string>(collectionStatusChoices(), draft_.status,
                                                 [this](const std::string& value) {
                                                     draft_.status = value;
                                                     refresh();
                                                 }));
    addRow("修改时间", *choicePicker<std::int64_t>(collectionRecentDaysChoices(), draft_.recentDays,
                                                  [this](const std::int64_t& value) {
                                                      draft_.recentDays = value;
                                                      refresh();
                                                  }));
    auto* newest = Gtk::make_managed<Gtk::Switch>();
    newest->set_active(draft_.newestFirst);
    newest->set_halign(Gtk::Align::START);
    // Unlike the other fields, this one changes the draft without calling refresh(), so the count
    // text and the save button stay as they are.
    newest->property_active().signal_changed().connect([this, newest] { draft_.newestFirst = newest->get_active(); });
    addRow("最近修改优先", *newest);
    column->append(*form);

    auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    count_.add_css_class("workspace-size-12");
    count_.add_css_class("workspace-secondary");
    count_.set_hexpand(true);
    count_.set_xalign(0);
    bottom->append(count_);
    auto* cancelButton = Gtk::make_managed<Gtk::Button>("取消");
    cancelButton->signal_clicked().connect([this] { cancel(); });
    bottom->append(*cancelButton);
    save_.add_css_class("suggested-action");
    save_.signal_clicked().connect([this] { save(); });
    bottom->append(save_);
    column->append(*bottom);
    window_->set_child(*column);
    // The count is worked out from the state as well as the draft, so it can go stale while the
    // sheet is open even if the user types nothing.
    for (auto* signal : {&state_->organization.changed(), &state_->discovery.changed(),
                         &state_->summaryTexts.changed(), &state_->libraryTree.changed()})
        follow_.follow(*signal);
    // Sets the count and the save button before the window is first shown.
    refresh();
    window_->present();
}

WorkspaceCollectionEditor::~WorkspaceCollectionEditor()
{
    // cancel() and save() just hide the window; it is destroyed here, with its editor.
    if (window_) window_->destroy();
}

// Run after a condition is edited, to bring the count and the save button in line with the draft.
void WorkspaceCollectionEditor::refresh()
{
    count_.set_text(collectionLiveCountText(*state_, draft_));
    save_.set_sensitive(canSaveCollection(draft_));
}

void WorkspaceCollectionEditor::cancel()
{
    // A sheet can be asked to close more than once, for example by Escape and then by its frame.
    // The flag is shared with save(), so the first of the two wins and done_ runs at most once.
    if (closed_) return;
    closed_ = true;
    window_->hide();
    // Comes last, since the owner is free to let go of the editor once it has been told.
    if (done_) done_();
}

void WorkspaceCollectionEditor::save()
{
    // The disabled button does not stop the Return key, which calls save() directly, so the draft
    // is checked again here. A draft that cannot be saved leaves the sheet open.
    if (closed_ || !canSaveCollection(draft_)) return;
    closed_ = true;
    window_->hide();
    state_->saveCollection(draft_);
    if (done_) done_();
}

// ---- Page ------------------------------------------------------------------------------

WorkspaceCollectionsPage::WorkspaceCollectionsPage(std::shared_ptr<WorkspaceState> state,
                                                   std::function<Gtk::Window*()> sheetParent)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), state_(std::move(state)), sheetParent_(std::move(sheetParent))
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-page");
    set_hexpand(true);
    set_vexpand(true);
    // The list makes widgets only for the rows on screen, so a collection of
    // thousands of files costs its match, not a row per file at each change.
    auto factory = Gtk::SignalListItemFactory::create();
    // The row is managed and owned by its list item. Making the item non-activatable leaves clicks
    // to the link and the dropdown inside it.
    factory->signal_setup().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        item->set_activatable(false);
        item->set_child(*Gtk::make_managed<CollectionFileRow>(state_));
    });
    factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) {
        // A bound item is remembered so that repaint() can refill rows whose id did not change,
        // which GTK does not bind again.
        boundItems_.insert(item.get());
        const auto position = item->get_position();
        if (position < shownFiles_.size()) static_cast<CollectionFileRow*>(item->get_child())->show(shownFiles_[position]);
    });
    // boundItems_ holds raw pointers and owns nothing, so an item has to be erased on unbind and
    // on teardown, or repaint() could follow a pointer to a freed item.
    factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { boundItems_.erase(item.get()); });
    factory->signal_teardown().connect([this](const Glib::RefPtr<Gtk::ListItem>& item) { boundItems_.erase(item.get()); });
    fileIDs_ = Gtk::StringList::create({});
    filesList_.set_model(Gtk::NoSelection::create(fileIDs_));
    filesList_.set_factory(factory);
    filesList_.set_show_separators(true);
    filesList_.set_margin_start(32);
    filesList_.set_margin_end(32);
    filesScroll_.set_vexpand(true);
    // With no horizontal scrolling, rows are held to the page width, and long texts wrap or are
    // shortened with an ellipsis.
    filesScroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    filesScroll_.set_child(filesList_);
    for (auto* signal : {&state_->organization.changed(), &state_->selectedCollectionID.changed(),
                         &state_->discovery.changed(), &state_->discoveryLoading.changed(),
                         &state_->summaryTexts.changed(), &state_->libraryTree.changed()})
        repaint_.follow(*signal);
    // Fills the page at once, without waiting for a first signal.
    repaint();
}

WorkspaceCollectionsPage::~WorkspaceCollectionsPage() = default;

void WorkspaceCollectionsPage::newCollection()
{
    // Starts from a default draft; the state learns of the collection when the editor saves it.
    openEditor(SmartCollection{});
}

void WorkspaceCollectionsPage::editCollection()
{
    // Does nothing when no collection is selected. The editor gets a copy, so cancelling leaves
    // the stored collection as it was.
    if (auto selected = state_->selectedCollection()) openEditor(*selected);
}

void WorkspaceCollectionsPage::openEditor(SmartCollection draft)
{
    // Replaces any editor still held, destroying its window once the new one has been built.
    // Without a sheetParent_ function the sheet has no parent.
    editor_ = std::make_unique<WorkspaceCollectionEditor>(state_, std::move(draft),
                                                          sheetParent_ ? sheetParent_() : nullptr, [this] {
                                                              // Freed after the handler that closed it, unless the
                                                              // page goes first (the slot is tracked).
                                                              Glib::signal_idle().connect_once(
                                                                  sigc::mem_fun(*this, &WorkspaceCollectionsPage::dropEditor));
                                                          });
}

void WorkspaceCollectionsPage::dropEditor()
{
    editor_.reset();
}

// Rebuilds the header, the footer and any notice, but reuses the list. Without a collection it
// stops after an empty state, with no list or footer; with one, it updates the list model and then
// shows either the list or the notice that nothing matches.
void WorkspaceCollectionsPage::repaint()
{
    // The list stays where it is: taking it out of the page would take the
    // keyboard focus from the row the user is on.
    for (auto* child = get_first_child(); child;) {
        // Read before the removal, which can destroy the managed child and its link to the next
        // one.
        auto* next = child->get_next_sibling();
        if (child != &filesScroll_) remove(*child);
        child = next;
    }
    // What comes before the list goes in front of it, the rest after it.
    Gtk::Widget* lastBefore = nullptr;
    bool pastList = false;
    // Stands in for Box::append while the list may already be in place. Starting from [list], the
    // header is prepended to give [header, list], and the separator goes after the header to give
    // [header, separator, list]. Once pastList is set, widgets go to the end, so the footer lands
    // below the list.
    const auto append = [&](Gtk::Widget& widget) {
        if (pastList) {
            Gtk::Box::append(widget);
        } else {
            if (lastBefore) {
                insert_child_after(widget, *lastBefore);
            } else {
                prepend(widget);
            }
            lastBefore = &widget;
        }
    };
    const auto model = collectionsViewModel(*state_);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    header->set_margin_start(32);
    header->set_margin_end(32);
    header->set_margin_top(32);
    header->set_margin_bottom(32);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    titles->set_hexpand(true);
    titles->append(*makePlainLabel(model.title, {"workspace-size-24", "workspace-semibold"}));
    titles->append(*makePlainLabel(kCollectionsSubtitle, {"workspace-size-13", "workspace-secondary"}));
    header->append(*titles);
    if (model.collection) {
        auto* edit = Gtk::make_managed<Gtk::Button>("编辑条件");
        edit->set_valign(Gtk::Align::START);
        edit->signal_clicked().connect([this] { editCollection(); });
        header->append(*edit);
        auto* options = Gtk::make_managed<Gtk::MenuButton>();
        options->set_icon_name(workspaceIconName("ellipsis"));
        options->set_has_frame(false);
        options->set_valign(Gtk::Align::START);
        setAccessibleLabel(*options, "集合选项");
        auto actions = Gio::SimpleActionGroup::create();
        // The id is copied because model is gone by the time the menu item is chosen. The menu's
        // "collection.delete" is made up of the group prefix given below and this action name.
        actions->add_action("delete", [this, id = model.collection->id] { state_->deleteCollection(id); });
        options->insert_action_group("collection", actions);
        auto menu = Gio::Menu::create();
        menu->append("删除集合", "collection.delete");
        options->set_menu_model(menu);
        header->append(*options);
    }
    auto* create = Gtk::make_managed<Gtk::Button>("新建集合");
    create->add_css_class("suggested-action");
    create->set_valign(Gtk::Align::START);
    create->signal_clicked().connect([this] { newCollection(); });
    header->append(*create);
    append(*header);
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    if (!model.collection) {
        // filesScroll_ is a member, so it survives being taken out and a later repaint can put it
        // back.
        if (filesScroll_.get_parent()) remove(filesScroll_);
        auto* empty = Gtk::make_managed<EmptyStateView>("line.3.horizontal.decrease.circle", "创建第一个集合",
                                                        "保存常用筛选条件，以后直接打开。");
        empty->set_vexpand(true);
        append(*empty);
        // shownFiles_ and fileIDs_ are both left alone here, so they still match when a later
        // repaint compares ids.
        return;
    }
    // This does not return: files already in the model are shown below the spinner while loading
    // goes on.
    if (model.loading) {
        auto* loading = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        loading->set_halign(Gtk::Align::CENTER);
        loading->set_margin_top(24);
        loading->set_margin_bottom(24);
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->start();
        loading->append(*spinner);
        loading->append(*makePlainLabel("正在更新集合…"));
        append(*loading);
    }
    // Must come before the splice, which can bind rows that look up their file here by position.
    shownFiles_ = model.files;
    // Only the files that changed places are replaced, so that the list
    // keeps its rows, its scroll position and its focus; the rows still
    // shown are filled again with what changed about their files.
    const guint count = fileIDs_->get_n_items();
    const std::size_t wanted = shownFiles_.size();
    // Counts the ids that agree from the front.
    std::size_t same = 0;
    while (same < count && same < wanted && fileIDs_->get_string(static_cast<guint>(same)).raw() == shownFiles_[same].id)
        ++same;
    // Counts the ids that agree from the back, bounded so that it cannot overlap the front run.
    // From [a, b, c, d] to [a, x, c, d], same is 1 and sameAtEnd is 2, so just b is replaced. With
    // repeated ids, [a, a] to [a] gives 1 and 0, and one entry is removed.
    std::size_t sameAtEnd = 0;
    while (sameAtEnd < count - same && sameAtEnd < wanted - same &&
           fileIDs_->get_string(static_cast<guint>(count - 1 - sameAtEnd)).raw() == shownFiles_[wanted - 1 - sameAtEnd].id)
        ++sameAtEnd;
    // Either side may have a middle left over. From [a, b] to [a, b, c] the old side has none but
    // the new side has c, so the call is splice(2, 0, [c]). When neither has one, the model is not
    // touched.
    if (same + sameAtEnd < count || same + sameAtEnd < wanted) {
        std::vector<Glib::ustring> ids;
        ids.reserve(wanted - same - sameAtEnd);
        for (std::size_t i = same; i < wanted - sameAtEnd; ++i) ids.emplace_back(shownFiles_[i].id);
        fileIDs_->splice(static_cast<guint>(same), static_cast<guint>(count - same - sameAtEnd), ids);
    }
    // An unchanged id can still have a new name, status or date, so the bound rows are filled
    // again from the new files.
    for (auto* item : boundItems_) {
        const auto position = item->get_position();
        // The cast holds because the setup handler gives each item a CollectionFileRow as its
        // child.
        if (position < shownFiles_.size()) static_cast<CollectionFileRow*>(item->get_child())->show(shownFiles_[position]);
    }
    if (model.showsEmptyState) {
        auto* empty = Gtk::make_managed<EmptyStateView>("line.3.horizontal.decrease.circle", "暂无符合条件的资料",
                                                        "可以调整筛选条件，或在阅读页更改阅读状态。");
        empty->set_margin_top(60);
        empty->set_vexpand(true);
        empty->set_valign(Gtk::Align::START);
        // The notice takes the place of the list, whose model is already up to date for when it
        // returns.
        if (filesScroll_.get_parent()) remove(filesScroll_);
        append(*empty);
    } else if (!filesScroll_.get_parent()) {
        // Needed on the first repaint and after an empty state, when the list is out of the page.
        // Otherwise it is still in place below the widgets just inserted.
        append(filesScroll_);
    }
    // From here on widgets belong below the list, so append adds them at the end of the box.
    pastList = true;
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    footer->set_margin_start(32);
    footer->set_margin_end(32);
    footer->set_margin_top(14);
    footer->set_margin_bottom(14);
    footer->append(*makePlainLabel(model.footerText, {"workspace-size-11", "workspace-secondary"}));
    if (model.showsIncompleteWarning)
        footer->append(*makePlainLabel(kCollectionsIncompleteWarning, {"workspace-size-11", "workspace-secondary"}));
    append(*footer);
}

}  // namespace sorvane::workspace::ui
