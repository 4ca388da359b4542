/*
 * Runs git syncs for one folder, one at a time, and lets several callers share the outcome of a
 * run. Public methods hand their work to the actor, where sync either joins the run in inFlight_
 * or starts a new one as a separate task. That task emits a start event, performs the phases,
 * emits a failure or cancellation event if they throw, and records its outcome in a RunCompletion
 * on which the starter, joiners and status callers wait. syncGeneration_ rises with each started
 * run, which lets status notice that a run began while it was reading.
 */
#include "workspace/sync/WorkspaceSyncService.h"

#include "platform/concurrency/TaskOutcome.h"

#include <asio/error.hpp>
#include <asio/this_coro.hpp>

#include <exception>
#include <system_error>
#include <variant>

namespace sorvane::workspace {

namespace {

// How a run's failure is reported: the error, and whether it counts as a
// cancellation (which has its own event).
struct RunFailure {
    SyncError error;
    bool isCancellation = false;
};

// Rethrows the stored exception so that the catch clauses can sort it by type; the specific types
// must stay ahead of std::exception, which would otherwise take them. The code -1 stands where
// there is no git exit code to report, and the text of unexpected exceptions is redacted because
// it ends up in an event and in the outcome.
RunFailure classify(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SyncFailure& error) {
        return {error.error(), error.error().kind == SyncError::Kind::cancelled};
    } catch (const GitProcessError& error) {
        auto mapped = WorkspaceSyncService::mapProcessError(error);
        return {mapped, mapped.kind == SyncError::Kind::cancelled};
    } catch (const std::system_error& error) {
        // Asio reports a cancelled operation as this error code, so it counts as a cancellation
        // and not as an internal failure.
        if (error.code() == asio::error::operation_aborted) return {SyncError::cancelled(), true};
        return {SyncError::gitFailure("<internal>", -1, SyncRedactor().redact(error.what())), false};
    } catch (const std::exception& error) {
        return {SyncError::gitFailure("<internal>", -1, SyncRedactor().redact(error.what())), false};
    } catch (...) {
        return {SyncError::gitFailure("<internal>", -1, "unknown error"), false};
    }
}

}  // namespace

WorkspaceSyncService::WorkspaceSyncService(SyncServiceConfiguration configuration,
                                           std::shared_ptr<SyncEventSink> eventSink, SyncRepository tools)
    : configuration_(std::move(configuration)), eventSink_(std::move(eventSink)), tools_(std::move(tools)) {}

WorkspaceSyncService::WorkspaceSyncService(SyncServiceConfiguration configuration,
                                           std::shared_ptr<SyncEventSink> eventSink, SyncRepository tools,
                                           asio::any_io_executor base)
    : Actor(std::move(base)),
      configuration_(std::move(configuration)),
      eventSink_(std::move(eventSink)),
      tools_(std::move(tools)) {}

// Like the other public methods, only forwards to its OnActor counterpart through call(), so the
// members are touched on the actor alone.
asio::awaitable<void> WorkspaceSyncService::updateConfiguration(SyncServiceConfiguration configuration) {
    return call(updateConfigurationOnActor(std::move(configuration)));
}

asio::awaitable<SyncRepoStatus> WorkspaceSyncService::status() { return call(statusOnActor()); }

asio::awaitable<SyncOutcome> WorkspaceSyncService::sync() { return call(syncOnActor()); }

asio::awaitable<SyncOutcome> WorkspaceSyncService::resumeAfterExternalResolution() { return sync(); }

asio::awaitable<void> WorkspaceSyncService::cancel() { return call(cancelOnActor()); }

asio::awaitable<std::int64_t> WorkspaceSyncService::syncGeneration() { return call(generationOnActor()); }

SyncError WorkspaceSyncService::mapProcessError(const GitProcessError& error) {
    switch (error.kind()) {
        case GitProcessError::Kind::launchFailed:
            return SyncError::gitFailure("<launch>", -1, error.detail());
        case GitProcessError::Kind::timedOut:
            return SyncError::operationTimedOut(error.detail());
        case GitProcessError::Kind::cancelled:
            // Leaves the switch for the shared return below, which also covers a kind outside the
            // enum.
            break;
    }
    return SyncError::cancelled();
}

// Works on a copy of tools_, so the folder, time limit, identity and credentials of one
// configuration do not leak into the next repository built.
SyncRepository WorkspaceSyncService::makeRepository(const SyncServiceConfiguration& configuration) const {
    SyncRepository repository = tools_;
    repository.root = configuration.workingDirectory;
    repository.timeout = configuration.operationTimeout;
    repository.identity = configuration.identity;
    repository.credentialProvider = configuration.credentialProvider;
    return repository;
}

asio::awaitable<void> WorkspaceSyncService::updateConfigurationOnActor(SyncServiceConfiguration configuration) {
    // Compared before configuration_ is overwritten, since afterwards old and new could not be
    // told apart. A change of identity, credentials, message or time limit alone lets the run go
    // on with the configuration it was given.
    const bool mayContinue = configuration.workingDirectory == configuration_.workingDirectory &&
                             configuration.remoteURL == configuration_.remoteURL && configuration.isEnabled;
    configuration_ = std::move(configuration);
    // The run ends by itself, with its cancelled outcome; its starter clears it.
    if (!mayContinue && inFlight_) inFlight_->task.cancel();
    co_return;
}

