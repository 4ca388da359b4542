/*
 * Shows indexed search hits or sample documents in one page, with a kind and sort row, a scrolling
 * list, a footer and an optional preview column. Input changes the shared WorkspaceState rather
 * than the list; the state's signals lead to repaint(), which reads a view model and brings the
 * widgets in line with it. Depending on whether the model is indexed, repaint() hands the list to
 * repaintHits() or repaintDocuments(), which both keep their rows in a map by id and reuse them.
 * The preview is rebuilt only when a text key of its content changes. Scrolling to a new selection
 * comes last, in an idle callback, since it needs the rows in place.
 */
#include "workspace/ui/content/WorkspaceSearchPage.h"

#include "platform/concurrency/TaskHandle.h"
#include "workspace/ui/content/EmptyStateView.h"
#include "workspace/ui/content/SnippetAttributes.h"
#include "workspace/ui/content/WorkspaceQuickPreview.h"
#include "workspace/ui/content/WorkspaceSampleDocumentList.h"
#include "workspace/ui/content/core/SampleDocumentListModel.h"
#include "workspace/ui/content/core/HitText.h"
#include "workspace/ui/content/core/SearchViewModel.h"
#include "workspace/ui/style/WorkspaceLink.h"
#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceSymbols.h"
#include "workspace/ui/style/WorkspaceText.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/adjustment.h>
#include <giomm/menu.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stringlist.h>

#include <giomm/file.h>

namespace sorvane::workspace::ui {

namespace {

// The buttons are made in this order and repaint() labels them by index from model.kindButtons, so
// the view model has to list the same kinds in the same order.
constexpr WorkspaceMedia kKinds[] = {WorkspaceMedia::all, WorkspaceMedia::document, WorkspaceMedia::image,
                                     WorkspaceMedia::video};

std::string kindSymbol(WorkspaceMedia kind)
{
    switch (kind) {
    case WorkspaceMedia::document: return "doc.text";
    case WorkspaceMedia::image: return "photo";
    default: return "play.rectangle";
    }
}

// Gives the day in the local time zone and in the locale's own date format. kDistantPast stands
// for no date and gives an empty string.
std::string dateText(LibraryDate date)
{
    if (date == kDistantPast) return {};
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    auto local = Glib::DateTime::create_now_local(seconds);
    return local.format("%x");
}

void removeChildren(Gtk::Box& box)
{
    while (auto* child = box.get_first_child()) box.remove(*child);
}

// Everything of a hit its preview shows or opens with: a new search can find
// the same passage with other words matched or at another second.
std::string hitPreviewKey(const SearchHitDisplay& hit)
{
    // Line breaks separate the fields, and an absent video second leaves its field empty, which
    // differs from a hit at second 0. Highlights at (3, 2) and (9, 4) are written as "3,2;9,4;".
    std::string key = hit.id + '\n' + hit.title + '\n' + hit.relativePath + '\n' +
                      std::to_string(static_cast<int>(hit.kind)) + '\n' +
                      std::to_string(hit.modified.time_since_epoch().count()) + '\n';
    if (hit.videoSecond) key += std::to_string(*hit.videoSecond);
    key += '\n';
    for (const auto& [location, length] : hit.highlights)
        key += std::to_string(location) + ',' + std::to_string(length) + ';';
    key += '\n';
    // The plus sign tells an empty snippet from none at all; the preview shows a different text
    // when there is none.
    if (hit.snippet) key += '+' + *hit.snippet;
    return key;
}

}  // namespace

// ---- Hit row -------------------------------------------------------------------

WorkspaceHitRow::WorkspaceHitRow(std::shared_ptr<WorkspaceState> state, const SearchHitDisplay& hit)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 15), state_(state), hit_(hit)
{
    add_css_class("workspace-hit-row");
    icon_.add_css_class("workspace-secondary");
    icon_.set_valign(Gtk::Align::START);
    append(icon_);
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    text->set_hexpand(true);
    title_.add_css_class("workspace-size-16");
    title_.add_css_class("workspace-semibold");
    title_.add_css_class("workspace-hit-title");
    text->append(title_);
    snippet_.add_css_class("workspace-size-13");
    snippet_.add_css_class("workspace-secondary");
    snippet_.set_wrap(true);
    snippet_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    snippet_.set_lines(3);
    snippet_.set_ellipsize(Pango::EllipsizeMode::END);
    // Keeps the natural width small so that the snippet wraps to the width of the column instead
    // of widening it. Past three lines the text ends in an ellipsis.
    snippet_.set_max_width_chars(1);
    snippet_.set_hexpand(true);
    text->append(snippet_);
    auto* meta = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    path_.add_css_class("workspace-size-11");
    path_.add_css_class("workspace-secondary");
    path_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    meta->append(path_);
    time_.add_css_class("workspace-size-11");
    time_.add_css_class("workspace-accent");
    meta->append(time_);
    text->append(*meta);
    append(*text);

    auto click = Gtk::GestureClick::create();
    // A double click arrives as press 1 and then press 2, so the hit is selected first and opened
    // second. Further quick presses do nothing. The handler reads hit_ at the time of the press,
    // which is the hit of the last update().
    click->signal_pressed().connect([this](int presses, double, double) {
        auto state = state_.lock();
        if (!state) return;
        if (presses == 1) state->selectedID.set(hit_.id);
        else if (presses == 2) state->openSearchHit(hit_);
    });
    add_controller(click);
    // Fills the row at once, as not selected; repaintHits() calls update() again with the real
    // selection.
    update(hit, false);
}

