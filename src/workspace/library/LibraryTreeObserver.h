#pragma once

#include "platform/concurrency/MainLoop.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace sorvane::workspace {

/// Tells its owner, on the main loop, that something below the library folder
/// changed, carrying no detail: the owner rescans and diffs. Built on inotify
/// with one watch per folder the scanner enters (no hidden, skipped or
/// linked folders, none deeper than the scan goes), plus watches that notice
/// the root (a link as root too) or any folder above it being moved or
/// deleted. New folders are watched as they appear, and so is a folder that
/// later takes the root's name in its place, or that a link as root is
/// pointed at. Events are gathered for `latency` seconds after
/// the first one, timed on the main loop's clock, and delivered as one call.
///
/// Created, stopped and destroyed on the main thread; a reader thread of its
/// own does the waiting. No call comes after stop().
class LibraryTreeObserver {
public:
    using ChangeHandler = std::function<void()>;
    /// A watch that could not be added (the per-user inotify limit, say):
    /// automatic refresh misses changes there. One call per folder walk, on
    /// the main loop, with a user-facing message.
    using ProblemHandler = std::function<void(const std::string& message)>;

    /// Walks the tree and adds the watches before it returns, so every
    /// change after construction is seen. When not even the root can be
    /// watched the observer never calls onChange and reports the problem.
    LibraryTreeObserver(concurrency::MainLoop& main, std::filesystem::path root, double latency,
                        ChangeHandler onChange, ProblemHandler onProblem = {}, int maxDepth = 12);
    /// Same as stop().
    ~LibraryTreeObserver();

    LibraryTreeObserver(const LibraryTreeObserver&) = delete;
    LibraryTreeObserver& operator=(const LibraryTreeObserver&) = delete;

    /// Ends watching and joins the reader thread; safe to call twice.
    void stop();

    /// True while watching (at least the root is watched and stop() was not called).
    bool isRunning() const;
    /// Folders currently watched below and including the root.
    std::size_t watchedFolderCount() const;

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
};

}  // namespace sorvane::workspace
