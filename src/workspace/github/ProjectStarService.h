#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/process/ChildEnvironment.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// The project's own repository and the GitHub host `gh` talks to (build
/// settings).
std::string projectRepositoryOwner();
inline constexpr std::string_view kProjectRepositoryName = "quarlo";
std::string projectGitHubHost();

struct ProjectStarAccount {
    std::string login;
    bool hasStarred = false;
    bool operator==(const ProjectStarAccount&) const = default;
};

/// Every way starring the project through `gh` fails, with its Chinese text.
struct ProjectStarError {
    enum class Kind { cliMissing, unavailable, privateRepository, accountChanged, unconfirmed };
    Kind kind = Kind::unavailable;

    std::string description() const;
    bool operator==(const ProjectStarError&) const = default;
};

class ProjectStarFailure : public std::runtime_error {
public:
    explicit ProjectStarFailure(ProjectStarError::Kind kind)
        : std::runtime_error(ProjectStarError{kind}.description()), error_{kind} {}
    const ProjectStarError& error() const { return error_; }

private:
    ProjectStarError error_;
};

/// Who `gh` is logged in as and whether that account starred the project;
/// starring it for that account. Failures throw ProjectStarFailure or the
/// cancellation error.
class ProjectStarServing {
public:
    virtual ~ProjectStarServing() = default;
    virtual asio::awaitable<ProjectStarAccount> status() const = 0;
    virtual asio::awaitable<ProjectStarAccount> star(std::string expectedLogin) const = 0;
};

/// ProjectStarServing over the `gh` tool; the command is injected.
class ProjectStarService final : public ProjectStarServing {
public:
    /// Runs `gh` with the arguments after the program name and answers its
    /// standard output.
    using Command = std::function<asio::awaitable<std::string>(std::vector<std::string> arguments)>;

    explicit ProjectStarService(Command command) : command_(std::move(command)) {}

    asio::awaitable<ProjectStarAccount> status() const override;
    asio::awaitable<ProjectStarAccount> star(std::string expectedLogin) const override;

    /// runCLI with `gh` located, this process's environment and 15 s.
    static Command defaultCommand(concurrency::Clock& clock);

    /// Runs `gh` (or `executable`) without a shell in "/", with `environment`
    /// plus GH_PROMPT_DISABLED=1 and GH_PAGER=cat and without GH_DEBUG, no
    /// input and its error output discarded; at most 65,536 bytes of output.
    /// Throws cliMissing, unavailable (limit not positive, launch failure,
    /// time limit passed, non-zero exit, too much output) or the
    /// cancellation error. `clock` must outlive the kill timer.
    static asio::awaitable<std::string> runCLI(std::vector<std::string> arguments,
                                               std::optional<std::filesystem::path> executable,
                                               platform::EnvironmentMap environment, double timeLimitSeconds,
                                               concurrency::Clock& clock);

    /// The first executable "gh" in PATH's absolute entries, then
    /// /usr/local/bin and /usr/bin.
    static std::optional<std::filesystem::path> locateCLI(const platform::EnvironmentMap& environment);

    static std::vector<std::string> statusArguments();
    static std::vector<std::string> starArguments();

    /// The account from a GraphQL answer; unavailable or privateRepository.
    static ProjectStarAccount decodeStatus(std::string_view output);

    static platform::EnvironmentMap currentEnvironment();

private:
    Command command_;
};

}  // namespace sorvane::workspace