// Rows are reused for newer results with the same id, so each visible part is set both ways here:
// snippet and time are shown or hidden, and the selected class is added or removed. Nothing may be
// left over from the earlier hit.
void WorkspaceHitRow::update(const SearchHitDisplay& hit, bool selected)
{
    hit_ = hit;
    const int frame = hit.kind == WorkspaceMedia::document ? 20 : 66;
    icon_.set_from_icon_name(workspaceIconName(kindSymbol(hit.kind)));
    icon_.set_pixel_size(hit.kind == WorkspaceMedia::document ? 16 : 24);
    icon_.set_size_request(frame, 24);
    setPlainText(title_, hit.title);
    if (hit.snippet) {
        setPlainText(snippet_, *hit.snippet);
        // set_attributes replaces the label's whole attribute list, so the highlights of the
        // previous text go away with it. The positions belong to this snippet, which is why text
        // and highlights are always set together.
        auto attributes = highlightedSnippet(*hit.snippet, hit.highlights);
        snippet_.set_attributes(attributes);
        setLineSpacing(snippet_, 5, 13);
        snippet_.set_visible(true);
    } else {
        snippet_.set_visible(false);
    }
    setPlainText(path_, hit.relativePath);
    time_.set_visible(hit.videoSecond.has_value());
    if (hit.videoSecond) setPlainText(time_, "命中 " + hitTimeText(*hit.videoSecond));
    if (selected) add_css_class("selected");
    else remove_css_class("selected");
}

// ---- Page ------------------------------------------------------------------------

