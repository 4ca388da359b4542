/*
 * Picks the side for each search from the switcher's state at that moment. performFind records
 * query, mode and completion before it looks at that state, so a request made while the editor is
 * preparing is kept for reapplyActiveFind to replay. The direction is not recorded, which is why a
 * replay runs forwards. In the preview a replay has two steps, a clearing and then a search from
 * its callback.
 */
#include "document/core/FindRouter.h"

#include "editor/core/EditorDecoders.h"
#include "editor/core/EditorPageCalls.h"

namespace sorvane::document {

using preview::interaction::FindResult;
using preview::interaction::SearchMode;

FindRouter::FindRouter(EditModeSwitcher& switcher, FindQueryStore& store)
    : switcher_(switcher), store_(store), self_(std::make_shared<FindRouter*>(this)) {}

// The clearing callback reaches the router only through this slot, so a late one finds null or an
// expired pointer.
FindRouter::~FindRouter() { *self_ = nullptr; }

void FindRouter::performFind(const std::string& query, bool backwards, SearchMode mode, Completion completion) {
    activeFindQuery_ = query;
    activeFindMode_ = mode;
    activeFindCompletion_ = completion;
    store_.setQuery(query);
    if (switcher_.isEditorPreparing()) return;
    if ((switcher_.isEditorVisible() || switcher_.isEditorExiting()) && switcher_.editor()) {
        findInEditor(*switcher_.editor(), query, backwards, mode, std::move(completion));
        return;
    }
    if (auto* preview = switcher_.preview()) preview->performInPageSearch(query, backwards, mode, std::move(completion));
}

void FindRouter::findInEditor(EditModeEditorPort& editor, const std::string& query, bool backwards, SearchMode mode,
                              Completion completion) {
    // Copied here because the lambda below takes the completion over for the direct answer.
    editor.setFindCompletion(completion);
    editor.evaluateFind(editor::findCall(query, backwards, mode == SearchMode::beginsWith),
                        [completion = std::move(completion)](const nlohmann::json& answer) {
                            if (completion) completion(editor::decodeEditorFindResult(answer));
                        });
}

void FindRouter::reapplyActiveFind() {
    if (activeFindQuery_.empty()) return;
    if (switcher_.isEditorActive() && switcher_.editor()) {
        findInEditor(*switcher_.editor(), activeFindQuery_, false, activeFindMode_, activeFindCompletion_);
        return;
    }
    auto* preview = switcher_.preview();
    if (!preview) return;
    // Cleared first: the page then counts the active query as new and starts
    // again at its first match. The clearing leaves the stored query alone,
    // which stays right when the second search is dropped.
    preview->clearInPageSearch([weak = std::weak_ptr(self_)] {
                                     auto strong = weak.lock();
                                     auto* self = strong ? *strong : nullptr;
                                     // By the time the clearing reports back the router may be
                                     // gone or the editor active again; the search is then
                                     // dropped.
                                     if (!self || self->switcher_.isEditorActive()) return;
                                     auto* preview = self->switcher_.preview();
                                     if (!preview) return;
                                     // Reads the active fields now, not when the clearing began,
                                     // so a query entered in between is the one searched.
                                     preview->performInPageSearch(self->activeFindQuery_, false, self->activeFindMode_,
                                                                  self->activeFindCompletion_);
                                 });
}

}  // namespace sorvane::document
