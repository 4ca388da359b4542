#pragma once

#include "editor/core/EditSessionWindowPort.h"

#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace sorvane::editor {

/// Builds the outline and the document metadata for the panels asked for.
/// Runs on the window's worker, so it must touch nothing but its arguments.
using LiveMetadataBuilder = std::function<LiveMetadata(
    const std::string& markdown, const std::optional<std::filesystem::path>& file, LivePanels wanted)>;

/// Where a window's live refresh computes: one job at a time, in order, off
/// the main thread. submit() may be called from the main thread only.
class LiveRefreshWorker {
public:
    virtual ~LiveRefreshWorker() = default;
    virtual void submit(std::function<void()> job) = 0;
};

/// The real worker: a strand on the shared worker pool, so one window's jobs
/// never overlap while windows compute side by side.
class StrandLiveRefreshWorker final : public LiveRefreshWorker {
public:
    StrandLiveRefreshWorker();
    void submit(std::function<void()> job) override;

private:
    asio::strand<asio::thread_pool::executor_type> strand_;
};

}  // namespace sorvane::editor