WorkspaceSearchPage::WorkspaceSearchPage(std::shared_ptr<WorkspaceState> state, std::shared_ptr<SystemOpener> opener)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), state_(std::move(state)), opener_(std::move(opener))
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-page");
    set_focusable(true);

    // Header.
    header_.set_margin_start(34);
    header_.set_margin_end(34);
    header_.set_margin_top(25);
    header_.set_margin_bottom(16);
    header_.append(backSlot_);
    title_.add_css_class("workspace-size-21");
    title_.add_css_class("workspace-semibold");
    header_.append(title_);
    count_.add_css_class("workspace-size-12");
    count_.add_css_class("workspace-secondary");
    header_.append(count_);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    header_.append(*spacer);
    actions_ = Gio::SimpleActionGroup::create();
    // The two actions do not flip their own state. Their handlers change WorkspaceState, and
    // repaint() copies the value back into the action, so the check mark in the menu follows the
    // state even when something else changes it.
    previewAction_ = actions_->add_action_bool("preview", [this] {
        state_->setPreviewVisible(!state_->previewVisible.get());
    }, state_->previewVisible.get());
    dateAction_ = actions_->add_action_bool("date", [this] { state_->setSortByDate(!state_->sortByDate.get()); },
                                            state_->sortByDate.get());
    // The group name is the prefix of the menu entries below: "search.preview" finds the action
    // "preview" in the group "search". Renaming one side alone leaves the entry without an action.
    insert_action_group("search", actions_);
    auto menu = Gio::Menu::create();
    menu->append("显示初步预览", "search.preview");
    menu->append("按日期排序", "search.date");
    filter_.set_menu_model(menu);
    filter_.set_icon_name(workspaceIconName("line.3.horizontal.decrease"));
    filter_.set_tooltip_text("筛选");
    filter_.set_has_frame(false);
    filter_.set_size_request(70, -1);
    header_.append(filter_);
    append(header_);

    // Kind filter row.
    kindRow_.set_margin_start(34);
    kindRow_.set_margin_end(34);
    kindRow_.set_margin_bottom(20);
    for (const auto kind : kKinds) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("workspace-kind-button");
        button->set_has_frame(false);
        button->signal_clicked().connect([this, kind] { chooseSearchKind(*state_, kind); });
        kindButtons_.push_back(button);
        kindRow_.append(*button);
    }
    auto* kindSpacer = Gtk::make_managed<Gtk::Box>();
    kindSpacer->set_hexpand(true);
    kindRow_.append(*kindSpacer);
    // The position in this list carries the meaning: 0 is by relevance, 1 is by date. The handler
    // below and set_selected() in repaint() both rely on it.
    sort_.set_model(Gtk::StringList::create({"按相关性", "按日期"}));
    sort_.set_size_request(110, -1);
    sort_.property_selected().signal_changed().connect([this] {
        // repaint() also changes the selection of this drop-down, and the signal does not tell
        // that apart from a choice by the user. The flag keeps a repaint from being taken for a
        // new choice.
        if (!updatingSort_) chooseSearchOrder(*state_, sort_.get_selected() == 1);
    });
    kindRow_.append(sort_);
    append(kindRow_);
    append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));

    // Body: the list takes two of three equal columns while the preview shows.
    body_.set_column_homogeneous(true);
    body_.set_vexpand(true);
    rows_.set_margin_start(24);
    rows_.set_margin_end(24);
    rows_.set_margin_top(22);
    rows_.set_margin_bottom(22);
    // The state block is the first child of rows_ and stays there, hidden or not. Both list
    // repaints use it as the anchor after which the first row is placed.
    rows_.append(stateBlock_);
    scroller_.set_child(rows_);
    scroller_.set_vexpand(true);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    listColumn_.append(scroller_);
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
    divider->set_margin_start(24);
    divider->set_margin_end(24);
    listColumn_.append(*divider);
    footer_.set_margin_start(34);
    footer_.set_margin_end(34);
    footer_.set_margin_top(14);
    footer_.set_margin_bottom(14);
    listColumn_.append(footer_);
    listColumn_.set_hexpand(true);
    previewColumn_.set_hexpand(true);
    previewColumn_.add_css_class("workspace-preview-column");
    append(body_);

    auto keys = Gtk::EventControllerKey::create();
    // In the capture phase the page sees a key before the focused child does. The arrow keys
    // therefore move the selection, and Return opens it, wherever in the page the focus is.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType modifiers) { return handleKey(key, modifiers); }, false);
    add_controller(keys);

    // These are the state values that call for a repaint. A value newly read by repaint() or the
    // methods it calls belongs in this list too, or its change will show only when some other
    // value changes.
    for (auto* signal : {&state_->route.changed(), &state_->usingSample.changed(), &state_->query.changed(),
                         &state_->media.changed(), &state_->selectedID.changed(), &state_->folderName.changed(),
                         &state_->searchState.changed(), &state_->searchHits.changed(),
                         &state_->searchTotalMatched.changed(), &state_->searchTotalIsApproximate.changed(),
                         &state_->searchKindCounts.changed(), &state_->searchKindCountsApproximate.changed(),
                         &state_->semanticAvailable.changed(), &state_->previewVisible.changed(),
                         &state_->sortByDate.changed()})
        repaint_.follow(*signal);
    // The first paint is made directly, so the page already has its content when the constructor
    // returns.
    repaint();
}

