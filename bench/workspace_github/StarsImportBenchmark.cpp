// A first import of 1,000 starred repositories (ten pages of 100, each with a
// small README) from the loopback server into a fresh folder: the manifest is
// saved after every entry, so its rewrites dominate the bytes written.

#include "platform/concurrency/ManualMainLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "workspace/github/GitHubStarsImportService.h"
#include "workspace/github/StarsManifest.h"

#include <asio/co_spawn.hpp>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace sorvane;

// Has to stay a multiple of perPage, as the server below fills each page it serves: 1050 would
// list 1100 repositories.
constexpr int stars = 1000;
constexpr int perPage = 100;

// Bytes this process has passed to write(2) so far.
std::uint64_t writtenBytes() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // The file holds a name and a number per line, so each pair of reads takes one line; 0 comes
    // back if the file can't be read.
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return 0;
}

// Registers the paged listing and one readme route per repository. The listing handler keeps a
// reference to the server for building the next page's address, so the server has to stay in place
// while requests can come.
void serveStars(test::LoopbackHttpServer& server) {
    server.route("/users/octo/starred", [&server](const test::LoopbackHttpServer::Request& request) {
        int page = 1;
        // The 6 skips the length of ?page= and atoi stops at the next &, so ?page=3&per_page=100
        // gives 3. A first request without that text gets page 1.
        if (const auto at = request.target.find("?page="); at != std::string::npos) page = std::atoi(request.target.c_str() + at + 6);
        nlohmann::json items = nlohmann::json::array();
        // Page 3 gives repositories 200 to 299.
        for (int i = (page - 1) * perPage; i < page * perPage; ++i) {
            const std::string name = "repo" + std::to_string(i);
            items.push_back({{"starred_at", "2024-01-01T00:00:00Z"},
                             {"repo",
                              {{"id", 1000000 + i},
                               {"name", name},
                               {"full_name", "owner" + std::to_string(i % 37) + "/" + name},
                               {"html_url", "https://github.com/x/" + name},
                               {"description", "A repository for benchmarking, number " + std::to_string(i)},
                               {"language", "C++"},
                               {"updated_at", "2024-01-02T00:00:00Z"}}}});
        }
        test::LoopbackHttpServer::Response response;
        response.headers = {{"Content-Type", "application/json"}};
        // Page 10 reaches 1000 and carries no next link, which is how a client that follows links
        // learns that the listing has ended.
        if (page * perPage < stars) {
            response.headers.push_back({"Link", "<" + server.url("/users/octo/starred?page=" + std::to_string(page + 1) +
                                                                 "&per_page=100") + ">; rel=\"next\""});
        }
        response.body = items.dump();
        return response;
    });
    for (int i = 0; i < stars; ++i) {
        // The owner has to follow the same remainder as full_name in the listing: repository 40 is
        // owner3/repo40 in both.
        const std::string path = "/repos/owner" + std::to_string(i % 37) + "/repo" + std::to_string(i) + "/readme";
        // i is captured by value because the handler runs after this loop has moved on.
        server.route(path, [i](const auto&) {
            test::LoopbackHttpServer::Response response;
            response.headers = {{"ETag", "\"" + std::to_string(i) + "\""}};
            response.body = "# Repository " + std::to_string(i) + "\n\n" + std::string(2000, 'x') + "\n";
            return response;
        });
    }
}

void BM_FirstImportOf1000Stars(benchmark::State& state) {
    // Keeps the requests to the loopback server away from a proxy named in the environment.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    test::LoopbackHttpServer server;
    serveStars(server);
    concurrency::ManualMainLoop main;
    for (auto _ : state) {
        test::TempDir temp("sorvane-stars-bench");
        workspace::StarsImportConfiguration configuration{temp / "notes", temp / "manifests", temp / "locks"};
        workspace::GitHubStarsImportService service(configuration, std::make_shared<workspace::CurlStarsTransport>(),
                                                    std::make_shared<workspace::NoStarsTokenProvider>(),
                                                    workspace::StarsRequestPolicy{}, nullptr, server.origin());
        const auto bytesBefore = writtenBytes();
        const auto start = std::chrono::steady_clock::now();
        bool done = false;
        std::exception_ptr failure;
        workspace::StarsImportReport report;
        // The completion handler leaves the outcome in locals of this iteration and sets done
        // last, which ends the runUntil below.
        asio::co_spawn(main.executor(), service.run("octo"),
                       [&](std::exception_ptr error, workspace::StarsImportReport result) {
                           failure = error;
                           report = std::move(result);
                           done = true;
                       });
        main.runUntil([&] { return done; }, std::chrono::minutes(30));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A failed or partial import is reported as an error before its files are read, so it
        // yields no figures.
        if (failure || report.imported != stars) {
            state.SkipWithError("the import did not bring in every star");
            break;
        }
        std::uint64_t noteBytes = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temp / "notes")) noteBytes += entry.file_size();
        const auto manifestFile = workspace::StarsManifestStore(temp / "manifests", "octo", temp / "notes").fileURL();
        // Both byte counts are unsigned, so the subtraction further down is done only when written
        // is the larger; otherwise the counter is 0.
        const auto written = writtenBytes() - bytesBefore;
        // The manual time covers the import alone, not making the folder or adding up the file
        // sizes.
        state.SetIterationTime(seconds);
        state.counters["seconds"] = seconds;
        state.counters["finalManifestBytes"] = static_cast<double>(std::filesystem::file_size(manifestFile));
        state.counters["noteBytes"] = static_cast<double>(noteBytes);
        // Everything written but the notes and the requests: the manifest saves.
        state.counters["manifestBytesWritten"] = static_cast<double>(written > noteBytes ? written - noteBytes : 0);
    }
}
// One iteration is one whole import, so the counters describe that single run.
BENCHMARK(BM_FirstImportOf1000Stars)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
