/*
 * Keeps two sheet windows in step with WorkspaceState. The constructor connects a follower to each
 * property, and the follower opens or closes its window whenever the property changes. Cancel, the
 * done button and the window callbacks only write the property, so closing takes one path through
 * the followers. The editor is built once per draft and then left alone, which keeps typed text,
 * while the notebook's content is rebuilt whole from the state. A closed window is hidden at once
 * but freed from an idle callback.
 */
#include "workspace/ui/content/WorkspaceSheetHost.h"

#include "workspace/ui/content/EmptyStateView.h"
#include "workspace/ui/content/SheetWindow.h"
#include "workspace/ui/content/core/AnnotationTexts.h"
#include "workspace/ui/style/WorkspaceLink.h"
#include "workspace/ui/style/WorkspaceText.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/frame.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>

namespace sorvane::workspace::ui {

namespace {

// The box is managed: the window or container it is put into owns it, so a caller must give it a
// parent and never delete it.
Gtk::Box* sheetColumn(int spacing)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
    box->set_margin_start(24);
    box->set_margin_end(24);
    box->set_margin_top(24);
    box->set_margin_bottom(24);
    return box;
}

// Closing may happen inside a handler of the sheet itself: the window is
// hidden now and freed once that handler has returned.
void discardLater(std::unique_ptr<Gtk::Window> window)
{
    window->hide();
    // A slot must be copyable, which a lambda holding a unique_ptr is not. The shared pointer
    // keeps the window alive until the idle callback has run and its slot is dropped.
    std::shared_ptr<Gtk::Window> held(std::move(window));
    Glib::signal_idle().connect_once([held] { held->destroy(); });
}

}  // namespace

WorkspaceSheetHost::WorkspaceSheetHost(std::shared_ptr<WorkspaceState> state, std::function<Gtk::Window*()> parent)
    : state_(std::move(state)), parent_(std::move(parent))
{
    connections_.push_back(state_->annotationDraft.changed().connect([this] { followDraft(); }));
    connections_.push_back(state_->readingNotebookPresented.changed().connect([this] { followNotebook(); }));
    // These four are what the notebook's content is built from: the notes, the undo button, and
    // the library tree and unresolved set behind each row's status.
    for (auto* signal : {&state_->readingMemory.changed(), &state_->recentlyRemovedAnnotation.changed(),
                         &state_->libraryTree.changed(), &state_->unresolvedAnnotations.changed()})
        repaint_.follow(*signal);
    // Takes up a draft or flag that was already set before this host was connected.
    followDraft();
    followNotebook();
}

WorkspaceSheetHost::~WorkspaceSheetHost()
{
    // The handlers capture `this` and the shared state may outlive the host, so they go first. The
    // windows are then destroyed directly, with no idle callback left behind.
    for (auto& connection : connections_) connection.disconnect();
    if (editor_) editor_->destroy();
    if (notebook_) notebook_->destroy();
}

// ---- Annotation editor ------------------------------------------------------------

void WorkspaceSheetHost::followDraft()
{
    const auto& draft = state_->annotationDraft.get();
    if (!draft) {
        closeEditor();
        return;
    }
    // Setting the same note again leaves the open editor as it is, so the text being typed
    // survives. A draft with another id replaces the editor, and text not yet saved in the old one
    // goes with it.
    if (draft_ && draft_->id == draft->id && editor_) return;
    closeEditor();
    openEditor(*draft);
}

