#include "workspace/ui/content/WorkspaceReaderPage.h"

#include "workspace/ui/content/EmptyStateView.h"
#include "workspace/ui/content/WorkspaceLinkPreview.h"
#include "workspace/ui/content/WorkspaceMediaPreview.h"
#include "workspace/ui/content/WorkspaceRelatedView.h"
#include "workspace/ui/content/WorkspaceRecommendationsView.h"
#include "workspace/ui/content/WorkspaceRelatedLink.h"
#include "workspace/ui/content/core/AnnotationTexts.h"
#include "workspace/ui/content/core/ReaderPageModel.h"
#include "workspace/ui/style/WorkspaceLink.h"
#include "workspace/ui/style/WorkspaceStyle.h"
#include "workspace/ui/style/WorkspaceSymbols.h"
#include "workspace/ui/style/WorkspaceText.h"

#include <giomm/menu.h>
#include <gtkmm/adjustment.h>
#include <giomm/simpleactiongroup.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/expander.h>
#include <gtkmm/image.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/separator.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stringlist.h>

namespace sorvane::workspace::ui {

namespace {

void removeChildren(Gtk::Box& box)
{
    while (auto* child = box.get_first_child()) box.remove(*child);
}

Gtk::Widget* warningLabel(const std::string& text, const char* size)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(workspaceIconName("exclamationmark.triangle"));
    box->append(*icon);
    auto* label = makePlainLabel(text, {size});
    label->set_wrap(true);
    box->append(*label);
    box->add_css_class("workspace-secondary");
    return box;
}

Gtk::Widget* divider()
{
    return Gtk::make_managed<Gtk::Separator>(Gtk::Orientation::HORIZONTAL);
}

}  // namespace

WorkspaceReaderPage::WorkspaceReaderPage(std::shared_ptr<WorkspaceState> state, ReaderDependencies readerDependencies)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      state_(std::move(state)),
      readerDependencies_(std::move(readerDependencies))
{
    WorkspaceStyle::installForDefaultDisplay();
    add_css_class("workspace-page");
    set_hexpand(true);
    set_vexpand(true);

    emptyState_.set_margin_top(60);
    append(emptyState_);

    column_.set_margin_start(68);
    column_.set_margin_end(68);
    column_.set_margin_top(30);
    column_.set_margin_bottom(30);
    column_.append(header_);
    loading_.set_margin_top(24);
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->start();
    loading_.append(*spinner);
    loading_.append(*makePlainLabel("正在载入…", {"workspace-size-13", "workspace-secondary"}));
    content_.append(loading_);
    error_.set_margin_top(24);
    content_.append(error_);
    readerHolder_.set_margin_top(18);
    content_.append(readerHolder_);
    media_ = Gtk::make_managed<WorkspaceMediaPreview>();
    media_->set_margin_top(26);
    content_.append(*media_);
    column_.append(content_);
    column_.append(panels_);
    column_.append(recommendationsSlot_);
    scroller_.set_child(column_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    page_.append(scroller_);
    footer_.set_margin_start(68);
    footer_.set_margin_end(68);
    footer_.set_margin_top(15);
    footer_.set_margin_bottom(15);
    page_.append(footer_);
    page_.set_vexpand(true);
    append(page_);

    // Captured before any child, the web view included, sees the key.
    auto shortcuts = Gtk::ShortcutController::create();
    shortcuts->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    auto add = [&](const char* trigger, std::function<void()> run) {
        shortcuts->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(trigger),
                                                      Gtk::CallbackAction::create([run](Gtk::Widget&, const Glib::VariantBase&) {
                                                          run();
                                                          return true;
                                                      })));
    };
    add("<Control><Shift>h", [this] {
        const auto model = readerPageModel(*state_);
        if (model.showsPage() && model.highlightEnabled && state_->requestReadingSelection)
            state_->requestReadingSelection();
    });
    add("<Control>bracketleft", [this] {
        if (state_->canMoveInReadingHistory(-1)) state_->moveInReadingHistory(-1);
    });
    add("<Control>bracketright", [this] {
        if (state_->canMoveInReadingHistory(1)) state_->moveInReadingHistory(1);
    });
    add_controller(shortcuts);
    // A new viewport height (the window resized) resizes the reader. The
    // adjustment changes while the column is being laid out; resizing the
    // reader then would leave the column unallocated for that frame, and
    // GTK would keep showing the frame drawn without it. So the resize
    // waits for the layout to end.
    scroller_.get_vadjustment()->signal_changed().connect([this] {
        if (!readerHolder_.get_visible() || fitIdle_.connected()) return;
        fitIdle_ = Glib::signal_idle().connect([this] {
            if (readerHolder_.get_visible()) fitReaderToViewport();
            return false;
        });
    });

    for (auto* signal :
         {&state_->usingSample.changed(), &state_->selectedID.changed(), &state_->openDocument.changed(),
          &state_->isLoadingDocument.changed(), &state_->openDocumentError.changed(), &state_->summaryTexts.changed(),
          &state_->summaryWorking.changed(), &state_->summaryFailureTexts.changed(),
          &state_->staleSummaries.changed(), &state_->readingMemory.changed(), &state_->pendingVideoSecond.changed(),
          &state_->libraryTree.changed(), &state_->organization.changed(), &state_->discovery.changed(),
          &state_->recentlyRemovedAnnotation.changed(), &state_->unresolvedAnnotations.changed()})
        repaint_.follow(*signal);
    repaint();
}

