// Text recognition of a 1920x1080 screenshot-like picture through the media
// text extractor, against the tesseract program on the same file in the same
// iteration.
#include "support/TempDir.h"
#include "workspace/models/media/MediaTextExtractor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace sorvane;
using Seconds = std::chrono::duration<double>;

// Draws a picture with ffmpeg, then times three ways of reading its text in each iteration: a
// newly built extractor, one kept from before the loop, and the tesseract program in a child
// process. The times are summed by hand with a steady clock and reported as averages, so the
// benchmark's own time covers the three together. Drawing the picture and the kept extractor's
// first run come before the loop and are not counted. A failed ffmpeg or tesseract run throws
// instead of giving a figure.
constexpr const char* font = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// A window-like page: a title bar, a sidebar of short items and a body of
// mixed English and Chinese lines.
void makeScreenshot(const std::filesystem::path& out) {
    std::string filters = "drawbox=x=0:y=0:w=1920:h=60:color=0xdddddd:t=fill,drawbox=x=0:y=60:w=360:h=1020:color=0xf2f2f2:t=fill";
    // Appends one drawtext filter to the chain. The words land inside single quotes for ffmpeg and
    // double quotes for the shell, so they must contain neither.
    auto text = [&](const std::string& words, int x, int y, int size) {
        filters += ",drawtext=fontfile=" + std::string(font) + ":text='" + words + "':fontsize=" + std::to_string(size) +
                   ":fontcolor=black:x=" + std::to_string(x) + ":y=" + std::to_string(y);
    };
    text("Sorvane - Reading notes", 24, 14, 30);
    for (int i = 0; i < 12; ++i) text("Folder item " + std::to_string(i + 1), 30, 100 + i * 70, 28);
    for (int i = 0; i < 16; ++i) {
        // Odd rows are Chinese and even rows English. The last row, i = 15, starts at y = 110 + 15
        // * 58 = 980, still inside the 1080 pixel height.
        text(i % 2 ? "第 " + std::to_string(i) + " 段 中文内容与搜索结果" : "Paragraph " + std::to_string(i) + " of the meeting notes and results",
             420, 110 + i * 58, 32);
    }
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i color=white:size=1920x1080 -vf \"" + filters +
                                "\" -frames:v 1 '" + out.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg could not draw the picture");
}

double tesseractProgram(const std::filesystem::path& picture) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // Discards the recognised text and messages so they don't mix with the benchmark's report.
        // The child leaves through _exit, which skips the exit handlers and stdio buffers copied
        // from the parent.
        if (!::freopen("/dev/null", "w", stdout) || !::freopen("/dev/null", "w", stderr)) ::_exit(126);
        ::execlp("tesseract", "tesseract", picture.c_str(), "stdout", "-l", "chi_sim+eng", "--oem", "1",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Spans fork to exit, so process start and engine loading count, as they do for the fresh
    // extractor.
    const Seconds elapsed = std::chrono::steady_clock::now() - start;
    // Also catches a program that could not be started, which the child reports as 127.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("tesseract failed");
    return elapsed.count();
}

void BM_TextRecognitionAgainstTesseract(benchmark::State& state) {
    test::TempDir folder("sorvane-bench");
    const auto picture = folder / "screenshot.png";
    makeScreenshot(picture);
    workspace::MediaTextExtractor warm;
    // Untimed first run, so that the warm figure leaves out first-use work.
    warm.extract(picture);
    double coldTotal = 0, warmTotal = 0, programTotal = 0;
    std::size_t characters = 0;
    for (auto _ : state) {
        // A fresh extractor loads its engine like the program does.
        auto start = std::chrono::steady_clock::now();
        {
            // Lives in its own block so that its destruction falls inside the cold time.
            workspace::MediaTextExtractor cold;
            const auto hits = cold.extract(picture);
            // Length in bytes of the first hit, not a count of characters; a Chinese character
            // takes three in UTF-8.
            characters = hits.empty() ? 0 : hits[0].text.size();
        }
        coldTotal += Seconds(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(warm.extract(picture));
        warmTotal += Seconds(std::chrono::steady_clock::now() - start).count();
        programTotal += tesseractProgram(picture);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = coldTotal / n;
    state.counters["ours_warm_s"] = warmTotal / n;
    state.counters["tesseract_s"] = programTotal / n;
    // Below 1 means the fresh extractor was faster than the program.
    state.counters["ratio"] = coldTotal / programTotal;
    state.counters["text_bytes"] = static_cast<double>(characters);
}
BENCHMARK(BM_TextRecognitionAgainstTesseract)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
