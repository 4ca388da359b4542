#pragma once

#include "platform/concurrency/MainLoop.h"
#include "preview/interaction/core/FindResult.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::panels {

using preview::interaction::FindResult;
using preview::interaction::SearchMode;

/// The Find commands' tags, as the Find menu items and the find-action
/// target carry them: next and previous step, every other tag (showing the
/// find interface, using the selection) only focuses the search field.
enum class FindActionTag : int {
    showFindInterface = 1,
    next = 2,
    previous = 3,
    useSelectionForFind = 7,
};

/// The window around the find flow: its search field and its find bar. The
/// window implements it with widgets; tests with a fake. Main thread.
class FindWindowPort {
public:
    virtual ~FindWindowPort() = default;

    /// The search field's text; nothing when the window has no search field.
    virtual std::optional<std::string> searchFieldText() = 0;
    /// Gives the search field the keyboard focus with all its text
    /// selected; nothing without a field.
    virtual void focusSearchField() = 0;
    /// Empties the search field without reporting it as typing, and takes
    /// the keyboard focus away from it when it has it.
    virtual void clearSearchField() = 0;

    /// Creates and places the find bar, hidden, when it does not exist yet;
    /// returns whether a bar exists afterwards (false when the window cannot
    /// hold one).
    virtual bool installFindBarIfNeeded() = 0;
    /// Whether a bar exists and shows.
    virtual bool isFindBarShown() = 0;
    /// Shows or hides an existing bar and lays out what it covers again.
    virtual void setFindBarShown(bool shown) = 0;
    virtual void updateFindBarCount(int total, int current) = 0;
};

/// One find request: query, direction, mode and the completion, which the
/// page may call more than once (a count of its own, the search run again
/// in another page). The routing stores the query for Find Next elsewhere.
using PerformFind = std::function<void(const std::string& query, bool backwards, SearchMode mode,
                                       std::function<void(const FindResult&)> completion)>;

/// Find in document without its widgets: debounces typing, turns the Find
/// commands into requests, and shows, updates and hides the find bar from
/// the results. It holds no match state: the page steps to the next match
/// when it gets the same query and mode again. Main thread; the pending
/// search and every completion do nothing once the controller is gone.
class FindController {
public:
    static constexpr auto kTypingDelay = std::chrono::milliseconds(100);

    struct Services {
        /// The main thread's loop, whose clock times the typing delay.
        concurrency::MainLoop& main;
        FindWindowPort& window;
        /// Empty: requests are dropped and the bar is never installed.
        PerformFind performFind;
        /// The last query any find request stored, for Find Next without a
        /// search field; empty when there is none.
        std::function<std::string()> storedQuery;
    };

    explicit FindController(Services services);
    ~FindController();
    FindController(const FindController&) = delete;
    FindController& operator=(const FindController&) = delete;

    /// The search field's text changed (typed or pasted): the empty text is
    /// searched at once, any other text 0.1 s after the last change.
    void searchFieldDidChange(const std::string& text);
    /// Return in the search field: the next match, the previous one with
    /// Shift. Always handled.
    void searchFieldDidActivate(bool shift);
    /// A Find command with its tag (nothing: a command without a tag).
    void performFindAction(std::optional<int> tag);

    /// Sends one request for `query`, replacing a pending debounced one.
    void runFind(const std::string& query, bool backwards);
    /// The search field's text again (the stored query without a field);
    /// with nothing to search, focuses the field instead.
    void findNextMatch(bool backwards);
    /// The completion of every request.
    void handleFindResult(const FindResult& result, const std::string& query);
    /// The bar's Done: empties the field and clears the search.
    void closeFind();
    /// The bar's mode buttons: a new mode searches again from the first
    /// match while the bar shows and the field holds text.
    void setSearchMode(SearchMode mode);

    SearchMode searchMode() const { return searchMode_; }
    bool hasPendingSearch() const { return pendingTimer_.has_value(); }

private:
    void cancelPendingSearch();

    Services services_;
    SearchMode searchMode_ = SearchMode::contains;
    std::optional<concurrency::Clock::TimerId> pendingTimer_;
    std::uint64_t pendingTicket_ = 0;
    std::shared_ptr<FindController*> self_;
};

}  // namespace sorvane::panels
