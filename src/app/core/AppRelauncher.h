#pragma once

#include "app/core/RelaunchDocuments.h"
#include "platform/concurrency/MainLoop.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sorvane::app {

/// Restarts the application after it has quit. At exit it starts
///     /bin/sh -c 'cat >/dev/null; exec "$@"' relaunch <executable> <documents...>
/// whose standard input is a pipe only this process can write to: `cat` sees
/// the end of the file when the process is gone, and only then is the
/// application started again with the documents that were open. Arguments
/// travel as positional parameters, never as shell text, and each is an
/// absolute path or a URL, so none can be taken for an option. Main thread.
class AppRelauncher {
public:
    using DocumentsProvider = std::function<std::vector<RelaunchDocument>()>;

    /// `terminate` asks the application to quit (it runs later on `main`);
    /// `documents` lists the open documents in the document controller's
    /// order when the helper starts; `executable` is what the helper runs
    /// (currentExecutablePath() in the program).
    AppRelauncher(concurrency::MainLoop& main, std::filesystem::path executable, std::function<void()> terminate,
                  DocumentsProvider documents);
    /// Leaves the pipe open on purpose: the kernel closes it when the process
    /// exits, which is the helper's signal.
    ~AppRelauncher();
    AppRelauncher(const AppRelauncher&) = delete;
    AppRelauncher& operator=(const AppRelauncher&) = delete;

    /// Marks the relaunch and asks for termination on the next turn of the
    /// main loop, after the caller has returned.
    void requestRelaunch();
    /// Called first when a termination is requested: that termination ends in
    /// a relaunch exactly when one was requested since the last one.
    void armForTermination();
    /// Called when the application will terminate: starts the helper when
    /// armed. A failure is logged ("Relaunch helper failed to start: …") and
    /// the application quits normally.
    void relaunchIfArmed();

    /// The arguments of the open documents (see documentsToReopen()).
    std::vector<std::string> documentsToReopen() const;

    bool isRequested() const { return isRequested_; }
    bool relaunchesOnTermination() const { return relaunchesOnTermination_; }
    /// The started helper's process id.
    std::optional<pid_t> relaunchHelper() const { return relaunchHelper_; }

private:
    concurrency::MainLoop& main_;
    const std::filesystem::path executable_;
    const std::function<void()> terminate_;
    const DocumentsProvider documents_;
    bool isRequested_ = false;
    bool relaunchesOnTermination_ = false;
    std::optional<pid_t> relaunchHelper_;
    int relaunchPipe_ = -1;
};

/// The running program's executable, resolved when first asked (so that an
/// upgrade replacing the file later still relaunches the installed path).
const std::filesystem::path& currentExecutablePath();

}  // namespace sorvane::app
