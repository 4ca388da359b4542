#pragma once

#include "platform/concurrency/MainLoop.h"
#include "platform/concurrency/TaskHandle.h"
#include "workspace/library/ReadingAnnotation.h"
#include "workspace/library/ReadingPosition.h"
#include "workspace/reader/ReaderScrollSurface.h"
#include "workspace/reader/ReadingPage.h"
#include "workspace/state/WorkspaceState.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// Connects one reader to the reading memory: restores the remembered
/// position after each render and keeps restoring it while late content
/// grows the page, until the user interacts; saves the position 250 ms after
/// scrolling stops, when the reader leaves the document and when the
/// application ends; highlights the document's annotations through the
/// reading script, turns the selection into a draft and reveals an
/// annotation. Registers the state's three reader closures while it is the
/// state's reader.
///
/// Main thread. Made by create() and held by its reader; its timers and the
/// closures it registers hold it weakly, and page answers that come after
/// another document or another render are dropped.
class WorkspaceReadingBridge : public std::enable_shared_from_this<WorkspaceReadingBridge> {
public:
    static constexpr auto kSaveDelay = std::chrono::milliseconds(250);
    static constexpr auto kSettleDelay = std::chrono::milliseconds(80);
    /// How far below the top of the view a revealed passage comes to lie.
    static constexpr double kRevealInset = 80;

    static std::shared_ptr<WorkspaceReadingBridge> create(concurrency::MainLoop& main);

    /// The reader's scrolling and page; both must outlive the bridge or its
    /// detach().
    void attach(ReaderScrollSurface& surface, ReadingPage& page);
    /// At every update of the reader: adopts the state, document and
    /// library; a change of any of them starts the document over.
    void bind(const std::shared_ptr<WorkspaceState>& state, const std::string& documentID);
    /// The page was just handed new content in place; its contentDidRender
    /// follows. The position that render will restore is placed by the page
    /// itself before it first draws the content, and counts as restored
    /// once the page answers after that render (each settle restores again).
    /// A document's first render with nothing to restore is placed at its
    /// top.
    void contentUpdateSent();
    /// The page's content was replaced by a new render.
    void contentDidRender(std::function<void()> afterLayout = {});
    /// The page's height changed; settles 80 ms after the last change.
    void scheduleLayoutSettle();
    /// The page scrolled; saves 250 ms after the last report.
    void scrollDidChange();
    /// The user scrolled, pressed a key in the reader's window or clicked
    /// in the reader: the remembered position is no longer restored.
    void cancelRestoration();
    /// Records the position now, when the bridge serves the shown document.
    void savePosition();
    /// Saves and lets go of the state's reader closures when they are its own.
    void detach();

    /// Answered by the page for the shown document: the state's, this
    /// library's, on the reader route.
    bool isCurrent() const;
    const std::string& sessionID() const { return sessionID_; }

private:
    explicit WorkspaceReadingBridge(concurrency::MainLoop& main);

    void applyAnnotations(bool force);
    void settleLayout();
    // The position this render restores; the state's pending one unless a
    // followed heading or an annotation to reveal takes its place.
    std::optional<ReadingPosition> positionToRestore(const WorkspaceState& state) const;
    void requestSelection();
    void revealAnnotation(const ReadingAnnotation& annotation);
    void scrollTo(double offset);

    concurrency::MainLoop& main_;
    std::weak_ptr<WorkspaceState> state_;
    ReaderScrollSurface* surface_ = nullptr;
    ReadingPage* page_ = nullptr;
    std::string documentID_;
    std::string root_;
    std::string sessionID_;
    concurrency::TaskHandle saveTask_;
    concurrency::TaskHandle layoutTask_;
    bool rendered_ = false;
    std::int64_t contentEpoch_ = 0;
    bool restoring_ = false;
    std::vector<ReadingAnnotation> lastAnnotations_;
    std::optional<ReadingPosition> restorationPosition_;
    // The position this render restores while the page has neither been
    // scrolled to it nor moved since: a restoration cancelled before it
    // showed still leaves this place remembered.
    std::optional<ReadingPosition> unshownPosition_;
    std::function<void()> afterLayout_;
};

}  // namespace sorvane::workspace
