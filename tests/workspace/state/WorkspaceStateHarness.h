#pragma once

#include "platform/concurrency/ManualMainLoop.h"
#include "platform/defaults/UserDefaults.h"
#include "support/TempDir.h"
#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/library/LibrarySnapshot.h"
#include "workspace/state/WorkspaceState.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace::test {

/// Remembers every text put on the clipboard.
class RecordingPasteboard final : public Pasteboard {
public:
    void setPlainText(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

/// Answers folder choices when the test says so.
class ScriptedFolderPicker final : public FolderPicker {
public:
    void chooseFolder(std::string acceptLabel, std::string message, Completion done) override
    {
        requests.push_back({std::move(acceptLabel), std::move(message)});
        pending = std::move(done);
    }
    struct Request {
        std::string acceptLabel;
        std::string message;
    };
    std::vector<Request> requests;
    Completion pending;
};

/// A gate a worker waits at until the test opens it.
class Gate {
public:
    void close();
    void open();
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
};

/// A workspace state on a hand-pumped main loop, with in-memory settings and
/// credentials, private XDG and home folders, recording ports, and the real
/// library model whose scans are scripted: a scan answers the next queued
/// snapshot, or scans the folder for real when none is queued, so the state
/// receives real snapshots with real difference events.
///
/// Construct the harness before changing the dependencies it passes on
/// (`dependencies`), then call start().
class WorkspaceStateHarness {
public:
    WorkspaceStateHarness();
    ~WorkspaceStateHarness();

    /// Makes the state with `dependencies`.
    void start();

    /// Runs main-loop work, and waits for worker results it posts, until
    /// `done` holds; false after a generous real-time limit.
    bool pumpUntil(const std::function<bool()>& done);
    /// Runs the main loop until nothing is ready.
    void pumpUntilIdle() { main.runUntilIdle(); }

    /// Opens `root` as the library, waits for its first snapshot and makes it
    /// the current library out of sample mode (as presenting it does), so
    /// selections open files.
    void openLibrary(const std::filesystem::path& root);
    /// The next scan answers `snapshot`; the library rescans now and the
    /// harness waits until the state holds the result.
    void deliver(LibrarySnapshot snapshot);

    /// The current snapshot's file with this id.
    const LibraryFile& file(const std::string& id) const;

    concurrency::ManualMainLoop main;
    sorvane::test::TempDir home{"workspace-state-home"};
    std::shared_ptr<platform::UserDefaults> defaults = platform::makeInMemoryDefaults();
    std::shared_ptr<InMemoryCredentialStore> keychain = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<RecordingPasteboard> pasteboard = std::make_shared<RecordingPasteboard>();
    std::shared_ptr<ScriptedFolderPicker> folderPicker = std::make_shared<ScriptedFolderPicker>();
    WorkspaceStateDependencies dependencies = WorkspaceStateDependencies::standard();
    // Settings panes and sync sheets: what cloning runs, and the model catalog.
    WorkspaceState::CloneExecutor cloneExecutor;
    std::vector<LocalModelDescriptor> modelDescriptors;
    /// Who `gh` would say is logged in; none: no service.
    std::shared_ptr<ProjectStarServing> projectStarService;
    /// The persistent side of the credentials; none: `keychain`.
    std::shared_ptr<CredentialStore> persistentCredentials;
    std::shared_ptr<WorkspaceState> state;

private:
    std::mutex scriptMutex_;
    std::deque<LibrarySnapshot> scripted_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnvironment_;
    /// Index opens whose answer has not reached the main loop yet; they
    /// outlive a state that is dropped while one runs on a worker.
    std::shared_ptr<int> indexOpensInFlight_ = std::make_shared<int>(0);
};

/// A snapshot of files at the given relative paths under `root`, built as
/// the scanner builds it (folders above files, tree order), with the given
/// modification times (seconds since the Unix epoch; 0 for all when empty).
LibrarySnapshot snapshotOf(const std::filesystem::path& root, const std::vector<std::string>& ids,
                           const std::vector<long long>& modifiedSeconds = {});

}  // namespace sorvane::workspace::test
