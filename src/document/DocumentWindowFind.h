#pragma once

#include "document/EditAccessoryContainerView.h"
#include "panels/core/FindController.h"
#include "panels/gtk/DocumentSearchField.h"
#include "panels/gtk/FindBar.h"
#include "preview/interaction/PreviewFind.h"

#include <memory>

namespace sorvane::document {

class DocumentWindowController;

/// Find in a document window: the header bar's search field, the Find
/// commands (win.find-action with the command's tag: Ctrl+F shows the
/// field, Ctrl+G and Shift+Ctrl+G step, Ctrl+E uses the selection, which
/// here only focuses the field), and the find bar laid over the content
/// once a search has a result. The flow is the FindController's; this class
/// is its window. Main thread; lives no longer than its window.
class DocumentWindowFind final : public panels::FindWindowPort {
public:
    explicit DocumentWindowFind(DocumentWindowController& window);
    ~DocumentWindowFind() override;

    panels::DocumentSearchField& searchField() { return searchField_; }
    panels::FindController& controller() { return *controller_; }
    /// The bar, once the first result of a search made it.
    panels::FindBar* findBar() const { return findBar_; }
    EditAccessoryContainerView* findBarOverlay() const { return findBarOverlay_.get(); }

    // ---- FindWindowPort ---------------------------------------------------

    std::optional<std::string> searchFieldText() override;
    void focusSearchField() override;
    void clearSearchField() override;
    bool installFindBarIfNeeded() override;
    bool isFindBarShown() override;
    void setFindBarShown(bool shown) override;
    void updateFindBarCount(int total, int current) override;

private:
    /// Where a request runs: the window's find routing, to the preview or the
    /// editor, whichever shows, with the shared find query.
    void performFind(const std::string& query, bool backwards, panels::SearchMode mode,
                     std::function<void(const panels::FindResult&)> completion);

    DocumentWindowController& window_;
    panels::DocumentSearchField searchField_;
    // Ours, not the overlay's: it leaves the overlay before the window
    // takes the content apart.
    std::unique_ptr<EditAccessoryContainerView> findBarOverlay_;
    panels::FindBar* findBar_ = nullptr;
    std::unique_ptr<panels::FindController> controller_;
};

}  // namespace sorvane::document
