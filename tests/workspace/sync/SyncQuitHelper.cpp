// Starts one sync of a library folder on the shared worker pool, as the
// application does, and quits the way the application quits (the pool
// stopped, then main returning) once `<mark>` exists, while the run is still
// in a git call. The stored credential is fixed, so an https origin makes
// that call an authenticated one.
//
//     sync_quit_helper <folder> <git program> <askpass folder> <mark>

#include "platform/concurrency/ThreadPool.h"
#include "workspace/sync/WorkspaceSyncService.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace sorvane;
using namespace sorvane::workspace;

namespace {

class StoredToken : public SyncCredentialProviding {
public:
    asio::awaitable<std::optional<SyncCredential>> credentials(std::string) override {
        co_return SyncCredential{"x-access-token", "tok-quit-5c1e"};
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    SyncServiceConfiguration configuration;
    configuration.workingDirectory = argv[1];
    configuration.isEnabled = true;
    configuration.identity = GitIdentity{"Sync Bot", "sync@example.com"};
    configuration.credentialProvider = std::make_shared<StoredToken>();
    configuration.operationTimeout = 600;
    SyncRepository tools;
    tools.process.executable = argv[2];
    tools.askpassBase = std::filesystem::path(argv[3]);
    WorkspaceSyncService service(configuration, nullptr, tools);
    asio::co_spawn(concurrency::workerExecutor(), service.sync(), asio::detached);
    const std::filesystem::path mark = argv[4];
    for (int i = 0; i < 24000 && !std::filesystem::exists(mark); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    concurrency::shutdownSharedThreadPool();
    return std::filesystem::exists(mark) ? 0 : 1;
}