WorkspaceSearchPage::~WorkspaceSearchPage()
{
    // The idle callback holds a plain `this`, so a pending one has to be dropped before the page
    // is destroyed.
    scrollIdle_.disconnect();
}

// Gives null for an id without a row. The pointer belongs to the list and is good only until a
// repaint drops that row, so look it up again rather than keep it.
WorkspaceHitRow* WorkspaceSearchPage::hitRow(const std::string& id)
{
    auto found = hitRows_.find(id);
    return found == hitRows_.end() ? nullptr : found->second;
}

// Brings the whole page in line with the state and can be called at any time. The order matters at
// the end: rows must be updated before scrollToSelection() looks one up, and the preview column is
// attached before it is filled.
void WorkspaceSearchPage::repaint()
{
    const auto model = searchViewModel(*state_);
    removeChildren(backSlot_);
    if (model.stars)
        backSlot_.append(*Gtk::make_managed<WorkspaceLink>("所有文件", std::string("chevron.left"),
                                                           [this] { state_->openReader(); }));
    backSlot_.set_visible(model.stars);
    setPlainText(title_, model.title);
    setPlainText(count_, model.countText);
    // Setting the state of an action only updates its check mark; it does not activate the action,
    // so this cannot loop back into the handlers.
    previewAction_->set_state(Glib::Variant<bool>::create(state_->previewVisible.get()));
    dateAction_->set_state(Glib::Variant<bool>::create(state_->sortByDate.get()));
    kindRow_.set_visible(model.showsKindRow);
    for (std::size_t i = 0; i < kindButtons_.size(); ++i) {
        kindButtons_[i]->set_label(model.kindButtons[i].text);
        if (model.kindButtons[i].selected) kindButtons_[i]->add_css_class("selected");
        else kindButtons_[i]->remove_css_class("selected");
    }
    updatingSort_ = true;
    sort_.set_selected(state_->sortByDate.get() ? 1 : 0);
    updatingSort_ = false;

    // Hit rows and document rows share rows_. When the page changes from one kind to the other,
    // the rows of the old kind are taken out here, since the repaint of the new kind only looks at
    // its own map.
    if (model.indexed != wasIndexed_) {
        for (auto& [id, row] : hitRows_) rows_.remove(*row);
        hitRows_.clear();
        for (auto& [id, row] : sampleRows_) rows_.remove(*row);
        sampleRows_.clear();
        wasIndexed_ = model.indexed;
    }
    if (model.indexed) repaintHits();
    else repaintDocuments();

    if (model.indexed) {
        removeChildren(footer_);
        footer_.append(*makePlainLabel(model.footerText, {"workspace-size-11", "workspace-secondary"}));
        if (model.showsUpdateStars)
            footer_.append(*Gtk::make_managed<WorkspaceLink>("更新收藏", std::string("arrow.clockwise"),
                                                             [this] { state_->updateStars(); }));
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_hexpand(true);
        footer_.append(*spacer);
        footer_.append(*makePlainLabel(kSearchKeyHint, {"workspace-size-11", "workspace-secondary"}));
    } else {
        fillSampleDocumentFooter(footer_, state_);
    }

    // Layout of the body.
    if (listColumn_.get_parent()) body_.remove(listColumn_);
    if (previewColumn_.get_parent()) body_.remove(previewColumn_);
    if (model.previewVisible) {
        body_.attach(listColumn_, 0, 0, 2, 1);
        body_.attach(previewColumn_, 2, 0, 1, 1);
        repaintPreview();
    } else {
        body_.attach(listColumn_, 0, 0, 1, 1);
        // A real key starts with "hit:" or "doc:", so an empty one never matches and the preview
        // is built afresh when it is shown again. The two pointers are reset with it.
        shownPreviewKey_.clear();
        revealLink_ = nullptr;
        quickPreview_ = nullptr;
    }
    scrollToSelection();
}

