// Cold start of the program to the first paint of a document's preview: each
// iteration starts the program on a 200 KiB document with fresh settings and
// caches, reads its launch marks and reports the "webPaint" mark, measured
// from the kernel's start time of the process. A second case starts it where
// the document's page picture was saved by an earlier run and reports the
// "snapshotPaint" mark, the window's first paint with that picture. A third
// starts it on a home folder kept from earlier runs but without a picture of
// the measured document, as a user's later start of a new document is.

#include "BenchDocuments.h"

#include <benchmark/benchmark.h>

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Run {
    std::optional<double> webPaintMs;
    std::optional<double> snapshotPaintMs;
    // Every launch mark as logged ("event name", "begin name", "end name")
    // with its time since the process started, in log order.
    std::vector<std::pair<std::string, double>> marks;
};

// The marks of all runs: mean time of each, in the order of the first run.
std::vector<std::pair<std::string, double>> meanMarks(const std::vector<Run>& runs) {
    std::vector<std::pair<std::string, double>> means;
    if (runs.empty()) return means;
    for (const auto& [name, ms] : runs.front().marks) {
        double total = 0;
        int count = 0;
        for (const Run& run : runs) {
            for (const auto& [other, at] : run.marks) {
                if (other != name) continue;
                total += at;
                ++count;
                break;
            }
        }
        if (count > 0) means.emplace_back(name, total / count);
    }
    return means;
}

void printBreakdown(const char* label, const std::vector<Run>& runs) {
    std::printf("cold start to first paint, %s, mean of %zu runs: launch marks in ms since the process started\n",
                label, runs.size());
    double previous = 0;
    for (const auto& [name, at] : meanMarks(runs)) {
        std::printf("  %-28s %8.1f  (+%.1f)\n", name.c_str(), at, at - previous);
        previous = at;
    }
}

// Whether the folder holds a saved page picture.
bool holdsPicture(const std::filesystem::path& folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().extension() == ".png") return true;
    }
    return false;
}

struct StartOptions {
    const char* gskRenderer = nullptr;
    // Keeps the settings and caches of the run before.
    bool keepHome = false;
    // After the paint, waits (a few seconds at most) until the page's
    // picture was saved before asking the program to quit.
    bool waitForPicture = false;
};

std::filesystem::path pictureFolder(const std::filesystem::path& home) {
    return home / "cache" / "sorvane" / "DocumentSnapshots";
}

// The program started: SORVANE_BENCH_PROGRAM names another build of it (to
// run an old and a new build in turn), else the one built with the benchmark.
std::string programPath() {
    if (const char* other = std::getenv("SORVANE_BENCH_PROGRAM"); other && *other) return other;
    return SORVANE_PROGRAM_FOR_BENCH;
}

// What a start under a fresh home folder leaves there: the folders two levels
// down with their sizes, so that the first-time set-up shows by name.
void printHomeContents(const std::filesystem::path& home) {
    std::printf("folders a start left in its fresh home (KiB):\n");
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(home, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!entry->is_directory(error) || entry.depth() > 1) continue;
        std::uintmax_t bytes = 0;
        std::error_code inner;
        for (std::filesystem::recursive_directory_iterator file(entry->path(), inner), last; !inner && file != last;
             file.increment(inner)) {
            if (file->is_regular_file(inner)) bytes += file->file_size(inner);
        }
        std::printf("  %-48s %8ju\n", std::filesystem::relative(entry->path(), home).c_str(), bytes / 1024);
    }
}

