// Frames sampled from a clip stored with a single keyframe (as screen
// recorders often store it): one reader asked for each time in turn, against
// a fresh reader for each time, which has to decode from the keyframe.
#include "support/TempDir.h"
#include "workspace/models/media/SampleTimes.h"
#include "workspace/models/media/VideoFrameReader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

using namespace sorvane;
using Seconds = std::chrono::duration<double>;

// Makes a test clip with ffmpeg, works out the sample times for its length, and then fetches the
// same frames in two ways per iteration, adding up the time of each. Both ways use the same times,
// tolerance and size limit, so the difference comes from keeping or reopening the reader. Clip
// creation stays outside the timed loop.
constexpr double interval = 1.5;
constexpr double tolerance = 0.3;

void makeClip(const std::filesystem::path& out, int seconds) {
    // At 25 frames a second the 120 s clip has 3000 frames, far below the keyframe interval of
    // 100000, so that limit doesn't force a second keyframe.
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=duration=" + std::to_string(seconds) +
                                ":size=640x360:rate=25 -pix_fmt yuv420p -g 100000 '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg could not make the clip");
}

void BM_SampleOneKeyframeClip(benchmark::State& state) {
    test::TempDir folder("sorvane-bench");
    const auto clip = folder / "recording.mp4";
    const int seconds = static_cast<int>(state.range(0));
    makeClip(clip, seconds);
    const auto times = workspace::sampleTimes(seconds, interval);
    double readerTotal = 0, freshTotal = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // Opening is part of the measured time, once here and once per frame in the second loop.
        auto reader = workspace::VideoFrameReader::open(clip);
        for (const double t : times) benchmark::DoNotOptimize(reader->frameAt(t, tolerance, 1024));
        readerTotal += Seconds(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (const double t : times) {
            // The reader is a temporary that lasts until the end of this statement, so no decoding
            // position carries over to the next time.
            benchmark::DoNotOptimize(workspace::VideoFrameReader::open(clip)->frameAt(t, tolerance, 1024));
        }
        freshTotal += Seconds(std::chrono::steady_clock::now() - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frames"] = static_cast<double>(times.size());
    state.counters["one_reader_s"] = readerTotal / n;
    state.counters["fresh_readers_s"] = freshTotal / n;
    // How many times longer the fresh readers take than the single one.
    state.counters["ratio"] = freshTotal / readerTotal;
}
// The argument is the clip length in seconds.
BENCHMARK(BM_SampleOneKeyframeClip)->Arg(30)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
