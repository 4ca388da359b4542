#pragma once

#include "platform/concurrency/ManualMainLoop.h"
#include "platform/concurrency/TaskHandle.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <asio/awaitable.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace sorvane::workspace::test {

/// Runs `operation` as a task on `main` and pumps until it has ended.
template <class T>
T runOnMain(concurrency::ManualMainLoop& main, asio::awaitable<T> operation)
{
    auto result = std::make_shared<std::optional<T>>();
    concurrency::spawnTask(main.executor(), std::move(operation), [result](concurrency::TaskOutcome<T> outcome) {
        if (outcome.hasValue()) result->emplace(std::move(outcome.value()));
    });
    EXPECT_TRUE(main.runUntil([&] { return result->has_value(); }, std::chrono::seconds(60)));
    return std::move(result->value());
}

/// The standard output of a program, which must succeed.
inline std::string outputOf(const std::vector<std::string>& argv)
{
    const auto run = sorvane::test::runProgram(argv, sorvane::test::environmentWithout({}));
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

/// The first line of a program's output.
inline std::string firstLineOf(const std::vector<std::string>& argv)
{
    std::istringstream lines(outputOf(argv));
    std::string line;
    std::getline(lines, line);
    return line;
}

}  // namespace sorvane::workspace::test