void WorkspaceSheetHost::openEditor(const ReadingAnnotation& draft)
{
    draft_ = draft;
    // Remembered at opening and handed to the save, so the state is told which library the draft
    // came from even if another one is open by then. Empty when no library is open.
    root_ = state_->currentLibraryRootPath().value_or("");
    saveFailed_ = false;
    // The close callback only clears the draft; followDraft then takes the window down. The last
    // callback gives the window a way to save besides the button.
    editor_ = makeSheetWindow(
        parent_ ? parent_() : nullptr, "高亮与批注", 520, [this] { state_->annotationDraft.set(std::nullopt); },
        [this] { saveEditor(); });
    auto* column = sheetColumn(18);
    column->append(*makePlainLabel("高亮与批注", {"workspace-size-21", "workspace-semibold"}));
    auto* quoteScroll = Gtk::make_managed<Gtk::ScrolledWindow>();
    quoteScroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // A short quote takes just the height it needs; a long one stops growing at 140 pixels and
    // scrolls.
    quoteScroll->set_max_content_height(140);
    quoteScroll->set_propagate_natural_height(true);
    quoteScroll->set_propagate_natural_width(true);
    auto* quote = makePlainLabel(draft.anchor.quote, {"workspace-size-13"});
    quote->set_wrap(true);
    quote->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    quote->set_selectable(true);
    quote->set_max_width_chars(70);
    quote->set_width_chars(40);
    quote->set_hexpand(true);
    quoteScroll->set_child(*quote);
    column->append(*quoteScroll);
    column->append(*makePlainLabel("批注（可留空，仅保存高亮）", {"workspace-size-13"}));
    auto* frame = Gtk::make_managed<Gtk::Frame>();
    noteView_ = Gtk::make_managed<Gtk::TextView>();
    noteView_->set_wrap_mode(Gtk::WrapMode::WORD_CHAR);
    noteView_->set_size_request(-1, 130);
    noteView_->set_top_margin(6);
    noteView_->set_left_margin(6);
    setAccessibleLabel(*noteView_, "批注内容");
    // Filled before the changed signal is connected. `noteView_` is already set here, so
    // refreshEditorChecks would pass its guard and reach `limit_`, `save_` and `failure_`, which
    // are still null.
    noteView_->get_buffer()->set_text(draft.note);
    noteView_->get_buffer()->signal_changed().connect([this] { refreshEditorChecks(); });
    frame->set_child(*noteView_);
    column->append(*frame);
    limit_ = makePlainLabel("批注最多 20,000 个字符。", {"workspace-size-12", "error"});
    column->append(*limit_);
    failure_ = makePlainLabel("原文件或资料库已变化，未保存。你的输入仍保留在这里。", {"workspace-size-12", "workspace-secondary"});
    failure_->set_wrap(true);
    column->append(*failure_);
    column->append(*makePlainLabel("摘录与批注保存在本机，不会修改原文件。", {"workspace-size-11", "workspace-secondary"}));
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
    buttons->set_halign(Gtk::Align::END);
    auto* cancel = Gtk::make_managed<Gtk::Button>("取消");
    cancel->signal_clicked().connect([this] { state_->annotationDraft.set(std::nullopt); });
    buttons->append(*cancel);
    save_ = Gtk::make_managed<Gtk::Button>("保存");
    save_->add_css_class("suggested-action");
    save_->signal_clicked().connect([this] { saveEditor(); });
    buttons->append(*save_);
    column->append(*buttons);
    editor_->set_child(*column);
    // Needs every widget above to exist. It hides the limit and failure labels, which are created
    // visible, before the window is first shown.
    refreshEditorChecks();
    editor_->present();
    noteView_->grab_focus();
}

void WorkspaceSheetHost::refreshEditorChecks()
{
    // `noteView_` stands for the whole group of editor pointers: openEditor sets them together and
    // closeEditor clears them together.
    if (!noteView_) return;
    const bool tooLong = annotationNoteTooLong(noteView_->get_buffer()->get_text().raw());
    limit_->set_visible(tooLong);
    save_->set_sensitive(!tooLong);
    failure_->set_visible(saveFailed_);
}

void WorkspaceSheetHost::saveEditor()
{
    // The window's own save callback does not pass through the button, so the button's sensitivity
    // is checked here to hold back a note over the limit on that way too.
    if (!draft_ || !noteView_ || !save_->get_sensitive()) return;
    // Edits a copy, so after a failed save `draft_` is unchanged and the next try starts from the
    // same note.
    ReadingAnnotation edited = *draft_;
    edited.note = noteView_->get_buffer()->get_text().raw();
    if (state_->saveAnnotationDraft(edited, root_)) {
        // The save cleared the draft, which closed the sheet.
        state_->annotationDraft.set(std::nullopt);
        return;
    }
    // The sheet stays open with its text. The message remains through further typing, since the
    // flag is reset only when an editor is opened.
    saveFailed_ = true;
    refreshEditorChecks();
}

