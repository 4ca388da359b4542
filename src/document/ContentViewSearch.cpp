/*
 * Runs the pane's in-page search and brings the match into view. A query goes to the shared query
 * store and then to `find_`, whose answer comes back through a callback; the pane scrolls if
 * needed and may flash the match after a delay. `pendingFlashWork_` is the state the methods
 * share: each new search or clear cancels it first, so a late flash cannot land on another
 * search's match.
 */
#include "document/ContentViewController.h"

#include "document/core/FindQueryStore.h"
#include "document/core/InPageSearchReveal.h"
#include "platform/concurrency/WeakCallback.h"

namespace sorvane::document {

using preview::interaction::FindResult;

void ContentViewController::performInPageSearch(const std::string& query, bool backwards,
                                                preview::interaction::SearchMode mode,
                                                std::function<void(const FindResult&)> completion) {
    FindQueryStore::shared().setQuery(query);
    pendingFlashWork_.cancel();
    pendingFlashWork_ = {};
    find_->find(query, mode, backwards,
                [weak = std::weak_ptr(self_), completion = std::move(completion)](const FindResult& result) {
                    // The pane may be gone when the answer comes. The reveal is then skipped, but
                    // the caller's `completion` still runs, and otherwise it runs after the
                    // reveal.
                    auto strong = weak.lock();
                    if (auto* pane = strong ? *strong : nullptr) pane->revealFindResult(result);
                    if (completion) completion(result);
                });
}

void ContentViewController::clearInPageSearch(std::function<void()> done) {
    pendingFlashWork_.cancel();
    pendingFlashWork_ = {};
    find_->find("", preview::interaction::SearchMode::contains, false, [done = std::move(done)](const FindResult&) {
        if (done) done();
    });
}

void ContentViewController::revealFindResult(const FindResult& result) {
    const auto metrics = scrolling_->currentScrollMetrics();
    const auto reveal = inPageSearchReveal(result, metrics.offset, metrics.visibleHeight);
    if (reveal.scrollTo)
        scrolling_->scrollToDocumentY(*reveal.scrollTo, InPageSearchReveal::kTopInset, InPageSearchReveal::kScrollDuration);
    // Scrolling and flashing are decided separately: a match may need either, both or neither.
    if (!reveal.flashDelay) return;
    auto flash = [weak = std::weak_ptr(self_)] {
        auto strong = weak.lock();
        if (auto* pane = strong ? *strong : nullptr) pane->flashCurrentMatch();
    };
    auto& loop = *dependencies_.mainLoop;
    // A clock given in the dependencies takes the place of the loop's own for the delay.
    auto& clock = dependencies_.clock ? *dependencies_.clock : loop.clock();
    pendingFlashWork_ = concurrency::runAfter(loop.executor(), clock, *reveal.flashDelay, std::move(flash));
}

void ContentViewController::flashCurrentMatch() { find_->flashCurrentMatch(); }

}  // namespace sorvane::document