WorkspaceReaderPage::~WorkspaceReaderPage()
{
    fitIdle_.disconnect();
    sampleScrolling_.reset();
    libraryScrolling_.reset();
    if (related_ && related_->get_parent()) panels_.remove(*related_);
    for (auto* reader : {sampleReader_.get(), libraryReader_.get()})
        if (reader) reader->dismantle();
}

WorkspaceNativeReader* WorkspaceReaderPage::reader() const
{
    return showingLibraryReader_ ? libraryReader_.get() : sampleReader_.get();
}

std::shared_ptr<WorkspaceNativeReader> WorkspaceReaderPage::ensureReader(bool withWorkspace)
{
    auto& slot = withWorkspace ? libraryReader_ : sampleReader_;
    if (!slot && readerDependencies_) {
        slot = WorkspaceNativeReader::create(readerDependencies_(), withWorkspace, makeWorkspaceLinkPreview);
        auto& scrolling = withWorkspace ? libraryScrolling_ : sampleScrolling_;
        scrolling = std::make_unique<WorkspaceReaderScrolling>(scroller_, slot->view(), slot->scrolling());
        slot->showPageTop = [raw = scrolling.get()] { raw->showPageTop(); };
        // The router takes the wheel before the page sees it: a scroll by
        // the user ends the return to the remembered place here.
        scrolling->onUserScroll = [weak = std::weak_ptr(slot)] {
            if (const auto reader = weak.lock(); reader && reader->reading().isCurrent())
                reader->reading().cancelRestoration();
        };
    }
    return slot;
}

void WorkspaceReaderPage::repaint()
{
    const auto model = readerPageModel(*state_);
    repaintRecommendations();
    emptyState_.set_visible(!model.showsPage());
    page_.set_visible(model.showsPage());
    if (!model.showsPage()) {
        removeChildren(emptyState_);
        const auto empty = readerEmptyState(state_->hasLibrarySnapshot());
        auto* view = Gtk::make_managed<EmptyStateView>("doc.text.magnifyingglass", empty.title, empty.description);
        emptyState_.append(*view);
        if (empty.actionTitle) {
            auto* button = Gtk::make_managed<Gtk::Button>(*empty.actionTitle);
            button->add_css_class("suggested-action");
            button->set_halign(Gtk::Align::CENTER);
            button->signal_clicked().connect([this] { state_->chooseLibraryFolder(); });
            emptyState_.append(*button);
        }
        readerHolder_.set_visible(false);
        media_->set_visible(false);
        media_->leave();
        return;
    }
    repaintHeader();
    repaintContent();
    repaintPanels();
    repaintFooter();
}

void WorkspaceReaderPage::repaintPanels()
{
    const auto model = readerPageModel(*state_);
    // The notes section stays in place while what it shows is unchanged: the
    // memory changes at every scroll position saved, and a note with many
    // annotations would otherwise build all its rows again each time.
    std::optional<DocumentAnnotationsView> notes;
    if (model.showsPanels && model.showsAnnotations) notes = documentAnnotationsView(*state_, model.document->id);
    if (notes && annotationsSection_ && shownAnnotations_ == notes) {
        appendReferences(model.document->id);
        return;
    }
    annotationsSection_ = nullptr;
    shownAnnotations_.reset();
    // The references panel stays in place (a removed one would close its
    // open preview); everything else is made again.
    for (auto* child = panels_.get_first_child(); child;) {
        auto* next = child->get_next_sibling();
        if (child != related_.get() || !model.showsPanels) panels_.remove(*child);
        child = next;
    }
    panels_.set_visible(model.showsPanels);
    if (!model.showsPanels) return;
    auto* top = divider();
    top->set_margin_top(28);
    panels_.append(*top);
    const auto& documentID = model.document->id;
    if (!notes) {
        appendReferences(documentID);
        return;
    }
    annotationsSection_ = annotationsSection(*notes);
    shownAnnotations_ = std::move(notes);
    panels_.append(*annotationsSection_);
    appendReferences(documentID);
}

