#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/process/ProcessRunner.h"
#include "workspace/sync/SyncRedactor.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

using GitOutput = platform::ProcessOutput;
/// launchFailed, timedOut or cancelled; a non-zero exit is a GitOutput.
using GitProcessError = platform::ProcessRunError;

/// How sync starts git: the program, the clock its polls and limits are
/// measured on, and the runner's timing. Tests put a recording wrapper in
/// place of the program and a manual clock in place of the real one.
struct GitProcess {
    using Result = platform::ProcessResult;

    static constexpr std::string_view defaultExecutable = "/usr/bin/git";

    /// LC_ALL=C (git's phrases are matched untranslated), GIT_TERMINAL_PROMPT=0
    /// and GIT_EDITOR=true (nothing ever waits for a person).
    static const platform::EnvironmentMap& baseEnvironment();

    std::filesystem::path executable{std::string(defaultExecutable)};
    concurrency::Clock* clock = &concurrency::steadyClock();
    platform::ProcessTiming timing;

    /// Runs git with `arguments` (no shell), in `workingDirectory` when given,
    /// with `extraEnvironment` over the base variables. The command line in
    /// the result and in every error is redacted with `redactor`. Throws the
    /// cancellation error when already cancelled, GitProcessError otherwise.
    asio::awaitable<Result> run(std::vector<std::string> arguments,
                                std::optional<std::filesystem::path> workingDirectory,
                                platform::EnvironmentMap extraEnvironment, SyncRedactor redactor,
                                double timeLimitSeconds) const;
};

}  // namespace sorvane::workspace
