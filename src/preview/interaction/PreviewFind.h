#pragma once

#include "preview/interaction/core/FindResult.h"
#include "preview/webview/MarkdownWebView.h"

#include <functional>
#include <memory>
#include <string>

namespace sorvane::preview::interaction {

/// In-page find of one MarkdownWebView: highlights every match in the
/// article, makes one current and steps through them on repeated requests
/// with the same query and mode; the state lives in the page. Main thread;
/// the view must outlive this object.
class PreviewFind {
public:
    explicit PreviewFind(MarkdownWebView& view);
    ~PreviewFind();
    PreviewFind(const PreviewFind&) = delete;
    PreviewFind& operator=(const PreviewFind&) = delete;

    /// Searches `query` (the empty query clears the highlights); the
    /// completion, when given, receives the result once on the main thread
    /// (the empty result after a script error), unless this object is gone.
    void find(const std::string& query, SearchMode mode, bool backwards,
              std::function<void(const FindResult&)> completion = {});

    /// Plays the short flash over the current match, if there is one.
    void flashCurrentMatch();

private:
    MarkdownWebView& view_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace sorvane::preview::interaction
