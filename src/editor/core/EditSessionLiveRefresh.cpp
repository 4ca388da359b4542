/*
 * Keeps the window's live outline and metadata panels in step with the editor's text. A request
 * waits on a timer, fetches the text from the page on the main loop, builds the metadata on the
 * worker and returns to the main loop to show it. State can change between these steps, so session
 * token, revision and file travel along and a result that no longer matches is dropped.
 */
#include "editor/core/EditSession.h"

#include <chrono>
#include <utility>

namespace sorvane::editor {
namespace {

// Changes within this time join one refresh.
constexpr auto kLiveRefreshDelay = std::chrono::milliseconds(100);

}  // namespace

// Stops a refresh at whatever stage it has reached: the timer is cancelled, a build not yet begun
// sees its flag, and advancing the session makes anything later fail its checks.
void EditSession::cancelPendingInspectorRefresh() {
    if (pendingRefresh_) services_.main.clock().cancel(*pendingRefresh_);
    pendingRefresh_.reset();
    pendingRefreshTick_ = 0;
    if (pendingComputationCancelled_) pendingComputationCancelled_->store(true);
    pendingComputationCancelled_.reset();
    refreshSession_.advance();
}

// The first request sets the time and later ones do not push it back: requests at 0, 40 and 90 ms
// share the refresh due at 100 ms.
void EditSession::scheduleLiveMetadataRefresh(EditSessionEditorPort& editor) {
    // A refresh already due reads the newest text when it runs.
    if (pendingRefresh_) return;
    auto& window = services_.window;
    if (!window.hasSplitView()) return;
    const auto panels = window.livePanels();
    if (!panels.outline && !panels.metadata) return;
    const auto session = refreshSession_.current();
    const auto tick = refreshTicks_.advance();
    EditSessionEditorPort* editorPointer = &editor;
    auto run = guarded([this, tick, session, editorPointer] { runLiveMetadataRefresh(tick, session, editorPointer); });
    auto& main = services_.main;
    auto& clock = main.clock();
    pendingRefreshTick_ = tick;
    pendingRefresh_ = clock.schedule(clock.now() + kLiveRefreshDelay,
                                     [&main, run]() mutable { main.post(concurrency::MainJob(std::move(run))); });
}

void EditSession::runLiveMetadataRefresh(concurrency::Generation::Token tick, concurrency::Generation::Token session,
                                         EditSessionEditorPort* editor) {
    // Only the tick still pending frees the slot; a late one of a cancelled
    // session must not free a newer tick's.
    if (tick != pendingRefreshTick_) return;
    // The slot is freed before the checks below, since a refresh dropped by them would otherwise
    // block later scheduling.
    pendingRefresh_.reset();
    pendingRefreshTick_ = 0;
    auto& window = services_.window;
    if (!refreshSession_.isCurrent(session)) return;
    if (!window.isEditing() || window.activeEditor() != editor) return;
    // Taken before asking the page, which answers later. If the text was at revision 7 when asked
    // and is at 8 when the reply comes, the reply is dropped.
    const std::int64_t revision = revision_;
    const auto file = currentFileURL_;
    editor->getMarkdown(guarded([this, session, revision, file, editor](std::optional<std::string> markdown) {
        auto& window = services_.window;
        if (!markdown || !refreshSession_.isCurrent(session) || revision_ != revision || currentFileURL_ != file) return;
        if (!window.isEditing() || window.activeEditor() != editor) return;
        computeLiveMetadata(*markdown, file, revision, session);
    }));
}

void EditSession::computeLiveMetadata(const std::string& markdown, std::optional<std::filesystem::path> file,
                                      std::int64_t revision, concurrency::Generation::Token session) {
    // Asked again because the panels may have been closed since the refresh was scheduled.
    const auto panels = services_.window.livePanels();
    if (!panels.outline && !panels.metadata) return;
    // A newer computation replaces the older one. The flag is read once, before building, so a
    // build already under way runs to its end and applyLiveMetadata judges its result.
    if (pendingComputationCancelled_) pendingComputationCancelled_->store(true);
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    pendingComputationCancelled_ = cancelled;
    // The job runs on the worker and touches only what it captured; the
    // result goes back through the main loop, where staleness is judged.
    auto apply = guarded([this, session, revision, file](LiveMetadata metadata) {
        applyLiveMetadata(session, revision, file, std::move(metadata));
    });
    services_.worker.submit([cancelled, build = services_.buildLiveMetadata, markdown, file,
                             panels, apply, &main = services_.main]() mutable {
        if (cancelled->load()) return;
        auto metadata = std::make_shared<LiveMetadata>(build ? build(markdown, file, panels) : LiveMetadata{});
        main.post(concurrency::MainJob([apply, metadata]() mutable { apply(std::move(*metadata)); }));
    });
}

void EditSession::applyLiveMetadata(concurrency::Generation::Token session, std::int64_t revision,
                                    const std::optional<std::filesystem::path>& file, LiveMetadata metadata) {
    auto& window = services_.window;
    if (!refreshSession_.isCurrent(session) || revision_ != revision || currentFileURL_ != file) return;
    if (!window.isEditing() || !window.activeEditor()) return;
    window.refreshLiveMetadata(metadata, file);
}

}  // namespace sorvane::editor
