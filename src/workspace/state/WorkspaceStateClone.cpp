/*
 * Clones a remote repository into a folder and, on success, opens that folder as the library.
 * cloneRemote checks the address, cancels the clone before it and spawns runClone, which first
 * waits for that earlier clone to end. runClone turns the result or the exception into a CloneEnd
 * and then applies it to the state. Two counters decide what a finished clone may still touch: the
 * clone ID guards isCloning, while the session generation guards opening the folder and reporting
 * a failure.
 */
#include "workspace/state/WorkspaceState.h"

#include "workspace/state/WorkspaceRemoteRules.h"
#include "workspace/state/detail/UnheldTask.h"
#include "workspace/state/detail/WorkspaceText.h"
#include "workspace/sync/StoredSyncCredentialProvider.h"
#include "workspace/sync/GitProcess.h"
#include "workspace/sync/SyncError.h"
#include "workspace/sync/WorkspaceRepoCloner.h"

#include <asio/error.hpp>
#include <asio/system_error.hpp>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

// Outcome of one attempt, with at most one field set: the folder after a normal return, otherwise
// cancellation or a failure text.
struct CloneEnd {
    bool cancelled = false;
    std::optional<std::string> failure;
    std::optional<fs::path> folder;
};

// The separator goes in only once something has been joined, so {"a", "b"} gives "a、b" and an
// empty list gives an empty string.
std::string joinedNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const auto& name : names) {
        if (!joined.empty()) joined += "、";
        joined += name;
    }
    return joined;
}

// Holds the state weakly while waiting, so a long clone does not keep it alive. Parameters are
// taken by value because the coroutine frame outlives the call that created it.
asio::awaitable<void> runClone(std::weak_ptr<WorkspaceState> weak, WorkspaceState::CloneExecutor clone,
                               std::string remote, fs::path destination,
                               std::shared_ptr<SyncCredentialProviding> credentials, std::int64_t generation,
                               std::int64_t cloneID, std::shared_ptr<concurrency::NewestStream<int>> previousEnded,
                               std::stop_token stop)
{
    CloneEnd end;
    try {
        // A clone still ending could hold the folder or fail this one.
        if (previousEnded) co_await previousEnded->next();
        end.folder = co_await clone(remote, destination, credentials);
    } catch (const asio::system_error& error) {
        if (error.code() == asio::error::operation_aborted) {
            end.cancelled = true;
        } else {
            end.failure = error.what();
        }
    } catch (const GitProcessError& error) {
        switch (error.kind()) {
        case GitProcessError::Kind::cancelled: end.cancelled = true; break;
        case GitProcessError::Kind::launchFailed:
            end.failure = SyncError::gitFailure("<launch>", -1, error.detail()).message();
            break;
        case GitProcessError::Kind::timedOut: end.failure = SyncError::operationTimedOut(error.detail()).message(); break;
        }
    } catch (const SyncFailure& error) {
        if (error.error().kind == SyncError::Kind::cancelled) {
            end.cancelled = true;
        } else {
            end.failure = error.error().message();
        }
    } catch (const CloneFailure& error) {
        const auto& refused = error.error();
        if (refused.kind == CloneError::Kind::targetNotEmpty) {
            end.failure = "目标文件夹不为空（" + joinedNames(refused.sampleEntries) + "），未覆盖任何内容：" + refused.path;
        } else {
            end.failure = "目标位置不是文件夹：" + refused.path;
        }
    } catch (const std::exception& error) {
        // Must stay last: asio::system_error derives from std::exception, so an earlier general
        // handler would report its cancellation as a failure.
        end.failure = error.what();
    }

    auto state = weak.lock();
    if (!state) co_return;
    // If clone 2 starts while clone 1 is ending, the state's ID is already 2, so clone 1 must
    // leave isCloning true for its successor.
    const bool current = state->currentCloneIDForTask() == cloneID;
    const bool sameSession = state->librarySessionGeneration == generation;
    if (end.folder) {
        // The clone can succeed just after a stop request or a library switch; opening its folder
        // then would displace the library now in use.
        if (stop.stop_requested() || !sameSession) {
            if (current) state->isCloning.set(false);
            if (stop.stop_requested()) state->notice.set("已取消克隆。");
            co_return;
        }
        if (current) state->isCloning.set(false);
        state->sheet.set(std::nullopt);
        if (state->onSheet) state->onSheet(std::nullopt);
        state->openFolderAsLibrary(*end.folder);
        co_return;
    }
    // An error raised after a stop request counts as cancellation, whatever its type.
    if (end.cancelled || stop.stop_requested()) {
        if (current) state->isCloning.set(false);
        if (sameSession) state->notice.set("已取消克隆。");
        co_return;
    }
    if (current) state->isCloning.set(false);
    state->reportCloneFailure(end.failure.value_or(""), generation);
}

}  // namespace

void WorkspaceState::cloneRemote(const std::string& remote, const fs::path& destination)
{
    const std::string_view trimmed = detail::trimmedWhitespaceAndNewlines(remote);
    if (trimmed.empty()) {
        notice.set("请先填写远端仓库地址。");
        return;
    }
    const auto address = usableRemote(trimmed);
    if (!address) {
        notice.set("远端地址无效。");
        return;
    }
    // This does not wait for the old task to finish; runClone does, through the stream taken
    // below.
    cloneTask.cancel();
    isCloning.set(true);
    const std::int64_t generation = librarySessionGeneration;
    const std::int64_t cloneID = ++currentCloneID_;

    // The stored sync token answers only the sync remote's own host.
    std::shared_ptr<SyncCredentialProviding> provider;
    const std::string syncRemote = settings.defaults()->stringValue("Workspace.sync.remoteURL").value_or("");
    if (syncCredentialsApply(*address, syncRemote)) provider = std::make_shared<StoredSyncCredentialProvider>(credentials);

    // Read before the member is replaced, so that each clone waits on its predecessor's stream and
    // not on its own.
    auto previousEnded = cloneTaskEnded_;
    auto ended = std::make_shared<concurrency::NewestStream<int>>(1);
    cloneTaskEnded_ = ended;
    auto body = [weak = weak_from_this(), clone = cloneExecutor, address = *address, destination, provider,
                 generation, cloneID, previousEnded](std::stop_token stop) {
        return runClone(weak, clone, address, destination, provider, generation, cloneID, previousEnded,
                        std::move(stop));
    };
    // The handler ignores the outcome, so a failed or cancelled clone also releases the one
    // waiting behind it.
    cloneTask = concurrency::spawnTask(main_.executor(), std::move(body),
                                       detail::countedUntilEnd(unheldTasks_, [ended](concurrency::TaskOutcome<void>) {
                                           ended->finish();
                                       }));
}

// Drops the message if the library session has changed since the clone started.
void WorkspaceState::reportCloneFailure(const std::string& message, std::int64_t generation)
{
    if (librarySessionGeneration == generation) notice.set("克隆失败：" + message);
}

}  // namespace sorvane::workspace
