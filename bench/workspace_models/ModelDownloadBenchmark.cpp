// A 1 GiB model file from the loopback server through the model download,
// against `curl -o` of the same URL in the same iteration.

#include "platform/concurrency/ManualMainLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "workspace/models/StreamingFileDownload.h"

#include <asio/co_spawn.hpp>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace sorvane;
using Seconds = std::chrono::duration<double>;

// Serves a generated file from a loopback server and fetches it twice per iteration, first through
// the model download and then with a curl child process. The served bytes are computed from their
// offset by repeating one small block, so the whole file is not built in memory for serving. Both
// fetches write into the same temporary folder and are timed by hand; their totals give the
// averages and the ratio.
constexpr std::uint64_t fileBytes = std::uint64_t{1} << 30;

// Built on first use and then shared, so the cost of generating the bytes isn't paid again for
// later requests.
const std::string& pattern() {
    static const std::string bytes = [] {
        std::string text(std::size_t{1} << 20, '\0');
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>((i * 2654435761u) >> 13);
        return text;
    }();
    return bytes;
}

// Writes `count` bytes as they stand at `offset` in the endless repetition of the block, so a
// range gives the same bytes however it is split. With offset 1048570 and count 10, the first pass
// copies 6 bytes up to the block's end and the second copies 4 from its start.
void fill(std::uint64_t offset, char* out, std::size_t count) {
    const auto& bytes = pattern();
    while (count > 0) {
        const std::size_t at = offset % bytes.size();
        const std::size_t piece = std::min(count, bytes.size() - at);
        std::memcpy(out, bytes.data() + at, piece);
        out += piece;
        offset += piece;
        count -= piece;
    }
}

double ours(concurrency::ManualMainLoop& main, const std::string& url, const std::filesystem::path& part) {
    // A file left by the previous iteration must not count as progress already made.
    std::filesystem::remove(part);
    workspace::ModelFileTransfer transfer;
    transfer.url = url;
    transfer.partPath = part;
    transfer.expectedTotalBytes = static_cast<std::int64_t>(fileBytes);
    transfer.modelTotalBytes = transfer.expectedTotalBytes;
    transfer.stop = std::make_shared<workspace::TransferStopSignal>();
    transfer.bridge = std::make_shared<workspace::TransferProgressBridge>();
    bool done = false;
    std::exception_ptr failure;
    const auto start = std::chrono::steady_clock::now();
    // The completion handler only stores the outcome, and the loop below runs until `done` is set.
    // The exception is rethrown after the clock is read, back in the caller's own stack.
    asio::co_spawn(main.executor(), workspace::StreamingFileDownload::run(std::move(transfer)), [&](std::exception_ptr error) {
        failure = error;
        done = true;
    });
    main.runUntil([&] { return done; }, std::chrono::minutes(10));
    const Seconds elapsed = std::chrono::steady_clock::now() - start;
    if (failure) std::rethrow_exception(failure);
    return elapsed.count();
}

double curl(const std::string& url, const std::filesystem::path& out) {
    std::filesystem::remove(out);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("curl", "curl", "-s", "-o", out.c_str(), url.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const Seconds elapsed = std::chrono::steady_clock::now() - start;
    // A curl that could not be started ends with 127 and is caught here too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
    return elapsed.count();
}

void BM_DownloadAgainstCurl(benchmark::State& state) {
    test::LoopbackHttpServer server;
    server.serveGenerated("/model.safetensors", {fileBytes, &fill});
    test::TempDir folder("sorvane-bench");
    concurrency::ManualMainLoop main;
    const std::string url = server.url("/model.safetensors");
    double oursTotal = 0, curlTotal = 0;
    for (auto _ : state) {
        oursTotal += ours(main, url, folder / "model.safetensors.part");
        curlTotal += curl(url, folder / "curl.out");
        // Guards against a download that ends early without an error, which would look fast.
        if (std::filesystem::file_size(folder / "model.safetensors.part") != fileBytes) state.SkipWithError("short download");
    }
    const double n = static_cast<double>(state.iterations());
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["ours_s"] = oursTotal / n;
    state.counters["curl_s"] = curlTotal / n;
    // Above 1 means the model download took longer than curl.
    state.counters["ratio"] = oursTotal / curlTotal;
    // Linux gives ru_maxrss in KiB, hence the single division by 1024. RUSAGE_SELF leaves out the
    // curl children, and the value is the peak of the whole process, not of one download.
    state.counters["peakRSS_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(fileBytes) * state.iterations());
}

BENCHMARK(BM_DownloadAgainstCurl)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
