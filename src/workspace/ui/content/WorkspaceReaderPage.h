#pragma once

#include "preview/webview/MarkdownWebView.h"
#include "workspace/state/WorkspaceState.h"
#include "workspace/ui/content/IdleRepaint.h"
#include "workspace/ui/content/core/AnnotationTexts.h"
#include "workspace/ui/reader/WorkspaceNativeReader.h"
#include "workspace/ui/reader/WorkspaceReaderScrolling.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>

namespace sorvane::workspace::ui {

class WorkspaceMediaPreview;
class WorkspaceLink;
class WorkspaceRelatedView;
class WorkspaceRecommendationsView;

/// The reading page of the shown document: location and options, reading
/// status, title and facts, the summary, then the document (the embedded
/// reader at its page's full height, or the media preview), in one
/// scrolling column; the footer with the guide link, the highlight action,
/// the reading position and the badge stays below it. Without a document it
/// shows the empty state. Ctrl+Shift+H, Ctrl+[ and Ctrl+] work anywhere in
/// the page, the web view included.
class WorkspaceReaderPage : public Gtk::Box {
public:
    /// Makes the page's web views; none leaves the Markdown unshown.
    using ReaderDependencies = std::function<preview::MarkdownWebView::Dependencies()>;

    WorkspaceReaderPage(std::shared_ptr<WorkspaceState> state, ReaderDependencies readerDependencies);
    ~WorkspaceReaderPage() override;

    void flush() { repaint_.flush(); }
    /// The height given to the embedded reader.
    double markdownHeight() const { return markdownHeight_; }
    bool expanded() const { return expanded_; }
    /// The reader now shown, when one is.
    WorkspaceNativeReader* reader() const;
    WorkspaceMediaPreview* mediaPreview() const { return media_; }
    Gtk::Button* highlightButton() const { return highlight_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    /// The references panel, once a library document has shown it.
    WorkspaceRelatedView* referencesPanel() const { return related_.get(); }
    /// The further-reading section of the open note, when it shows.
    WorkspaceRecommendationsView* recommendations() const { return recommendations_.get(); }

private:
    void repaint();
    void repaintHeader();
    void repaintContent();
    void repaintFooter();
    void repaintPanels();
    void appendReferences(const std::string& documentID);
    Gtk::Widget* annotationsSection(const DocumentAnnotationsView& notes);
    void repaintRecommendations();
    std::shared_ptr<WorkspaceNativeReader> ensureReader(bool withWorkspace);
    /// The reader is as tall as the column's viewport; it scrolls its page.
    void fitReaderToViewport();

    std::shared_ptr<WorkspaceState> state_;
    ReaderDependencies readerDependencies_;
    IdleRepaint repaint_{[this] { repaint(); }};
    bool expanded_ = true;
    bool annotationsExpanded_ = true;
    double markdownHeight_ = 430;
    Gtk::Box emptyState_{Gtk::Orientation::VERTICAL, 14};
    Gtk::Box page_{Gtk::Orientation::VERTICAL};
    Gtk::ScrolledWindow scroller_;
    Gtk::Box column_{Gtk::Orientation::VERTICAL};
    Gtk::Box header_{Gtk::Orientation::VERTICAL};
    Gtk::Box content_{Gtk::Orientation::VERTICAL};
    Gtk::Box loading_{Gtk::Orientation::HORIZONTAL, 10};
    Gtk::Label error_;
    Gtk::Box readerHolder_{Gtk::Orientation::VERTICAL};
    WorkspaceMediaPreview* media_ = nullptr;
    Gtk::Box panels_{Gtk::Orientation::VERTICAL};
    Gtk::Box recommendationsSlot_{Gtk::Orientation::VERTICAL};
    std::unique_ptr<WorkspaceRecommendationsView> recommendations_;
    Gtk::Box footer_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::Button* highlight_ = nullptr;
    std::shared_ptr<WorkspaceNativeReader> sampleReader_;
    std::shared_ptr<WorkspaceNativeReader> libraryReader_;
    std::unique_ptr<WorkspaceReaderScrolling> sampleScrolling_;
    std::unique_ptr<WorkspaceReaderScrolling> libraryScrolling_;
    bool showingLibraryReader_ = false;
    std::unique_ptr<WorkspaceRelatedView> related_;
    // The notes section in `panels_` and what it shows.
    Gtk::Widget* annotationsSection_ = nullptr;
    std::optional<DocumentAnnotationsView> shownAnnotations_;
    sigc::connection fitIdle_;
};

/// The card a link preview shows for a library file.
Gtk::Widget* makeWorkspaceLinkPreview(const std::shared_ptr<WorkspaceState>& state, const std::string& fileID,
                                      std::function<void()> open);

}  // namespace sorvane::workspace::ui
