#pragma once

#include "document/core/EditModeSwitcher.h"
#include "document/core/FindQueryStore.h"

#include <functional>
#include <memory>
#include <string>

namespace sorvane::document {

/// Sends a window's find requests to whichever of preview and editor it
/// shows, and keeps the last one as the window's active find so that it
/// follows every switch between the two: shown again from its first match
/// in the side that has just become visible. Each request also stores its
/// query in the process's find query store.
///
/// While the editor is preparing a request is only kept (and stored); it
/// runs when the editor is revealed. While the editor is shown or leaving,
/// requests go to the editor page; otherwise to the preview. An empty active
/// query is never run again. Main thread only; the switcher and the store
/// must outlive the router.
class FindRouter {
public:
    using Completion = std::function<void(const preview::interaction::FindResult&)>;

    FindRouter(EditModeSwitcher& switcher, FindQueryStore& store);
    ~FindRouter();
    FindRouter(const FindRouter&) = delete;
    FindRouter& operator=(const FindRouter&) = delete;

    /// A find request of the find bar; `completion` receives its result and,
    /// from the editor, the page's later reports of a changed count.
    void performFind(const std::string& query, bool backwards, preview::interaction::SearchMode mode,
                     Completion completion);
    /// Runs the active find again, forwards, in the side now shown: in the
    /// preview after clearing its earlier highlights.
    void reapplyActiveFind();

    const std::string& activeFindQuery() const { return activeFindQuery_; }
    preview::interaction::SearchMode activeFindMode() const { return activeFindMode_; }

private:
    void findInEditor(EditModeEditorPort& editor, const std::string& query, bool backwards,
                      preview::interaction::SearchMode mode, Completion completion);

    EditModeSwitcher& switcher_;
    FindQueryStore& store_;
    std::string activeFindQuery_;
    preview::interaction::SearchMode activeFindMode_ = preview::interaction::SearchMode::contains;
    Completion activeFindCompletion_;
    std::shared_ptr<FindRouter*> self_;
};

}  // namespace sorvane::document
