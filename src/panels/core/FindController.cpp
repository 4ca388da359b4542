/*
 * Turns typing, Return and the Find commands into requests that all leave through runFind, and
 * drives the find bar from their completions. Typing waits on a clock timer, whose callback posts
 * a job to the main loop. Timer jobs and completions reach the controller through a weak handle,
 * and a ticket tells a current job from a replaced one.
 */
#include "panels/core/FindController.h"

#include <utility>

namespace sorvane::panels {

FindController::FindController(Services services)
    : services_(std::move(services)), self_(std::make_shared<FindController*>(this)) {}

FindController::~FindController() {
    *self_ = nullptr;
    cancelPendingSearch();
}

void FindController::cancelPendingSearch() {
    if (pendingTimer_) services_.main.clock().cancel(*pendingTimer_);
    pendingTimer_.reset();
    // A timer that fired already has its job queued; the ticket makes it stale.
    ++pendingTicket_;
}

void FindController::searchFieldDidChange(const std::string& text) {
    cancelPendingSearch();
    if (text.empty()) {
        runFind(text, false);
        return;
    }
    auto& main = services_.main;
    auto& clock = main.clock();
    // Read after the cancel above has raised it. If this job carries ticket 4 and Return is
    // pressed before it runs, the ticket becomes 5 and the job returns without searching.
    const auto ticket = pendingTicket_;
    std::weak_ptr<FindController*> weak = self_;
    pendingTimer_ = clock.schedule(clock.now() + kTypingDelay, [&main, weak, ticket, text] {
        main.post(concurrency::MainJob([weak, ticket, text] {
            auto strong = weak.lock();
            FindController* self = strong ? *strong : nullptr;
            if (!self || self->pendingTicket_ != ticket) return;
            self->pendingTimer_.reset();
            self->runFind(text, false);
        }));
    });
}

void FindController::searchFieldDidActivate(bool shift) { findNextMatch(shift); }

void FindController::performFindAction(std::optional<int> tag) {
    if (tag == static_cast<int>(FindActionTag::next)) {
        findNextMatch(false);
    } else if (tag == static_cast<int>(FindActionTag::previous)) {
        findNextMatch(true);
    } else {
        services_.window.focusSearchField();
    }
}

void FindController::runFind(const std::string& query, bool backwards) {
    // An explicit request replaces the waiting one, so the same text is not searched again when
    // the delay ends.
    cancelPendingSearch();
    if (!services_.performFind) return;
    std::weak_ptr<FindController*> weak = self_;
    services_.performFind(query, backwards, searchMode_, [weak, query](const FindResult& result) {
        auto strong = weak.lock();
        if (FindController* self = strong ? *strong : nullptr) self->handleFindResult(result, query);
    });
}

void FindController::findNextMatch(bool backwards) {
    auto fieldText = services_.window.searchFieldText();
    const std::string query =
        fieldText ? std::move(*fieldText) : (services_.storedQuery ? services_.storedQuery() : std::string());
    // The stored query stands in only for a missing field; an empty field leads to the focus call.
    if (!query.empty()) {
        runFind(query, backwards);
        return;
    }
    services_.window.focusSearchField();
}

void FindController::handleFindResult(const FindResult& result, const std::string& query) {
    auto& window = services_.window;
    // The query decides, not the total: a search with no matches still shows the bar, with its
    // count at zero.
    if (!query.empty()) {
        if (!window.installFindBarIfNeeded()) return;
        window.updateFindBarCount(result.total, result.index);
        if (!window.isFindBarShown()) window.setFindBarShown(true);
        return;
    }
    if (window.isFindBarShown()) window.setFindBarShown(false);
}

void FindController::closeFind() {
    services_.window.clearSearchField();
    // The empty query makes the completion hide the bar.
    runFind(std::string(), false);
}

void FindController::setSearchMode(SearchMode mode) {
    if (mode == searchMode_) return;
    // Kept even while the bar is hidden, so the next request uses the new mode.
    searchMode_ = mode;
    if (!services_.window.isFindBarShown()) return;
    auto text = services_.window.searchFieldText();
    if (text && !text->empty()) runFind(*text, false);
}

}  // namespace sorvane::panels