// Shows the state block if there is something to say (indexing, failure, no results) and then
// matches the rows to the current hits. The block and the rows are handled separately, so hits
// that are present stay listed under it.
void WorkspaceSearchPage::repaintHits()
{
    removeChildren(stateBlock_);
    const auto block = searchStateBlock(state_->searchState.get(), state_->searchHits.get().empty(),
                                        state_->query.get());
    using Kind = SearchStateBlock::Kind;
    stateBlock_.set_visible(block.kind != Kind::none);
    if (block.kind == Kind::indexing) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
        box->set_valign(Gtk::Align::CENTER);
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->start();
        box->append(*spinner);
        box->append(*makePlainLabel(block.title, {"workspace-size-13", "workspace-secondary"}));
        box->get_last_child()->set_halign(Gtk::Align::CENTER);
        stateBlock_.append(*box);
    } else if (block.kind == Kind::failed) {
        stateBlock_.append(*Gtk::make_managed<EmptyStateView>("exclamationmark.triangle", block.title,
                                                              block.description));
    } else if (block.kind == Kind::empty) {
        stateBlock_.append(*Gtk::make_managed<EmptyStateView>("magnifyingglass", block.title, block.description));
    }
    // A shown block gets a height of 320; -1 takes the request back, so that the hidden block does
    // not keep the old size.
    stateBlock_.set_size_request(-1, block.kind == Kind::none ? -1 : 320);

    // Rows by id: kept rows are updated and moved, new ones made, the rest go.
    const auto& hits = state_->searchHits.get();
    // Rows move from hitRows_ to this map as they are claimed, so what remains in hitRows_ at the
    // end is stale. With old rows a, b, c and hits c, a, d, the rows c and a are reused, d is
    // made, b is removed, and the order becomes c, a, d.
    std::map<std::string, WorkspaceHitRow*> kept;
    Gtk::Widget* previous = &stateBlock_;
    const std::string& selected = state_->selectedID.get();
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const auto& hit = hits[i];
        // The first hit with an id wins. A second row for the same id would not fit in the map,
        // and later repaints could then neither update nor remove it.
        if (kept.contains(hit.id)) continue;
        WorkspaceHitRow* row = nullptr;
        if (auto found = hitRows_.find(hit.id); found != hitRows_.end()) {
            row = found->second;
            hitRows_.erase(found);
        } else {
            row = Gtk::make_managed<WorkspaceHitRow>(state_, hit);
            // The new row is appended first because reorder_child_after() works only on a child of
            // the box; its real place is set below.
            rows_.append(*row);
        }
        const bool isSelected = hit.id == selected;
        row->update(hit, isSelected);
        // Selection alone decides here: the selected row goes without the divider class, and the
        // last row has it like the others.
        const bool lastOrSelected = isSelected;
        if (lastOrSelected) row->remove_css_class("divided");
        else row->add_css_class("divided");
        rows_.reorder_child_after(*row, *previous);
        previous = row;
        kept.emplace(hit.id, row);
    }
    for (auto& [id, row] : hitRows_) rows_.remove(*row);
    hitRows_ = std::move(kept);
}

