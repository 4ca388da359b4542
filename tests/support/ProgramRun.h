#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::test {

/// How a child program ended and what it wrote.
struct ProgramRun {
    int status = -1;  ///< the exit status; -1 when it was killed or could not start
    std::string out;
    std::string err;
};

/// Runs `argv` (argv[0] an absolute path; no PATH search) with exactly
/// `environment` ("NAME=value" entries) and waits for it, capturing both
/// output streams. A program that cannot start is a test failure.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment);

/// This process's environment ("NAME=value" entries) without the variables
/// named in `dropped`, to extend and hand to a child.
std::vector<std::string> environmentWithout(std::initializer_list<std::string_view> dropped);

}  // namespace sorvane::test
