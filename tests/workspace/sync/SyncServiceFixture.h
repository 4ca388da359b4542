#pragma once

#include "GitFixture.h"

#include "support/ProgramRun.h"
#include "workspace/sync/WorkspaceSyncService.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvane::workspace::test {

/// One event as a line of text, for comparing whole sequences:
/// "operationStarted", "start fetch", "finish snapshot (1 paths)",
/// "paused indexLocked", "completed", "failed <message>", "cancelled".
std::string describe(const SyncEvent& event);

/// A point where a run waits until the test lets it go on. The wait ignores
/// the run's cancellation, as a slow sink would.
class Gate {
public:
    asio::awaitable<void> pass();
    void open();
    bool reached() const { return reached_; }

private:
    std::shared_ptr<detail::RunCompletion> opened_ = std::make_shared<detail::RunCompletion>();
    bool reached_ = false;
};

/// Records every event; `onEvent` runs before the delivery returns, so the
/// run waits for it; `holdAt` parks the run at the first matching event.
class RecordingSink : public SyncEventSink {
public:
    asio::awaitable<void> receive(SyncEvent event) override;

    std::vector<std::string> lines() const;
    int count(const std::string& line) const;

    std::vector<SyncEvent> events;
    std::function<void(const SyncEvent&)> onEvent;
    std::string holdAt;
    Gate gate;
};

/// Git fixture plus a sync service for "work" over the bare remote, on the
/// manual main loop.
class SyncServiceFixture : public GitFixture {
protected:
    SyncServiceFixture();

    SyncServiceConfiguration configuration(const std::filesystem::path& root) const;
    /// A fresh service (replacing any earlier one) for `root`.
    void makeService(SyncServiceConfiguration configuration);
    void makeService() { makeService(configuration(work())); }

    SyncOutcome runSync() { return await(service_->sync()); }

    /// git in `dir` with the fixture identity and extra "NAME=value"
    /// variables, allowed to fail.
    sorvane::test::ProgramRun gitMayFail(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& extraEnvironment = {});
    void write(const std::filesystem::path& file, const std::string& contents);

    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    std::unique_ptr<WorkspaceSyncService> service_;
};

const SyncSummary& summaryOf(const SyncOutcome& outcome);
const SyncPause& pauseOf(const SyncOutcome& outcome);
const SyncError& errorOf(const SyncOutcome& outcome);

/// Whether process `pid` exists and has not ended (a zombie has).
bool alive(pid_t pid);

}  // namespace sorvane::workspace::test