// Does for sample documents what repaintHits() does for hits, with a single empty state. The model
// supplies the look of each row and the state supplies the documents.
void WorkspaceSearchPage::repaintDocuments()
{
    const auto model = sampleDocumentListModel(*state_);
    removeChildren(stateBlock_);
    stateBlock_.set_visible(model.empty);
    stateBlock_.set_size_request(-1, model.empty ? 320 : -1);
    if (model.empty) {
        auto* empty = Gtk::make_managed<EmptyStateView>("magnifyingglass", std::string(kSampleListEmptyTitle),
                                                        std::string(kSampleListEmptyDescription));
        // Centred in its 320 high frame.
        empty->set_vexpand(true);
        empty->set_valign(Gtk::Align::CENTER);
        stateBlock_.append(*empty);
    }

    // Rows by id: kept rows are updated and moved, new ones made, the rest go.
    const auto documents = state_->visibleDocuments();
    std::map<std::string, WorkspaceSampleDocumentRow*> kept;
    Gtk::Widget* previous = &stateBlock_;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const auto& document = documents[i];
        // model.rows is read with the same index as documents, so both have to list the same
        // entries in the same order. Skipping a repeated id with continue leaves that index right
        // for the entries after it.
        if (kept.contains(document.id)) continue;
        WorkspaceSampleDocumentRow* row = nullptr;
        if (auto found = sampleRows_.find(document.id); found != sampleRows_.end()) {
            row = found->second;
            sampleRows_.erase(found);
        } else {
            row = Gtk::make_managed<WorkspaceSampleDocumentRow>(state_, document);
            rows_.append(*row);
        }
        row->update(document, model.rows[i]);
        rows_.reorder_child_after(*row, *previous);
        previous = row;
        kept.emplace(document.id, row);
    }
    for (auto& [id, row] : sampleRows_) rows_.remove(*row);
    sampleRows_ = std::move(kept);
}

WorkspaceSampleDocumentRow* WorkspaceSearchPage::sampleRow(const std::string& id)
{
    auto found = sampleRows_.find(id);
    return found == sampleRows_.end() ? nullptr : found->second;
}

