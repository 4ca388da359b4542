#pragma once

#include "document/ContentViewController.h"
#include "document/core/EditModePorts.h"
#include "editor/EditorViewController.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace sorvane::document {

// ---- The two panes of a document window as edit-mode switching sees them --------
//
// Neither pane is ever unmapped to hide it: WebKit stops painting and
// running animation frames in an unmapped view, and the page scripts the
// switch waits for would stall. Hidden is transparent and never targeted.

/// The preview pane. After its next render it scrolls to a pending source
/// anchor and reports back. Main thread; the pane must outlive it.
class PreviewPaneEditModePort final : public EditModePreviewPort {
public:
    explicit PreviewPaneEditModePort(ContentViewController& pane);
    ~PreviewPaneEditModePort() override;
    PreviewPaneEditModePort(const PreviewPaneEditModePort&) = delete;
    PreviewPaneEditModePort& operator=(const PreviewPaneEditModePort&) = delete;

    double pageZoom() const override;
    preview::interaction::ScrollMetrics scrollMetrics() const override;
    void sourceScrollAnchor(double documentY,
                            std::function<void(std::optional<preview::interaction::SourceScrollAnchor>)> reply) override;
    void setPendingScrollAnchor(std::optional<preview::interaction::SourceScrollAnchor> anchor,
                                std::function<void()> restored) override;
    void restorePendingScrollAnchorUnlessRendering() override;
    void setShown(bool shown) override;
    void performInPageSearch(const std::string& query, bool backwards, preview::interaction::SearchMode mode,
                             std::function<void(const preview::interaction::FindResult&)> completion) override;
    void clearInPageSearch(std::function<void()> done) override;

private:
    void restorePendingAnchor();

    ContentViewController& pane_;
    std::optional<preview::interaction::SourceScrollAnchor> pendingPreviewScrollAnchor_;
    std::function<void()> pendingAnchorRestored_;
    std::uint64_t renderGenerationAtPending_ = 0;
};

/// The source editor. Main thread; the editor must outlive it.
class EditorEditModePort final : public EditModeEditorPort {
public:
    explicit EditorEditModePort(editor::EditorViewController& editor);

    editor::EditorViewController& controller() { return editor_; }

    void setPresentation(EditorPresentation presentation) override;
    void setPageZoom(double zoom) override;
    void load(const std::string& markdown, const std::optional<std::filesystem::path>& folder) override;
    bool loadedInPlace() const override;
    void setReadyHandler(std::function<void()> ready) override;
    void setScrollPosition(double progress, std::optional<std::pair<double, double>> anchor,
                           std::function<void()> done) override;
    void scrollAnchor(std::function<void(std::optional<preview::interaction::SourceScrollAnchor>)> reply) override;
    void focus() override;
    void scrollToSourceLine(std::int64_t line) override;
    void setFindCompletion(std::function<void(const preview::interaction::FindResult&)> completion) override;
    void evaluateFind(const std::string& script, std::function<void(const nlohmann::json&)> reply) override;

private:
    editor::EditorViewController& editor_;
};

}  // namespace sorvane::document
