/*
 * Assembles one git call as a process request and hands it to the platform runner, whose result it
 * passes back unchanged. Fixed variables, the caller's extra ones and the redaction all travel
 * inside that request.
 */
#include "workspace/sync/GitProcess.h"

namespace sorvane::workspace {

const platform::EnvironmentMap& GitProcess::baseEnvironment() {
    static const platform::EnvironmentMap base{
        {"LC_ALL", "C"},
        {"GIT_TERMINAL_PROMPT", "0"},
        {"GIT_EDITOR", "true"},
    };
    return base;
}

asio::awaitable<GitProcess::Result> GitProcess::run(std::vector<std::string> arguments,
                                                    std::optional<std::filesystem::path> workingDirectory,
                                                    platform::EnvironmentMap extraEnvironment, SyncRedactor redactor,
                                                    double timeLimitSeconds) const {
    platform::ProcessRequest request;
    request.executable = executable;
    // Has to come before the move on the next line, which may leave `arguments` empty.
    request.redactedCommand = redactor.redactCommand(arguments);
    request.arguments = std::move(arguments);
    request.workingDirectory = std::move(workingDirectory);
    request.baseEnvironment = baseEnvironment();
    request.extraEnvironment = std::move(extraEnvironment);
    // The callback holds its own copy of the redactor, so it stays valid wherever the request is
    // moved.
    request.redact = [redactor](const std::string& text) { return redactor.redact(text); };
    request.timeLimitSeconds = timeLimitSeconds;
    request.timing = timing;
    co_return co_await platform::runProcess(std::move(request), *clock);
}

}  // namespace sorvane::workspace
