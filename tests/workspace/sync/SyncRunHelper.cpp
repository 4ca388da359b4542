// Runs one sync of a library folder in a process of its own, so that a test
// can kill the whole process in the middle of a run. Prints each event's
// kind, then the outcome's, one per line. Given a phase and a file, it makes
// the file as that phase starts, before the phase goes on (a test's hold
// point, which a test watching the output could arm too late).
//
//     sync_run_helper <folder> <remote> <git program> <askpass folder> [<phase> <file>]

#include "platform/concurrency/ManualMainLoop.h"
#include "workspace/sync/WorkspaceSyncService.h"

#include <asio/co_spawn.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

using namespace sorvane;
using namespace sorvane::workspace;

namespace {

class PrintingSink : public SyncEventSink {
public:
    PrintingSink(std::string phase, std::filesystem::path file) : phase_(std::move(phase)), file_(std::move(file)) {}

    asio::awaitable<void> receive(SyncEvent event) override {
        if (auto* started = std::get_if<sync_event::PhaseStarted>(&event)) {
            const std::string phase(rawValue(started->phase));
            if (!file_.empty() && phase == phase_) std::ofstream{file_};
            std::printf("start %s\n", phase.c_str());
        } else {
            std::printf("event %zu\n", event.index());
        }
        std::fflush(stdout);
        co_return;
    }

private:
    std::string phase_;
    std::filesystem::path file_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 7) return 2;
    concurrency::ManualMainLoop main;
    SyncServiceConfiguration configuration;
    configuration.workingDirectory = argv[1];
    configuration.remoteURL = argv[2];
    configuration.isEnabled = true;
    configuration.identity = GitIdentity{"Sync Bot", "sync@example.com"};
    configuration.operationTimeout = 600;
    SyncRepository tools;
    tools.process.executable = argv[3];
    tools.process.clock = &main.clock();
    tools.askpassBase = std::filesystem::path(argv[4]);
    auto sink = argc == 7 ? std::make_shared<PrintingSink>(argv[5], argv[6])
                          : std::make_shared<PrintingSink>(std::string(), std::filesystem::path());
    WorkspaceSyncService service(configuration, sink, tools,
                                 asio::any_io_executor(main.executor()));
    bool done = false;
    asio::co_spawn(main.executor(), service.sync(), [&done](std::exception_ptr, SyncOutcome outcome) {
        std::printf("outcome %zu\n", outcome.index());
        std::fflush(stdout);
        done = true;
    });
    return main.runUntil([&done] { return done; }, std::chrono::minutes(10)) ? 0 : 1;
}