Gtk::Widget* WorkspaceReaderPage::annotationsSection(const DocumentAnnotationsView& notes)
{
    auto* section = Gtk::make_managed<Gtk::Expander>(annotationsSectionTitle(notes.rows.size()));
    section->add_css_class("workspace-size-13");
    section->set_margin_top(24);
    section->set_margin_bottom(24);
    section->set_expanded(annotationsExpanded_);
    section->property_expanded().signal_changed().connect(
        [this, section] { annotationsExpanded_ = section->get_expanded(); });
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
    list->set_margin_top(12);
    list->set_margin_bottom(12);
    if (notes.rows.empty()) {
        auto* hint = makePlainLabel(kAnnotationsHint, {"workspace-secondary"});
        hint->set_wrap(true);
        list->append(*hint);
    }
    for (const auto& [note, status, sourceMissing] : notes.rows) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        auto* quote = makePlainLabel(note.anchor.quote);
        quote->set_wrap(true);
        quote->set_selectable(true);
        row->append(*quote);
        if (!note.note.empty()) {
            auto* text = makePlainLabel(note.note, {"workspace-secondary"});
            text->set_wrap(true);
            text->set_selectable(true);
            row->append(*text);
        }
        if (status) row->append(*warningLabel(*status, "workspace-size-12"));
        auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 16);
        auto* view = Gtk::make_managed<WorkspaceLink>("查看原文", std::nullopt, [this, note] {
            if (state_->revealReadingAnnotation) state_->revealReadingAnnotation(note);
        });
        view->set_sensitive(!sourceMissing);
        actions->append(*view);
        actions->append(*Gtk::make_managed<WorkspaceLink>("编辑批注", std::nullopt,
                                                          [this, note] { state_->annotationDraft.set(note); }));
        actions->append(*Gtk::make_managed<WorkspaceLink>("删除", std::nullopt,
                                                          [this, note] { state_->removeAnnotation(note); }));
        row->append(*actions);
        row->append(*divider());
        list->append(*row);
    }
    if (notes.offersUndo)
        list->append(*Gtk::make_managed<WorkspaceLink>("撤销删除笔记", std::nullopt,
                                                       [this] { state_->undoRemoveAnnotation(); }));
    section->set_child(*list);
    return section;
}

void WorkspaceReaderPage::appendReferences(const std::string& documentID)
{
    if (!related_) related_ = std::make_unique<WorkspaceRelatedView>(state_, documentID, true);
    related_->setDocumentID(documentID);
    if (related_->get_parent() != &panels_) panels_.append(*related_);
    else if (auto* last = panels_.get_last_child(); last != related_.get())
        panels_.reorder_child_after(*related_, *last);
}

void WorkspaceReaderPage::repaintRecommendations()
{
    // The section lives as long as its note shows, across repaints, so its
    // run is not restarted by them.
    const auto model = readerPageModel(*state_);
    const bool shows = model.showsPage() && model.showsRecommendations;
    if (recommendations_ && (!shows || recommendations_->documentID() != model.document->id)) {
        recommendationsSlot_.remove(*recommendations_);
        recommendations_.reset();
    }
    if (shows && !recommendations_) {
        recommendations_ = std::make_unique<WorkspaceRecommendationsView>(
            state_, model.document->id, [state = state_](const std::string& fileID, const std::string& title) {
                return Gtk::make_managed<WorkspaceRelatedLink>(state, fileID, title, std::nullopt);
            });
        recommendationsSlot_.append(*recommendations_);
    }
    recommendationsSlot_.set_visible(shows);
}

