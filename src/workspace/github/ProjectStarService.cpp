/*
 * Learns through the gh command-line tool which GitHub account is logged in and whether it has
 * starred the project, and stars the project for that account. Argument lists built here go to the
 * injected command_, which defaultCommand binds to runCLI, and the text that comes back goes
 * through decodeStatus, which gives a complete account or throws ProjectStarFailure. Starring is
 * check, request, check again: the login must match the caller's before and after the request, and
 * unless the star was already there, only the second check counts as success. Cancellation is kept
 * apart from these failures and travels as its own error.
 */
#include "workspace/github/ProjectStarService.h"

#include "platform/process/ProcessRunner.h"
#include "workspace/github/StarsCancellation.h"
#include "workspace/github/StarsHTTPTransport.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace sorvane::workspace {

namespace {

constexpr std::size_t outputCap = 65536;
constexpr double defaultTimeLimit = 15.0;

[[noreturn]] void fail(ProjectStarError::Kind kind) { throw ProjectStarFailure(kind); }

std::string fullProjectName() { return projectRepositoryOwner() + "/" + std::string(kProjectRepositoryName); }

// stat follows links, so a symbolic link to the program qualifies, while a directory named gh
// fails S_ISREG even if its execute bit is set.
bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string projectRepositoryOwner() { return SORVANE_PROJECT_OWNER; }
std::string projectGitHubHost() { return SORVANE_GITHUB_HOST; }

std::string ProjectStarError::description() const {
    switch (kind) {
    case Kind::cliMissing:
        return "未找到 GitHub CLI。安装 gh 并登录后，可在这里直接点 Star。";
    case Kind::unavailable:
        return "暂时无法通过 gh 访问 GitHub。请确认已登录 " + projectGitHubHost() + "、网络和访问权限正常。";
    case Kind::privateRepository:
        return "Quarlo 仓库尚未公开，公开后可在这里直接点 Star。";
    case Kind::accountChanged:
        return "GitHub 账号已变更，请重新检查后再点 Star。";
    case Kind::unconfirmed:
        return "尚未确认 Star 成功，请重新检查状态。";
    }
    return {};
}

// One query asks for viewer and repository together, so the star flag belongs to the login that
// comes back beside it.
std::vector<std::string> ProjectStarService::statusArguments() {
    return {"api", "--hostname", projectGitHubHost(), "graphql", "-f",
            "query=query { viewer { login } repository(owner: \"" + projectRepositoryOwner() + "\", name: \"" +
                std::string(kProjectRepositoryName) + "\") { nameWithOwner isPrivate viewerHasStarred } }"};
}

// With --silent there is no body to read, so success shows only in the exit code; star() asks for
// the status again to learn the result.
std::vector<std::string> ProjectStarService::starArguments() {
    return {"api", "--hostname", projectGitHubHost(), "--method", "PUT",
            "user/starred/" + projectRepositoryOwner() + "/" + std::string(kProjectRepositoryName), "--silent"};
}

platform::EnvironmentMap ProjectStarService::currentEnvironment() {
    platform::EnvironmentMap environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        // An entry without "=" or with an empty name is dropped. Only the first "=" splits, so
        // "A=b=c" gives the name A and the value b=c.
        if (equals == std::string_view::npos || equals == 0) continue;
        environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return environment;
}

std::optional<std::filesystem::path> ProjectStarService::locateCLI(const platform::EnvironmentMap& environment) {
    std::vector<std::string> folders;
    const auto path = environment.find("PATH");
    if (path != environment.end()) {
        std::size_t start = 0;
        for (;;) {
            // A PATH of "/a::bin:/b" gives the pieces /a, bin and /b. The empty piece is dropped
            // here and the relative one in the loop below, so gh is not looked up relative to the
            // current directory.
            const auto colon = path->second.find(':', start);
            auto piece = path->second.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!piece.empty()) folders.push_back(std::move(piece));
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    // Appended after PATH, so a gh found there wins, and an environment without PATH still has
    // these two places to search.
    folders.emplace_back("/usr/local/bin");
    folders.emplace_back("/usr/bin");
    for (const auto& folder : folders) {
        if (!folder.starts_with('/')) continue;
        const auto candidate = std::filesystem::path(folder) / "gh";
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

asio::awaitable<std::string> ProjectStarService::runCLI(std::vector<std::string> arguments,
                                                        std::optional<std::filesystem::path> executable,
                                                        platform::EnvironmentMap environment, double timeLimitSeconds,
                                                        concurrency::Clock& clock) {
    co_await stopIfStarsCancelled();
    if (!executable) executable = locateCLI(environment);
    if (!executable) fail(ProjectStarError::Kind::cliMissing);
    // The negated comparison also refuses NaN, which "timeLimitSeconds <= 0" would let through.
    if (!(timeLimitSeconds > 0)) fail(ProjectStarError::Kind::unavailable);

    platform::ProcessRequest request;
    request.executable = *executable;
    request.arguments = std::move(arguments);
    request.workingDirectory = "/";
    request.inheritEnvironment = false;
    request.baseEnvironment = std::move(environment);
    // The child has no input, so a prompt or a pager waiting for a key could hold it until the
    // time limit.
    request.extraEnvironment = {{"GH_PROMPT_DISABLED", "1"}, {"GH_PAGER", "cat"}};
    request.removedEnvironment = {"GH_DEBUG"};
    request.standardOutputCapacity = outputCap;
    request.standardErrorCapacity = 0;  // discarded
    request.redactedCommand = "gh";
    request.timeLimitSeconds = timeLimitSeconds;
    request.timing.pollInterval = std::chrono::milliseconds(20);
    request.timing.graceSeconds = 0.25;
    request.timing.stopWaitSeconds = 1.0;
    request.timing.drainSeconds = 0.5;

    platform::ProcessResult result;
    try {
        result = co_await platform::runProcess(std::move(request), clock);
    } catch (const platform::ProcessRunError& error) {
        // Cancellation leaves with its own error, because star() turns other failures of its
        // request into unconfirmed.
        if (error.kind() == platform::ProcessRunError::Kind::cancelled) throwStarsCancelled();
        fail(ProjectStarError::Kind::unavailable);
    }
    co_await stopIfStarsCancelled();
    // Output over the cap is refused as a whole, since a JSON answer cut short could not be
    // decoded.
    if (result.output.exitCode != 0 || result.output.standardOutputOverflowed) fail(ProjectStarError::Kind::unavailable);
    co_return std::move(result.output.standardOutput);
}

ProjectStarService::Command ProjectStarService::defaultCommand(concurrency::Clock& clock) {
    // The coroutine reaches the captured clock through the closure, so both the clock and the
    // Command must stay alive until the awaitable has finished. The environment and the place of
    // gh are looked up anew on each call.
    return [&clock](std::vector<std::string> arguments) -> asio::awaitable<std::string> {
        co_return co_await runCLI(std::move(arguments), std::nullopt, currentEnvironment(), defaultTimeLimit, clock);
    };
}

ProjectStarAccount ProjectStarService::decodeStatus(std::string_view output) {
    using nlohmann::json;
    // With exceptions switched off, broken JSON comes back as a discarded value and fails in the
    // same way as a document of the wrong type.
    const json document = json::parse(output, nullptr, false);
    if (document.is_discarded() || !document.is_object()) fail(ProjectStarError::Kind::unavailable);
    // Gives null for an absent key and for a JSON null alike, so the checks below need one test
    // for both. The pointer leads into the parsed document and is valid only as long as that
    // lives.
    const auto member = [](const json& object, const char* key) -> const json* {
        const auto found = object.find(key);
        return found == object.end() || found->is_null() ? nullptr : &*found;
    };
    const json* errors = member(document, "errors");
    // An absent, null or empty errors list passes. A filled one refuses the answer even if data
    // came with it, as GraphQL can return both.
    if (errors && (!errors->is_array() || !errors->empty())) fail(ProjectStarError::Kind::unavailable);
    const json* data = member(document, "data");
    if (!data || !data->is_object()) fail(ProjectStarError::Kind::unavailable);
    const json* viewer = member(*data, "viewer");
    const json* repository = member(*data, "repository");
    if (viewer && !viewer->is_object()) fail(ProjectStarError::Kind::unavailable);
    if (repository && !repository->is_object()) fail(ProjectStarError::Kind::unavailable);
    const json* login = viewer ? member(*viewer, "login") : nullptr;
    if (viewer && (!login || !login->is_string())) fail(ProjectStarError::Kind::unavailable);
    if (repository) {
        const json* name = member(*repository, "nameWithOwner");
        const json* isPrivate = member(*repository, "isPrivate");
        const json* starred = member(*repository, "viewerHasStarred");
        if (!name || !name->is_string() || !isPrivate || !isPrivate->is_boolean() || !starred || !starred->is_boolean()) {
            fail(ProjectStarError::Kind::unavailable);
        }
    }
    // login is null whenever viewer is, so viewer has to be tested before login is read.
    if (!viewer || login->get<std::string>().empty() || !repository) fail(ProjectStarError::Kind::unavailable);
    // GitHub names ignore case, and so does this comparison. operator[] on a const json needs the
    // key to exist, which the type checks above have established.
    if (asciiLowercased((*repository)["nameWithOwner"].get<std::string>()) != asciiLowercased(fullProjectName())) {
        fail(ProjectStarError::Kind::unavailable);
    }
    if ((*repository)["isPrivate"].get<bool>()) fail(ProjectStarError::Kind::privateRepository);
    return {login->get<std::string>(), (*repository)["viewerHasStarred"].get<bool>()};
}

asio::awaitable<ProjectStarAccount> ProjectStarService::status() const {
    const auto output = co_await command_(statusArguments());
    co_return decodeStatus(output);
}

asio::awaitable<ProjectStarAccount> ProjectStarService::star(std::string expectedLogin) const {
    const auto current = co_await status();
    // A login that changed since the caller's last check stops here, before the request that
    // stars.
    if (current.login != expectedLogin) fail(ProjectStarError::Kind::accountChanged);
    if (current.hasStarred) co_return current;
    co_await stopIfStarsCancelled();
    // From here on an error does not prove that nothing was starred, since the request may have
    // reached GitHub before gh failed. Even cliMissing or unavailable therefore becomes
    // unconfirmed.
    try {
        co_await command_(starArguments());
    } catch (const std::system_error& error) {
        if (isStarsCancellation(error)) throwStarsCancelled();
        fail(ProjectStarError::Kind::unconfirmed);
    } catch (...) {
        fail(ProjectStarError::Kind::unconfirmed);
    }
    ProjectStarAccount confirmed;
    try {
        confirmed = co_await status();
    } catch (const std::system_error& error) {
        if (isStarsCancellation(error)) throwStarsCancelled();
        fail(ProjectStarError::Kind::unconfirmed);
    } catch (...) {
        fail(ProjectStarError::Kind::unconfirmed);
    }
    // A zero exit of the request is not enough: the same account must now be seen with the star.
    if (confirmed.login != expectedLogin || !confirmed.hasStarred) fail(ProjectStarError::Kind::unconfirmed);
    co_return confirmed;
}

}  // namespace sorvane::workspace