// Rebuilds the preview column only if its key changed. Repaints also come from changes that do not
// concern the preview, and leaving the widgets alone then keeps the scroll position and any text
// selected in the snippet.
void WorkspaceSearchPage::repaintPreview()
{
    const auto model = searchViewModel(*state_);
    const bool stars = model.stars;
    std::string key;
    std::optional<SearchHitDisplay> hit;
    std::optional<WorkspaceDocument> document;
    if (model.indexed) {
        hit = state_->selectedSearchHit();
        key = hit ? "hit:" + hitPreviewKey(*hit) : "hit:none";
    } else if (!state_->visibleDocuments().empty()) {
        document = state_->selectedDocument();
        key = "doc:" + document->id;
    } else {
        key = "doc:none";
    }
    // The route is part of the key because the same hit has different buttons on the stars page. A
    // page with no hit selected has the key "hit:none:search" or "hit:none:stars".
    key += stars ? ":stars" : ":search";
    if (key == shownPreviewKey_) return;
    shownPreviewKey_ = key;
    removeChildren(previewColumn_);
    // Both pointers refer to children that were just removed. They are cleared before the early
    // returns below, which would otherwise leave them dangling.
    revealLink_ = nullptr;
    quickPreview_ = nullptr;

    if (model.indexed && !hit) {
        previewColumn_.append(*Gtk::make_managed<EmptyStateView>("doc.text.magnifyingglass", "暂无预览",
                                                                 "选择一个结果查看片段。"));
        previewColumn_.get_last_child()->set_vexpand(true);
        return;
    }
    if (!model.indexed && !document) {
        previewColumn_.append(*Gtk::make_managed<EmptyStateView>("doc.text.magnifyingglass", "暂无预览",
                                                                 "找到相关资料后，会在这里显示概述和片段。"));
        previewColumn_.get_last_child()->set_vexpand(true);
        return;
    }
    if (document) {
        quickPreview_ = Gtk::make_managed<WorkspaceQuickPreview>(state_, stars, opener_);
        previewColumn_.append(*quickPreview_);
        return;
    }
    // Only a selected hit of the indexed search gets this far. Its details go into a scrolling
    // box, while the separator and the buttons are added to the pane outside it and so stay in
    // view under a long snippet.
    auto* pane = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    pane->set_margin_start(28);
    pane->set_margin_end(28);
    pane->set_margin_top(26);
    pane->set_margin_bottom(22);
    pane->set_vexpand(true);
    auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroll->set_vexpand(true);
    scroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    scroll->set_child(*content);
    pane->append(*scroll);
    auto add = [content](Gtk::Widget* widget, int above, int below) {
        widget->set_margin_top(above);
        widget->set_margin_bottom(below);
        content->append(*widget);
    };
    auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 14);
    actions->set_margin_top(15);
    if (hit) {
        add(makePlainLabel(hit->relativePath, {"workspace-size-12", "workspace-secondary"}), 0, 22);
        auto* title = makePlainLabel(hit->title, {"workspace-size-21", "workspace-semibold"});
        title->set_wrap(true);
        add(title, 0, 10);
        add(makePlainLabel(dateText(hit->modified), {"workspace-size-12", "workspace-secondary"}), 0, 24);
        add(Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL), 0, 0);
        auto* quote = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
        auto* quoteIcon = Gtk::make_managed<Gtk::Image>();
        quoteIcon->set_from_icon_name(workspaceIconName("text.quote"));
        quote->append(*quoteIcon);
        quote->append(*makePlainLabel("相关段落", {"workspace-size-12"}));
        quote->add_css_class("workspace-accent");
        add(quote, 24, 0);
        if (hit->snippet) {
            auto* snippet = makePlainLabel(*hit->snippet, {"workspace-size-14"});
            snippet->set_wrap(true);
            snippet->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
            snippet->set_max_width_chars(1);
            snippet->set_hexpand(true);
            snippet->set_selectable(true);
            auto attributes = highlightedSnippet(*hit->snippet, hit->highlights);
            snippet->set_attributes(attributes);
            setLineSpacing(*snippet, 9, 14);
            add(snippet, 14, 0);
        } else {
            add(makePlainLabel("命中来自文件名或路径。", {"workspace-size-13", "workspace-secondary"}), 14, 0);
        }
        if (hit->videoSecond) {
            auto* note = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
            auto* play = Gtk::make_managed<Gtk::Image>();
            play->set_from_icon_name(workspaceIconName("play.circle"));
            note->append(*play);
            note->append(*makePlainLabel("视频命中 " + hitTimeText(*hit->videoSecond) + "，打开后自动跳转",
                                         {"workspace-size-13"}));
            note->add_css_class("workspace-accent");
            add(note, 18, 0);
        }
        // The button handlers run long after this method has returned, so they keep their own copy
        // of the hit. They open the hit that is shown; a change of the selected hit alters the key
        // and replaces the buttons as well.
        const SearchHitDisplay shown = *hit;
        if (stars) {
            auto* github = Gtk::make_managed<Gtk::Button>("在 GitHub 打开");
            github->signal_clicked().connect([this, id = shown.id] {
                // The lookup may finish after the page is gone. The completion therefore holds the
                // opener itself and a weak state, and never touches `this`.
                std::weak_ptr<WorkspaceState> weak = state_;
                auto opener = opener_;
                concurrency::spawnTask(state_->mainLoop().executor(), state_->openStarredRepository(id),
                                       [weak, opener](concurrency::TaskOutcome<std::optional<std::string>> outcome) {
                                           auto state = weak.lock();
                                           if (!state) return;
                                           // A failed task and a lookup that found no address end
                                           // in the same notice; past this check there is an
                                           // address to open.
                                           if (!outcome.hasValue() || !outcome.value()) {
                                               state->notice.set("未能从导入记录中找到该项目的仓库地址。");
                                               return;
                                           }
                                           opener->open(*outcome.value());
                                       });
            });
            actions->append(*github);
            auto* local = Gtk::make_managed<Gtk::Button>("查看本地文档");
            local->signal_clicked().connect([this, shown] { state_->openSearchHit(shown); });
            actions->append(*local);
        } else {
            auto* open = Gtk::make_managed<Gtk::Button>("打开");
            open->signal_clicked().connect([this, shown] { state_->openSearchHit(shown); });
            actions->append(*open);
            revealLink_ = Gtk::make_managed<WorkspaceLink>("在文件管理器中显示", std::nullopt, [this, id = shown.id] {
                // The path is looked up in the library tree at the time of the click, not when the
                // link is made. Without a tree, or if the file is no longer in it, the click does
                // nothing.
                const auto snapshot = state_->libraryTree.get();
                if (!snapshot) return;
                const auto found = snapshot->filesByID.find(id);
                if (found == snapshot->filesByID.end()) return;
                opener_->reveal({Gio::File::create_for_path(found->second.url.string())->get_uri()});
            });
            actions->append(*revealLink_);
        }
    }
    pane->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
    pane->append(*actions);
    previewColumn_.append(*pane);
}

