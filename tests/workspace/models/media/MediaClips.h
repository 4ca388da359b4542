#pragma once

#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace sorvane::test
