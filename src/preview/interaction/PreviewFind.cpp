/*
 * Runs the find scripts in the preview page and passes the decoded answer to the caller's
 * completion.
 */
#include "preview/interaction/PreviewFind.h"

#include "preview/interaction/detail/ScriptEvaluation.h"
#include "preview/scripts/PreviewScripts.h"

namespace sorvane::preview::interaction {

PreviewFind::PreviewFind(MarkdownWebView& view) : view_(view) {}

PreviewFind::~PreviewFind() { alive_.reset(); }

void PreviewFind::find(const std::string& query, SearchMode mode, bool backwards,
                       std::function<void(const FindResult&)> completion) {
    const std::string script = PreviewScripts::findScript(query, mode == SearchMode::beginsWith, backwards);
    // The script answers later, perhaps after this object is destroyed. The callback therefore
    // holds a weak token and tests it before it touches `view_` through `this`.
    std::weak_ptr<bool> alive = alive_;
    detail::evaluateScript(view_.webView(), script,
                           [this, alive, completion = std::move(completion)](const nlohmann::json& answer) {
                               if (!completion || !alive.lock()) return;
                               // The zoom is read when the answer arrives, not when the search was
                               // started.
                               completion(deliverFindResult(answer, view_.pageZoom()));
                           });
}

void PreviewFind::flashCurrentMatch() {
    detail::evaluateScript(view_.webView(), PreviewScripts::flashCurrentMatchScript());
}

}  // namespace sorvane::preview::interaction
