#pragma once

#include "document/core/EditModePorts.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvane::document::test {

using preview::interaction::FindResult;
using preview::interaction::ScrollMetrics;
using preview::interaction::SearchMode;
using preview::interaction::SourceScrollAnchor;

/// The preview pane: records what it is asked and keeps the replies for the
/// test to deliver when it wants.
class FakePreview final : public EditModePreviewPort {
public:
    struct Search {
        std::string query;
        bool backwards = false;
        SearchMode mode = SearchMode::contains;
        std::function<void(const FindResult&)> completion;
    };

    double zoom = 1.0;
    // Offset, visible height and content height: 600 / (3000 - 600) = 0.25.
    ScrollMetrics metrics{600, 600, 3000};  // a quarter of the way down
    bool shown = true;
    std::vector<double> anchorQuestions;
    // Holds only the latest question's reply; a test that wants to deliver an older one late has
    // to copy it first.
    std::function<void(std::optional<SourceScrollAnchor>)> anchorReply;
    std::optional<SourceScrollAnchor> pendingAnchor;
    // Calling this directly leaves pendingAnchor as it is, so a test that then finds the anchor
    // gone knows that the switcher withdrew it.
    std::function<void()> restored;
    /// The exit's render step started a render (the usual case): the anchor
    /// waits for the test to call `restored`.
    bool rendering = true;
    std::vector<Search> searches;
    std::vector<std::function<void()>> clears;
    std::vector<std::string>* log = nullptr;

    double pageZoom() const override { return zoom; }
    ScrollMetrics scrollMetrics() const override { return metrics; }
    void sourceScrollAnchor(double documentY,
                            std::function<void(std::optional<SourceScrollAnchor>)> reply) override {
        anchorQuestions.push_back(documentY);
        anchorReply = std::move(reply);
    }
    void setPendingScrollAnchor(std::optional<SourceScrollAnchor> anchor, std::function<void()> done) override {
        pendingAnchor = anchor;
        restored = std::move(done);
    }
    void restorePendingScrollAnchorUnlessRendering() override {
        // While a render runs, the anchor stays for that render to restore; with nothing pending
        // there is nothing to report.
        if (!pendingAnchor || rendering) return;
        pendingAnchor.reset();
        // The slot is emptied before the call, so the completion runs once even if it comes back
        // here, and it may store a new one without that being wiped afterwards.
        if (auto done = std::exchange(restored, {})) done();
    }
    void setShown(bool value) override {
        shown = value;
        if (log) log->push_back(value ? "preview shown" : "preview hidden");
    }
    void performInPageSearch(const std::string& query, bool backwards, SearchMode mode,
                             std::function<void(const FindResult&)> completion) override {
        searches.push_back({query, backwards, mode, std::move(completion)});
    }
    void clearInPageSearch(std::function<void()> done) override { clears.push_back(std::move(done)); }
};

/// The editor: records its calls; ready reports, scroll completions and
/// anchor replies wait for the test.
class FakeEditor final : public EditModeEditorPort {
public:
    struct Scroll {
        double progress = 0;
        std::optional<std::pair<double, double>> anchor;
    };

    EditorPresentation presentation = EditorPresentation::hidden;
    // Stays true once set, so a test can tell that the editor never appeared, even briefly, and
    // not just that it is hidden at the end.
    bool wasEverShown = false;
    double zoom = 1.0;
    std::vector<std::string> loads;
    /// Loads go into the live page (else a new page is built each time).
    bool inPlace = false;
    // Like the other single callback slots here, it is overwritten by the next registration and
    // not cleared when a test calls it, so a test can also deliver it twice.
    std::function<void()> ready;
    std::vector<Scroll> scrolls;
    std::function<void()> scrolled;
    std::function<void(std::optional<SourceScrollAnchor>)> anchorReply;
    int anchorQuestions = 0;
    int focusCount = 0;
    std::vector<std::int64_t> sourceLines;
    std::function<void(const FindResult&)> findCompletion;
    std::vector<std::string> findScripts;
    std::function<void(const nlohmann::json&)> findReply;
    std::vector<std::string>* log = nullptr;

    void setPresentation(EditorPresentation value) override {
        presentation = value;
        if (value == EditorPresentation::shown) wasEverShown = true;
        // The preparing state is not logged, because the user sees no change in it; the log holds
        // visible changes only.
        if (log && value == EditorPresentation::shown) log->push_back("editor shown");
        if (log && value == EditorPresentation::hidden) log->push_back("editor hidden");
    }
    void setPageZoom(double value) override { zoom = value; }
    // Only the text is kept; the path is ignored, and no ready report follows until the test calls
    // the handler.
    void load(const std::string& markdown, const std::optional<std::filesystem::path>&) override {
        loads.push_back(markdown);
    }
    bool loadedInPlace() const override { return inPlace; }
    void setReadyHandler(std::function<void()> handler) override { ready = std::move(handler); }
    void setScrollPosition(double progress, std::optional<std::pair<double, double>> anchor,
                           std::function<void()> done) override {
        // Every request is kept but only the last completion, so the size of the list shows
        // whether the switcher positioned the page again.
        scrolls.push_back({progress, anchor});
        scrolled = std::move(done);
    }
    void scrollAnchor(std::function<void(std::optional<SourceScrollAnchor>)> reply) override {
        ++anchorQuestions;
        anchorReply = std::move(reply);
    }
    void focus() override { ++focusCount; }
    void scrollToSourceLine(std::int64_t line) override { sourceLines.push_back(line); }
    void setFindCompletion(std::function<void(const FindResult&)> completion) override {
        findCompletion = std::move(completion);
    }
    void evaluateFind(const std::string& script, std::function<void(const nlohmann::json&)> reply) override {
        // The scripts add up, while the reply belongs to the latest one.
        findScripts.push_back(script);
        findReply = std::move(reply);
    }
};

}  // namespace sorvane::document::test