// Returns true for a key that is used up here and false for one that should go on to the focused
// widget. Combinations with Ctrl or Alt are passed on untouched, while Shift makes no difference
// to the keys below.
bool WorkspaceSearchPage::handleKey(guint key, Gdk::ModifierType modifiers)
{
    if ((modifiers & (Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK)) != Gdk::ModifierType{})
        return false;
    switch (key) {
    case GDK_KEY_Up:
        moveSearchSelection(*state_, -1);
        return true;
    case GDK_KEY_Down:
        moveSearchSelection(*state_, 1);
        return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
        // Return is used up even when there is nothing to open. As in the preview,
        // selectedDocument() is called only if the list is not empty.
        if (searchViewModel(*state_).indexed) {
            if (auto hit = state_->selectedSearchHit()) state_->openSearchHit(*hit);
        } else if (!state_->visibleDocuments().empty()) {
            openListedDocument(*state_, state_->selectedDocument());
        }
        return true;
    default: return false;
    }
}

// Scrolls only when the selection has changed since the last call, so other repaints leave the
// user's scroll position alone. The first selection after an empty one is noted but not scrolled
// to.
void WorkspaceSearchPage::scrollToSelection()
{
    const std::string& selected = state_->selectedID.get();
    if (selected == scrolledTo_) return;
    const bool first = scrolledTo_.empty();
    scrolledTo_ = selected;
    if (first) return;
    auto listRow = [this](const std::string& id) -> Gtk::Widget* {
        if (auto* hit = hitRow(id)) return hit;
        return sampleRow(id);
    };
    if (!listRow(selected)) return;
    // The smallest scroll that brings the row into view, once laid out.
    scrollIdle_.disconnect();
    scrollIdle_ = Glib::signal_idle().connect([this, listRow, id = selected] {
        // The row is looked up again by id because another repaint may have removed it in the
        // meantime. Returning false in each case makes the callback run once.
        auto* shown = listRow(id);
        if (!shown) return false;
        graphene_point_t origin{0, 0}, top;
        if (!gtk_widget_compute_point(GTK_WIDGET(shown->gobj()), GTK_WIDGET(rows_.gobj()), &origin, &top))
            return false;
        auto adjustment = scroller_.get_vadjustment();
        const double height = shown->get_height();
        // With a scroll value of 100 and a page size of 400, a row at 60 sets the value to 60. A
        // row at 480 that is 50 high ends at 530, past 500, and sets it to 130. A row at 300 is
        // already in view and changes nothing. The adjustment itself keeps the value within its
        // range.
        if (top.y < adjustment->get_value()) adjustment->set_value(top.y);
        else if (top.y + height > adjustment->get_value() + adjustment->get_page_size())
            adjustment->set_value(top.y + height - adjustment->get_page_size());
        return false;
    });
}

}  // namespace sorvane::workspace::ui
