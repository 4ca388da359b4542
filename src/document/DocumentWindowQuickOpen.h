#pragma once

#include "panels/core/PaletteModel.h"
#include "panels/navigator/ProjectWatchers.h"
#include "panels/ui/FileSearchPalette.h"

#include <gtkmm/button.h>
#include <gtkmm/overlay.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace sorvane::document {

class DocumentWindowController;

/// The quick-open palette of a document window: the "Search for Document"
/// button, the palette laid over the window's content (at most one per
/// window), and the opening of the file chosen in it, in this window's tab,
/// a new tab or a new window. Main thread; lives no longer than its window.
class DocumentWindowQuickOpen {
public:
    explicit DocumentWindowQuickOpen(DocumentWindowController& window);
    ~DocumentWindowQuickOpen();
    DocumentWindowQuickOpen(const DocumentWindowQuickOpen&) = delete;
    DocumentWindowQuickOpen& operator=(const DocumentWindowQuickOpen&) = delete;

    /// The overlay that holds the window's whole content; the palette lies
    /// on it, placed in its coordinates.
    Gtk::Overlay& contentOverlay() { return overlay_; }

    /// The command: beeps while one of the window's modal dialogs is open;
    /// brings a shown palette forward; otherwise shows a palette over the
    /// sidebar's folder (recent documents only without one).
    void searchForDocument();

    /// The palette's choice. A new tab or window opens through the document
    /// controller with the matching one-shot switch set until the open ends.
    /// In this tab: the file shown already (links resolved) changes nothing;
    /// unsaved editor text is asked about first; the file is read off the
    /// main thread and shown unless a later choice, another document or a
    /// dialog came in between; a read error is shown, the editor reopened
    /// when it was open.
    void openFileSearchResult(const std::filesystem::path& url, panels::OpenTarget target);

    /// A file picked elsewhere in the window (the sidebar, a link, the
    /// history) wins over a palette choice whose file is still being read.
    void dropPendingOpen() { searchOpenRequestID_.reset(); }

    /// The palette shown now, or null.
    panels::PaletteModel* paletteModel() const { return model_.get(); }
    panels::FileSearchPalette* palette() const { return palette_.get(); }

    /// Whether one of the window's modal dialogs (an alert, a question, a
    /// file chooser) is open.
    bool hasAttachedSheet() const;

private:
    void openInCurrentTab(const std::filesystem::path& url, std::optional<bool> bringsEditorBack);
    void loadForCurrentTab(const std::filesystem::path& url, std::uint64_t request, bool bringsEditorBack,
                           std::optional<std::filesystem::path> expectedCurrentFile);
    void retirePalette();
    void watchListedFolders();
    std::vector<std::filesystem::path> recentDocuments() const;

    DocumentWindowController& window_;
    Gtk::Overlay overlay_;
    std::unique_ptr<panels::PaletteModel> model_;
    std::unique_ptr<panels::FileSearchPalette> palette_;
    // The folders of the listed files while a palette is shown, so that its
    // list follows files renamed, moved or deleted meanwhile.
    std::unique_ptr<panels::ProjectWatchers> watchers_;
    std::optional<std::uint64_t> watchedRevision_;
    // Counts palettes, so that a late release never takes a newer one.
    std::uint64_t paletteGeneration_ = 0;
    sigc::connection recentsCleared_;
    std::optional<std::uint64_t> searchOpenRequestID_;
    std::uint64_t lastRequest_ = 0;
    std::shared_ptr<DocumentWindowQuickOpen*> self_;
};

}  // namespace sorvane::document