void WorkspaceReaderPage::repaintHeader()
{
    const auto model = readerPageModel(*state_);
    const WorkspaceDocument& document = *model.document;
    removeChildren(header_);

    // Location and options.
    auto* location = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    location->set_margin_bottom(32);
    auto* path = makePlainLabel(readerLocationText(document), {"workspace-size-12", "workspace-secondary"});
    path->set_hexpand(true);
    path->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    location->append(*path);
    auto* options = Gtk::make_managed<Gtk::MenuButton>();
    options->set_icon_name(workspaceIconName("ellipsis"));
    options->set_has_frame(false);
    options->set_always_show_arrow(false);
    setAccessibleLabel(*options, "文档选项");
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("info", [this] {
        if (auto shown = shownReaderDocument(*state_)) state_->notice.set(shown->infoText());
    });
    options->insert_action_group("document", actions);
    auto menu = Gio::Menu::create();
    menu->append("查看文档信息", "document.info");
    options->set_menu_model(menu);
    location->append(*options);
    header_.append(*location);

    // Reading status.
    if (model.showsStatusPicker) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->set_margin_bottom(16);
        row->append(*makePlainLabel("阅读状态", {"workspace-size-13"}));
        std::vector<Glib::ustring> titles;
        for (const auto& [status, title] : readingStatusTitles()) titles.push_back(title);
        auto* picker = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(titles));
        const auto current = state_->readingStatus(document.id);
        for (std::size_t i = 0; i < readingStatusTitles().size(); ++i)
            if (readingStatusTitles()[i].first == current) picker->set_selected(static_cast<guint>(i));
        picker->property_selected().signal_changed().connect([this, picker, id = document.id] {
            const auto index = picker->get_selected();
            if (index < readingStatusTitles().size()) state_->setReadingStatus(readingStatusTitles()[index].first, id);
        });
        row->append(*picker);
        header_.append(*row);
    }

    auto* title = makePlainLabel(document.title, {"workspace-reader-title"});
    title->set_selectable(true);
    title->set_wrap(true);
    header_.append(*title);
    if (model.showsSampleSubtitle) {
        auto* subtitle = makePlainLabel("提示词与方法论", {"workspace-size-14", "workspace-secondary"});
        subtitle->set_margin_top(12);
        header_.append(*subtitle);
    }
    auto* meta = makePlainLabel(document.readerMetaLine(), {"workspace-size-12", "workspace-secondary"});
    meta->set_margin_top(model.sample ? 16 : 12);
    meta->set_margin_bottom(28);
    header_.append(*meta);

    // Summary.
    if (model.showsSampleSummary) {
        header_.append(*divider());
        auto* expander = Gtk::make_managed<Gtk::Expander>("概述");
        expander->add_css_class("workspace-size-12");
        expander->set_margin_top(16);
        expander->set_margin_bottom(16);
        expander->set_expanded(expanded_);
        expander->property_expanded().signal_changed().connect([this, expander] { expanded_ = expander->get_expanded(); });
        auto* text = makePlainLabel(document.summary, {"workspace-size-15"});
        text->set_wrap(true);
        text->set_selectable(true);
        text->set_margin_top(12);
        text->set_margin_bottom(12);
        setLineSpacing(*text, 8, 15);
        expander->set_child(*text);
        header_.append(*expander);
        header_.append(*divider());
    } else if (model.showsSummaryBox) {
        header_.append(*divider());
        const auto summary = summaryBoxModel(*state_, document.id);
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
        box->set_margin_top(16);
        box->set_margin_bottom(16);
        auto* head = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        head->append(*makePlainLabel("概述", {"workspace-size-12", "workspace-secondary"}));
        if (summary.stale)
            head->append(*makePlainLabel(std::string(kSummaryStaleText), {"workspace-size-11", "workspace-secondary"}));
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_hexpand(true);
        head->append(*spacer);
        if (summary.working) {
            auto* spinner = Gtk::make_managed<Gtk::Spinner>();
            spinner->start();
            head->append(*spinner);
            head->append(*Gtk::make_managed<WorkspaceLink>(summary.actionTitle, std::nullopt,
                                                           [this] { state_->cancelOpenDocumentSummary(); }));
        } else {
            head->append(*Gtk::make_managed<WorkspaceLink>(summary.actionTitle, std::nullopt,
                                                           [this] { state_->regenerateOpenDocumentSummary(); }));
        }
        box->append(*head);
        if (summary.text) {
            auto* text = makePlainLabel(*summary.text, {"workspace-size-15"});
            text->set_wrap(true);
            text->set_selectable(true);
            setLineSpacing(*text, 8, 15);
            box->append(*text);
        }
        if (summary.failure) box->append(*warningLabel(*summary.failure, "workspace-size-12"));
        else if (summary.showsHint) {
            auto* hint = makePlainLabel(std::string(kSummaryHint), {"workspace-size-12", "workspace-secondary"});
            hint->set_wrap(true);
            box->append(*hint);
        }
        header_.append(*box);
        header_.append(*divider());
    }
}