void WorkspaceSheetHost::closeEditor()
{
    if (!editor_) return;
    // Moving the window out empties `editor_` first, so a nested call returns at the guard. The
    // raw pointers are cleared before the window is hidden because the widgets belong to it and
    // are freed with it.
    auto editor = std::move(editor_);
    draft_.reset();
    noteView_ = nullptr;
    limit_ = nullptr;
    failure_ = nullptr;
    save_ = nullptr;
    discardLater(std::move(editor));
}

// ---- Reading notebook ----------------------------------------------------------------

void WorkspaceSheetHost::followNotebook()
{
    if (!state_->readingNotebookPresented.get()) {
        // The move empties `notebook_` before the old window is freed, so setting the flag again
        // right away opens a new window.
        if (notebook_) discardLater(std::move(notebook_));
        return;
    }
    if (notebook_) return;
    notebook_ = makeSheetWindow(
        parent_ ? parent_() : nullptr, "阅读笔记", 620, [this] { state_->readingNotebookPresented.set(false); }, {});
    notebook_->set_size_request(620, 520);
    // Filled directly rather than through `repaint_`, so the window already has its content when
    // presented.
    repaintNotebook();
    notebook_->present();
}

void WorkspaceSheetHost::repaintNotebook()
{
    // The followed signals also fire while no notebook is open.
    if (!notebook_) return;
    auto* column = sheetColumn(18);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    auto* title = makePlainLabel("阅读笔记", {"workspace-size-21", "workspace-semibold"});
    title->set_hexpand(true);
    header->append(*title);
    auto* done = Gtk::make_managed<Gtk::Button>("完成");
    done->signal_clicked().connect([this] { state_->readingNotebookPresented.set(false); });
    header->append(*done);
    column->append(*header);
    const auto notes = notebookAnnotations(*state_);
    if (notes.empty()) {
        auto* empty = Gtk::make_managed<EmptyStateView>("highlighter", "还没有阅读笔记",
                                                        "在 Markdown 正文选中文字，即可保存高亮和批注。");
        empty->set_vexpand(true);
        column->append(*empty);
    } else {
        auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroll->set_vexpand(true);
        scroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
        for (const auto& note : notes) {
            auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
            auto* quote = makePlainLabel(note.anchor.quote, {"workspace-size-13"});
            quote->set_wrap(true);
            quote->set_lines(4);
            quote->set_ellipsize(Pango::EllipsizeMode::END);
            quote->set_selectable(true);
            row->append(*quote);
            // A note may be a highlight alone; it then gets no text label.
            if (!note.note.empty()) {
                auto* text = makePlainLabel(note.note, {"workspace-size-13", "workspace-secondary"});
                text->set_wrap(true);
                text->set_selectable(true);
                row->append(*text);
            }
            row->append(*makePlainLabel(note.fileID, {"workspace-size-11", "workspace-secondary"}));
            if (auto status = annotationStatusText(*state_, note))
                row->append(*makePlainLabel(*status, {"workspace-size-12", "workspace-secondary"}));
            auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
            // The links outlive the local `notes` list, so each handler keeps its own copy of the
            // note.
            auto* view = Gtk::make_managed<WorkspaceLink>("查看原文", std::nullopt,
                                                          [this, note] { state_->openAnnotation(note); });
            // With the source gone the note can't be opened, but it can still be deleted.
            view->set_sensitive(!annotationSourceMissing(*state_, note));
            actions->append(*view);
            actions->append(*Gtk::make_managed<WorkspaceLink>("删除", std::nullopt,
                                                              [this, note] { state_->removeAnnotation(note); }));
            row->append(*actions);
            row->append(*Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL));
            rows->append(*row);
        }
        scroll->set_child(*rows);
        column->append(*scroll);
    }
    // Outside the branch above, so the undo is offered even when the removed note was the last one
    // and the empty state is showing.
    if (state_->recentlyRemovedAnnotation.get()) {
        auto* undo = Gtk::make_managed<Gtk::Button>("撤销删除笔记");
        undo->set_halign(Gtk::Align::START);
        undo->signal_clicked().connect([this] { state_->undoRemoveAnnotation(); });
        column->append(*undo);
    }
    // Replaces the previous column, which was managed and is freed with its rows once the window
    // lets go of it.
    notebook_->set_child(*column);
}

}  // namespace sorvane::workspace::ui