asio::awaitable<void> WorkspaceSyncService::cancelOnActor() {
    if (inFlight_) inFlight_->task.cancel();
    co_return;
}

asio::awaitable<std::int64_t> WorkspaceSyncService::generationOnActor() { co_return syncGeneration_; }

// Reads optimistically: wait for a run in progress, note the generation, read, and accept the
// result only if the generation has not moved. The awaits during the read let a sync start in
// between, so waiting beforehand is not enough.
asio::awaitable<SyncRepoStatus> WorkspaceSyncService::statusOnActor() {
    int retries = 0;
    for (;;) {
        if (inFlight_) {
            // The local copy keeps the completion alive while this call is suspended, even after
            // the run's starter has reset inFlight_.
            auto completion = inFlight_->completion;
            co_await detail::RunCompletion::wait(completion);
        }
        // Configuration and generation are taken with no await between them, so both belong to the
        // same moment.
        const auto configuration = configuration_;
        const auto generation = syncGeneration_;
        const auto repository = makeRepository(configuration);
        SyncRepoStatus status;
        try {
            co_await repository.validateWorkingTree();
            status = co_await repository.readStatus();
        } catch (const GitProcessError& error) {
            throw SyncFailure(mapProcessError(error));
        }
        if (syncGeneration_ == generation) co_return status;
        // A run started while the status was read: it may have changed what
        // was read, so read again once it is over.
        if (retries == 4) {
            // With retries counting from 0, this is reached after the fifth disturbed read, which
            // bounds the wait when syncs keep starting.
            throw SyncFailure(SyncError::gitFailure(
                "<status>", -1, "The repository kept changing while status was being read. Try again."));
        }
        ++retries;
    }
}

asio::awaitable<SyncOutcome> WorkspaceSyncService::syncOnActor() {
    // Refused before the generation rises or a task exists, so no event is emitted and status
    // readers are not disturbed.
    if (!configuration_.isEnabled) co_return sync_outcome::RefusedNotEnabled{};
    if (inFlight_) {
        auto completion = inFlight_->completion;
        co_return co_await detail::RunCompletion::wait(completion);
    }
    // From the inFlight_ test to its assignment below there is no await, so two sync calls on the
    // actor cannot both start a run. Adding one in between would break that.
    ++syncGeneration_;
    auto run = std::make_shared<SyncRun>();
    auto completion = run->completion;
    // The configuration is captured by value, so a later update cannot change a run under way. The
    // captured this is why the service must outlive the task.
    auto body = [this, configuration = configuration_, completion](std::stop_token stop) {
        return runSync(configuration, completion, std::move(stop));
    };
    auto done = [completion](concurrency::TaskOutcome<SyncOutcome> outcome) {
        // A cancel that lands after the body produced its outcome must not
        // turn it into another one: the body's own outcome matches the
        // terminal event it emitted.
        if (auto recorded = completion->recorded()) {
            completion->finish(std::move(*recorded));
        } else if (outcome.hasValue()) {
            completion->finish(std::move(outcome.value()));
        } else {
            // Neither a recorded outcome nor a value exists, yet waiters still need an answer, so
            // they get the cancelled failure.
            completion->finish(sync_outcome::Failed{SyncError::cancelled()});
        }
    };
    run->task = concurrency::spawnTask(executor(), std::move(body), std::move(done));
    inFlight_ = run;
    SyncOutcome outcome = co_await detail::RunCompletion::wait(completion);
    // Joiners return earlier and leave the slot alone; the starter clears it, after checking that
    // it still holds this very run.
    if (inFlight_ == run) inFlight_.reset();
    co_return outcome;
}

asio::awaitable<void> WorkspaceSyncService::emit(SyncEvent event) {
    // Awaiting the sink holds the run until the event has been received, which keeps events in
    // order.
    if (eventSink_) co_await eventSink_->receive(std::move(event));
}

asio::awaitable<SyncOutcome> WorkspaceSyncService::runSync(SyncServiceConfiguration configuration,
                                                           std::shared_ptr<detail::RunCompletion> completion,
                                                           std::stop_token stop) {
    // A cancelled run still reports its end to the sink; cancellation is
    // tested where the pipeline says and noticed by the runner during git.
    co_await asio::this_coro::throw_if_cancelled(false);
    sync_event::OperationStarted started;
    co_await emit(started);
    // Carries the exception out of the handler, because co_await is not allowed inside a catch
    // block and reporting the failure has to await the sink.
    std::exception_ptr failure;
    try {
        SyncOutcome outcome = co_await performPhases(std::move(configuration), stop);
        // Recorded before returning, so the task's completion handler finds it even if a cancel
        // arrives in between. A paused run comes through here as well, as an ordinary outcome.
        completion->record(outcome);
        co_return outcome;
    } catch (...) {
        failure = std::current_exception();
    }
    RunFailure reported = classify(failure);
    if (reported.isCancellation) {
        sync_event::Cancelled event;
        co_await emit(event);
    } else {
        sync_event::Failed event{reported.error};
        co_await emit(event);
    }
    // The event above took its own copy of the error, so it can be moved here; event and outcome
    // carry the same failure.
    SyncOutcome outcome = sync_outcome::Failed{std::move(reported.error)};
    completion->record(outcome);
    co_return outcome;
}

}  // namespace sorvane::workspace