void WorkspaceReaderPage::repaintContent()
{
    const auto model = readerPageModel(*state_);
    const WorkspaceDocument& document = *model.document;
    loading_.set_visible(model.content == ReaderContent::loading);
    error_.set_visible(model.content == ReaderContent::error);
    if (model.content == ReaderContent::error) {
        setPlainText(error_, *state_->openDocumentError.get());
        error_.add_css_class("workspace-size-13");
        error_.add_css_class("workspace-secondary");
    }
    media_->set_visible(model.content == ReaderContent::media);
    if (model.content == ReaderContent::media) {
        std::weak_ptr<WorkspaceState> weak = state_;
        // Only the second of a hit in this very file moves its video.
        const bool secondIsOurs = !model.sample && state_->pendingVideoFileID == document.id;
        media_->update(document, secondIsOurs ? state_->pendingVideoSecond.get() : std::nullopt, [weak] {
            if (auto state = weak.lock()) state->pendingVideoSecond.set(std::nullopt);
        });
    } else {
        media_->leave();
    }

    const bool showsReader = model.content == ReaderContent::reader || model.content == ReaderContent::sampleText;
    readerHolder_.set_visible(showsReader);
    if (!showsReader) return;
    const bool library = model.content == ReaderContent::reader;
    auto reader = ensureReader(library);
    if (!reader) return;
    if (readerHolder_.get_first_child() == nullptr || showingLibraryReader_ != library) {
        while (auto* child = readerHolder_.get_first_child()) readerHolder_.remove(*child);
        gtk_widget_set_vexpand(reader->widget(), TRUE);
        gtk_widget_set_hexpand(reader->widget(), TRUE);
        gtk_box_append(readerHolder_.gobj(), reader->widget());
        showingLibraryReader_ = library;
    }
    WorkspaceNativeReader::Content content;
    if (library) {
        content.markdown = markdownRemovingLeadingTitle(document.markdown, document.title);
        if (document.fileURL) content.assetBaseURL = document.fileURL->parent_path();
        content.workspace = state_;
        content.documentID = document.id;
    } else {
        content.markdown = sampleReaderMarkdown(document.markdown);
    }
    content.onHeightChange = [this](double height) {
        markdownHeight_ = height;
        fitReaderToViewport();
    };
    fitReaderToViewport();
    reader->update(content);
}

void WorkspaceReaderPage::fitReaderToViewport()
{
    const double viewport = scroller_.get_vadjustment()->get_page_size();
    const double height = viewport > 0 ? viewport : markdownHeight_;
    readerHolder_.set_size_request(-1, static_cast<int>(std::max(height, WorkspaceNativeReader::kMinimumHeight)));
}

void WorkspaceReaderPage::repaintFooter()
{
    const auto model = readerPageModel(*state_);
    removeChildren(footer_);
    highlight_ = nullptr;
    footer_.append(*Gtk::make_managed<WorkspaceLink>("使用指南", std::string("questionmark.circle"),
                                                     [this] { state_->navigate(WorkspaceRoute::guide); }));
    if (model.showsHighlightButton) {
        highlight_ = Gtk::make_managed<WorkspaceLink>("高亮与批注", std::string("highlighter"), [this] {
            if (state_->requestReadingSelection) state_->requestReadingSelection();
        });
        highlight_->set_margin_start(16);
        highlight_->set_tooltip_text("高亮与批注（Ctrl+Shift+H）");
        highlight_->set_sensitive(model.highlightEnabled);
        footer_.append(*highlight_);
    }
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    footer_.append(*spacer);
    if (model.positionText)
        footer_.append(*makePlainLabel(*model.positionText, {"workspace-size-12", "workspace-secondary"}));
    auto* badge = makePlainLabel(model.badge, {"workspace-size-12", "workspace-secondary"});
    badge->set_margin_start(12);
    footer_.append(*badge);
}

Gtk::Widget* makeWorkspaceLinkPreview(const std::shared_ptr<WorkspaceState>& state, const std::string& fileID,
                                      std::function<void()> open)
{
    return Gtk::make_managed<WorkspaceLinkPreview>(state, fileID, std::move(open));
}

}  // namespace sorvane::workspace::ui
