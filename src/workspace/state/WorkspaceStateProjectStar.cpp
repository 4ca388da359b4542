/*
 * Drives the prompt that asks the user to star the project. Both service calls pass through
 * statusAfter, which folds a result or an exception into one ProjectStarStatus, so the spawned
 * task ends in something that can be shown. A check and a star share the projectStarTask handle,
 * and neither starts while the other runs. Starring needs a Ready status from an earlier check,
 * because the login comes from there.
 */
#include "workspace/state/WorkspaceState.h"

#include <exception>

namespace sorvane::workspace {

namespace {

constexpr std::string_view kDismissedKey = "Workspace.projectSupport.dismissed.v1";

using Call = asio::awaitable<ProjectStarAccount> (*)(std::shared_ptr<ProjectStarServing>, std::string);

// The login goes unused; it is taken so that this function and callStar both fit the Call pointer
// type.
asio::awaitable<ProjectStarAccount> callStatus(std::shared_ptr<ProjectStarServing> service, std::string)
{
    if (!service) throw ProjectStarFailure(ProjectStarError::Kind::unavailable);
    ProjectStarAccount account = co_await service->status();
    co_return account;
}

asio::awaitable<ProjectStarAccount> callStar(std::shared_ptr<ProjectStarServing> service, std::string login)
{
    if (!service) throw ProjectStarFailure(ProjectStarError::Kind::unconfirmed);
    ProjectStarAccount account = co_await service->star(std::move(login));
    co_return account;
}

/// The status a service call ends in: the account, or the text of what
/// went wrong, where an error of any other kind reads as `otherwise`.
asio::awaitable<ProjectStarStatus> statusAfter(Call call, std::shared_ptr<ProjectStarServing> service,
                                               std::string login, ProjectStarError::Kind otherwise)
{
    std::optional<ProjectStarError> error;
    try {
        ProjectStarAccount account = co_await call(std::move(service), std::move(login));
        co_return ProjectStarStatus{ProjectStarStatus::Ready{std::move(account)}};
    } catch (const ProjectStarFailure& failure) {
        error = failure.error();
    } catch (...) {
        error = ProjectStarError{otherwise};
    }
    co_return ProjectStarStatus{ProjectStarStatus::Message{error->description()}};
}

}  // namespace

// A forced refresh shows the prompt at once, even after a dismissal. An unforced one shows it only
// when the check finds an account that has not starred.
void WorkspaceState::refreshProjectStar(bool force)
{
    if (force) projectSupportVisible.set(true);
    // Tested after the visibility is set, so a forced call during a running check still shows the
    // prompt.
    if (projectStarTask.isRunning()) return;
    if (!force && settings.defaults()->boolValue(kDismissedKey).value_or(false)) return;
    projectStarStatus.set(ProjectStarStatus{ProjectStarStatus::Checking{}});
    auto body = statusAfter(&callStatus, projectStarService, {}, ProjectStarError::Kind::unavailable);
    auto done = [weak = weak_from_this(), force](concurrency::TaskOutcome<ProjectStarStatus> outcome) {
        const auto state = weak.lock();
        if (!state || !outcome.hasValue()) return;
        // Kept as a local because `ready` below points into it.
        const ProjectStarStatus status = std::move(outcome.value());
        state->projectStarStatus.set(status);
        state->projectStarTask = {};
        const auto* ready = std::get_if<ProjectStarStatus::Ready>(&status.value);
        // The dismissal is read a second time, as the user may have dismissed the prompt while the
        // check ran.
        if (!force && ready && !ready->account.hasStarred &&
            !state->settings.defaults()->boolValue(kDismissedKey).value_or(false))
            state->projectSupportVisible.set(true);
    };
    projectStarTask = concurrency::spawnTask(main_.executor(), std::move(body), std::move(done));
}

void WorkspaceState::starProject()
{
    if (projectStarTask.isRunning()) return;
    const auto* ready = std::get_if<ProjectStarStatus::Ready>(&projectStarStatus.get().value);
    if (!ready || ready->account.hasStarred) return;
    // Copied out because the next line replaces the status that `ready` points into.
    const ProjectStarAccount account = ready->account;
    projectStarStatus.set(ProjectStarStatus{ProjectStarStatus::Starring{account}});
    auto body = statusAfter(&callStar, projectStarService, account.login, ProjectStarError::Kind::unconfirmed);
    auto done = [weak = weak_from_this()](concurrency::TaskOutcome<ProjectStarStatus> outcome) {
        const auto state = weak.lock();
        if (!state || !outcome.hasValue()) return;
        state->projectStarStatus.set(std::move(outcome.value()));
        state->projectStarTask = {};
    };
    projectStarTask = concurrency::spawnTask(main_.executor(), std::move(body), std::move(done));
}

// Once the flag is stored, unforced refreshes return before they reach the service.
void WorkspaceState::dismissProjectSupport()
{
    projectSupportVisible.set(false);
    settings.defaults()->setBool(kDismissedKey, true);
}

}  // namespace sorvane::workspace
