#pragma once

#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace sorvane::test {

/// Runs the ffmpeg program with `arguments` (after "-v error -y"); a failure
/// fails the test with ffmpeg's own words.
inline void makeClip(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const auto run = runProgram(argv, environmentWithout({}));
    ASSERT_EQ(run.status, 0) << run.err;
}

/// A test pattern of `seconds` at `size` ("320x240") and `rate` frames a second.
inline void makeTestPattern(const std::filesystem::path& out, double seconds, const std::string& size, int rate) {
    makeClip({"-f", "lavfi", "-i",
              "testsrc=duration=" + std::to_string(seconds) + ":size=" + size + ":rate=" + std::to_string(rate), "-pix_fmt",
              "yuv420p", out.string()});
}

/// Runs `read` on a thread of its own and tells whether it returned by itself
/// within a generous wait. When it did not, the write end of `pipe` is opened
/// until it ends, so that a read stuck opening the pipe goes on.
template <class Read>
bool returnsWithoutAWriter(const std::filesystem::path& pipe, Read read) {
    auto running = std::async(std::launch::async, std::move(read));
    const bool returned = running.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // A read may open the pipe more than once.
    while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    running.get();
    return returned;
}

}  // namespace sorvane::test