// Reads the program's log lines until the paint mark (or the end), then asks
// it to quit through SIGTERM and waits, so that the next run finds no
// instance to hand its document to.
Run startProgramOnce(const std::filesystem::path& home, const std::filesystem::path& document,
                       const StartOptions& options) {
    const char* gskRenderer = options.gskRenderer;
    if (!options.keepHome) std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        if (text.starts_with("HOME=") || text.starts_with("XDG_CONFIG_HOME=") || text.starts_with("XDG_CACHE_HOME=") ||
            text.starts_with("SORVANE_SIGNPOSTS=") || (gskRenderer && text.starts_with("GSK_RENDERER="))) {
            continue;
        }
        environment.emplace_back(text);
    }
    environment.push_back("HOME=" + home.string());
    environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
    environment.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
    environment.push_back("SORVANE_SIGNPOSTS=1");
    if (gskRenderer) environment.push_back(std::string("GSK_RENDERER=") + gskRenderer);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int pipes[2];
    if (pipe2(pipes, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = programPath();
    std::string path = document.string();
    char* argv[] = {program.data(), path.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipes[1]);
    Run run;
    if (spawned == 0) {
        FILE* log = fdopen(pipes[0], "r");
        char line[4096];
        while (log && std::fgets(line, sizeof line, log)) {
            std::string_view text(line);
            for (const std::string_view kind : {"event ", "begin ", "end "}) {
                const auto at = text.find(kind);
                if (at == std::string_view::npos || (at > 0 && text[at - 1] != ' ')) continue;
                const auto plus = text.find(" +", at + kind.size());
                if (plus == std::string_view::npos) continue;
                const std::string name(text.substr(at, plus - at));
                if (name.find(' ', kind.size()) != std::string::npos) continue;
                run.marks.emplace_back(name, std::strtod(line + plus + 2, nullptr));
                break;
            }
            if (const auto at = text.find("event snapshotPaint +"); at != std::string_view::npos) {
                run.snapshotPaintMs = std::strtod(line + at + 21, nullptr);
            }
            const auto mark = text.find("event webPaint +");
            if (mark == std::string_view::npos) continue;
            run.webPaintMs = std::strtod(line + mark + 16, nullptr);
            break;
        }
        for (int wait = 0; options.waitForPicture && wait < 100 && !holdsPicture(pictureFolder(home)); ++wait) {
            usleep(50 * 1000);
        }
        kill(pid, SIGTERM);
        // The pipe is drained so that the program never blocks on its log.
        while (log && std::fgets(line, sizeof line, log)) {
        }
        if (log) std::fclose(log);
        int status = 0;
        waitpid(pid, &status, 0);
    } else {
        close(pipes[0]);
    }
    return run;
}

// state.range(0): 0 lets GTK pick its renderer (OpenGL, in software under
// Xvfb), 1 forces the Cairo renderer.
void BM_ColdStartToFirstPaint(benchmark::State& state) {
    const char* renderer = state.range(0) == 1 ? "cairo" : nullptr;
    const auto folder = std::filesystem::temp_directory_path() / ("sorvane-coldstart-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto document = folder / "document.md";
    std::ofstream(document, std::ios::binary) << sorvane::bench::windowBenchDocument(200 * 1024);
    std::vector<Run> runs;
    for (auto _ : state) {
        Run run = startProgramOnce(folder / "home", document, {.gskRenderer = renderer});
        if (!run.webPaintMs) {
            state.SkipWithError("the program ended without painting its preview");
            break;
        }
        state.SetIterationTime(*run.webPaintMs / 1000.0);
        runs.push_back(std::move(run));
    }
    printBreakdown(renderer ? "GSK_RENDERER=cairo" : "renderer left to the program", runs);
    printHomeContents(folder / "home");
    state.SetLabel(renderer ? "GSK_RENDERER=cairo; goal: under 1 s" : "renderer left to the program; goal: under 1 s");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ColdStartToFirstPaint)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same start on a home folder that has run the program before: one run
// that is not measured opens another document there (its caches, settings
// and the web process's first-time set-up stay), and before every measured
// run the saved pictures are deleted, so that the measured document always
// opens without one. Reports "webPaint" as the fresh-home case does.
// state.range(0) as above.
void BM_ColdStartKeptHome(benchmark::State& state) {
    const char* renderer = state.range(0) == 1 ? "cairo" : nullptr;
    const auto folder =
        std::filesystem::temp_directory_path() / ("sorvane-coldstart-kept-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto document = folder / "document.md";
    std::ofstream(document, std::ios::binary) << sorvane::bench::windowBenchDocument(200 * 1024);
    const auto other = folder / "other.md";
    std::ofstream(other, std::ios::binary) << "# Another document\n\nOpened once to set the home folder up.\n";
    const auto home = folder / "home";
    startProgramOnce(home, other, {.gskRenderer = renderer, .waitForPicture = true});
    std::vector<Run> runs;
    for (auto _ : state) {
        std::filesystem::remove_all(pictureFolder(home));
        Run run = startProgramOnce(home, document, {.gskRenderer = renderer, .keepHome = true});
        if (!run.webPaintMs || run.snapshotPaintMs) {
            state.SkipWithError(run.snapshotPaintMs ? "the program found a picture of the page"
                                                    : "the program ended without painting its preview");
            break;
        }
        state.SetIterationTime(*run.webPaintMs / 1000.0);
        runs.push_back(std::move(run));
    }
    printBreakdown(renderer ? "kept home, no page picture, GSK_RENDERER=cairo"
                            : "kept home, no page picture, renderer left to the program",
                   runs);
    state.SetLabel(renderer ? "GSK_RENDERER=cairo; goal: under 1 s" : "renderer left to the program; goal: under 1 s");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ColdStartKeptHome)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The same start where an earlier run saved the document's page picture: the
// window's first paint shows that picture until the page has painted. One
// run that is not measured saves it; every measured run keeps its settings
// and caches. state.range(0) as above.
void BM_ColdStartWithPagePicture(benchmark::State& state) {
    const char* renderer = state.range(0) == 1 ? "cairo" : nullptr;
    const auto folder =
        std::filesystem::temp_directory_path() / ("sorvane-coldstart-picture-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto document = folder / "document.md";
    std::ofstream(document, std::ios::binary) << sorvane::bench::windowBenchDocument(200 * 1024);
    const auto home = folder / "home";
    startProgramOnce(home, document, {.gskRenderer = renderer, .waitForPicture = true});
    if (!holdsPicture(pictureFolder(home))) {
        state.SkipWithError("the first run saved no picture of the page");
        std::filesystem::remove_all(folder);
        return;
    }
    std::vector<Run> runs;
    for (auto _ : state) {
        Run run = startProgramOnce(home, document, {.gskRenderer = renderer, .keepHome = true, .waitForPicture = true});
        if (!run.snapshotPaintMs) {
            state.SkipWithError("the program painted no saved picture");
            break;
        }
        state.SetIterationTime(*run.snapshotPaintMs / 1000.0);
        runs.push_back(std::move(run));
    }
    printBreakdown(renderer ? "saved page picture, GSK_RENDERER=cairo" : "saved page picture, renderer left to the program", runs);
    state.SetLabel(renderer ? "GSK_RENDERER=cairo; goal: under 300 ms" : "renderer left to the program; goal: under 300 ms");
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ColdStartWithPagePicture)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
