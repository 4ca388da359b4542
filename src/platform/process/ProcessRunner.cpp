/*
 * Runs one child process from a coroutine and collects its exit code and output. runProcess builds
 * the environment, starts the child and then loops: each pass looks at the exit flag, the
 * cancellation and the time limit in that order, then sleeps in pause. The child's callback and
 * the stop token both end that sleep early through one shared Wakeup. Because each pass reads the
 * state afresh, an extra or merged wake-up costs one more check and nothing else. Cancellation and
 * time-out go through stopChild before their error is thrown.
 */
#include "platform/process/ProcessRunner.h"

#include "platform/concurrency/detail/PendingCompletion.h"
#include "platform/process/ControlledProcess.h"

#include <asio/async_result.hpp>
#include <asio/cancellation_state.hpp>
#include <asio/error.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <cmath>
#include <cstring>
#include <mutex>

namespace sorvane::platform {

namespace {

// Copies well-formed sequences unchanged and writes one U+FFFD for each broken one. For E2 82 41
// the length is 3 but the third byte is no continuation, so the skip loop drops 82, stops at 41,
// and the result is U+FFFD followed by "A".
std::string validUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < bytes.size()) {
        unsigned char c = byteAt(i);
        std::size_t length = 0;
        std::uint32_t min = 0;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            // min is the smallest code point that needs this many bytes; C0 80 decodes to 0, which
            // is below 0x80, and is rejected as overlong.
            length = 2, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000;
        }
        // A stray continuation byte or one from F8 up leaves length at 0. The size test must come
        // before the loop, which would otherwise read past the end of a truncated sequence.
        bool good = length > 0 && i + length <= bytes.size();
        // The mask keeps the payload bits of the lead byte: length 3 gives 0xFF >> 4, or 0x0F.
        std::uint32_t code = length ? (c & (0xFF >> (length + 1))) : 0;
        for (std::size_t k = 1; good && k < length; ++k) {
            if ((byteAt(i + k) & 0xC0) != 0x80) good = false;
            else code = (code << 6) | (byteAt(i + k) & 0x3F);
        }
        if (good && (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) good = false;
        if (good) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append("\xEF\xBF\xBD");
            ++i;
            // Skip the continuation bytes of the broken sequence.
            while (i < bytes.size() && (byteAt(i) & 0xC0) == 0x80 && length > 1) {
                // Counting length down limits the skip to the bytes the lead byte announced; stray
                // continuation bytes after them get their own U+FFFD.
                ++i;
                --length;
            }
        }
    }
    return out;
}

/// Lets the runner's wait end early when the child changes or a stop is
/// requested; one wait at a time. A change while no wait is armed is kept, so
/// the next wait ends at once and no wake-up is lost.
class Wakeup {
public:
    void arm(std::shared_ptr<concurrency::detail::PendingCompletion<>> pending) {
        {
            std::lock_guard guard(lock_);
            if (!fired_) {
                pending_ = std::move(pending);
                return;
            }
            // The kept change is used up here, so it ends one wait and not the next one too.
            fired_ = false;
        }
        // Called after the lock is released, so that whatever the completion runs may arm or fire
        // again without a deadlock.
        pending->tryComplete({});
    }
    void fire() {
        std::shared_ptr<concurrency::detail::PendingCompletion<>> pending;
        {
            std::lock_guard guard(lock_);
            pending = std::move(pending_);
            // The move has emptied pending_, so a second fire before the next arm lands here;
            // several such changes merge into one.
            if (!pending) fired_ = true;
        }
        if (pending) pending->tryComplete({});
    }

private:
    std::mutex lock_;
    std::shared_ptr<concurrency::detail::PendingCompletion<>> pending_;
    bool fired_ = false;
};

template <class Token>
auto asyncWaitOrWake(concurrency::Clock& clock, concurrency::Clock::TimePoint deadline,
                     std::shared_ptr<Wakeup> wakeup, Token&& token) {
    return asio::async_initiate<Token, void(std::error_code)>(
        [&clock, deadline, wakeup](auto handler) {
            // The completion callback needs the timer's id before schedule has returned it, hence
            // the shared atomic; 0 means there is no timer to cancel yet.
            auto id = std::make_shared<std::atomic<concurrency::Clock::TimerId>>(0);
            auto pending = concurrency::detail::makePendingCompletion<>(std::move(handler), [&clock, id] {
                if (auto timer = id->load()) clock.cancel(timer);
            });
            wakeup->arm(pending);
            id->store(clock.schedule(deadline, [pending] { pending->tryComplete({}); }));
        },
        token);
}

/// Waits until `deadline`, a change of the child or a cancellation; an
/// interrupted wait counts as finished.
asio::awaitable<void> pause(concurrency::Clock& clock, concurrency::Clock::TimePoint deadline,
                            std::shared_ptr<Wakeup> wakeup) {
    // Takes the error of an aborted wait, which would otherwise be thrown out of the co_await.
    std::error_code ignored;
    co_await asyncWaitOrWake(clock, deadline, std::move(wakeup), asio::redirect_error(asio::use_awaitable, ignored));
}

concurrency::Clock::Duration seconds(double value) {
    return std::chrono::duration_cast<concurrency::Clock::Duration>(std::chrono::duration<double>(value));
}

/// Terminate, kill after the grace, and wait for the exit at most the stop wait.
asio::awaitable<void> stopChild(ControlledProcess& process, concurrency::Clock& clock, ProcessTiming timing,
                                std::shared_ptr<Wakeup> wakeup) {
    process.terminateWithGrace(timing.graceSeconds, clock);
    // With the default times this leaves 3 seconds after the 2 second grace for the kill to show.
    // The function returns at the deadline even if the child has not been seen to exit.
    const auto deadline = clock.now() + seconds(timing.stopWaitSeconds);
    while (!process.flag()->isTerminated() && clock.now() < deadline) {
        co_await pause(clock, std::min(deadline, clock.now() + timing.pollInterval), wakeup);
    }
}

}  // namespace

std::string ProcessOutput::stdoutText() const {
    return validUtf8(standardOutput);
}

// what() gets the prefixed text and detail_ the bare one: "timed out: git fetch" against "git
// fetch".
ProcessRunError::ProcessRunError(Kind kind, std::string detail, const std::string& what)
    : std::runtime_error(what), kind_(kind), detail_(std::move(detail)) {}

ProcessRunError ProcessRunError::launchFailed(std::string message) {
    return ProcessRunError(Kind::launchFailed, message, "launch failed: " + message);
}

ProcessRunError ProcessRunError::timedOut(std::string command) {
    return ProcessRunError(Kind::timedOut, command, "timed out: " + command);
}

ProcessRunError ProcessRunError::cancelled() {
    return ProcessRunError(Kind::cancelled, {}, "cancelled");
}

// The request is taken by value so that the coroutine owns it across suspensions; the clock is
// only referenced.
asio::awaitable<ProcessResult> runProcess(ProcessRequest request, concurrency::Clock& clock, std::stop_token stop) {
    // Without this a cancellation would throw from a co_await in the loop and skip stopChild.
    co_await asio::this_coro::throw_if_cancelled(false);
    const auto state = co_await asio::this_coro::cancellation_state;
    const auto cancelled = [&state, &stop] {
        return state.cancelled() != asio::cancellation_type::none || stop.stop_requested();
    };
    if (cancelled()) throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
    // Written as a negation so that NaN is refused as well.
    if (!(request.timeLimitSeconds > 0)) throw ProcessRunError::timedOut(request.redactedCommand);

    EnvironmentMap environment;
    if (request.inheritEnvironment) {
        environment = childEnvironment(request.baseEnvironment, request.extraEnvironment);
    } else {
        environment = request.baseEnvironment;
        for (const auto& [name, value] : request.extraEnvironment) environment[name] = value;
    }
    for (const auto& name : request.removedEnvironment) environment.erase(name);
    ProcessLaunch launch{request.executable, request.arguments, request.workingDirectory, std::move(environment),
                         request.standardOutputCapacity, request.standardErrorCapacity};
    int error = 0;
    auto process = ControlledProcess::start(launch, error);
    if (!process) {
        std::string message = request.redactedCommand + ": " + std::strerror(error);
        // Redacts the finished message, the system's error text included.
        if (request.redact) message = request.redact(message);
        throw ProcessRunError::launchFailed(std::move(message));
    }
    auto wakeup = std::make_shared<Wakeup>();
    // The callbacks share ownership of the Wakeup, so a late one still finds it alive. An exit
    // before this line is not missed, because the loop checks the flag before its first pause.
    process->setWakeCallback([wakeup] { wakeup->fire(); });
    std::stop_callback onStop(stop, [wakeup] { wakeup->fire(); });

    const auto& timing = request.timing;
    const auto started = clock.now();
    const auto limit = seconds(request.timeLimitSeconds);
    const auto bothAtEnd = [&] {
        return process->standardOutput().reachedEndOfFile() && process->standardError().reachedEndOfFile();
    };
    while (true) {
        // Checked first, so a finished child gives its result even when the limit or a
        // cancellation falls in the same pass.
        if (process->flag()->isTerminated()) {
            // The exit can be seen before the pipes are read to their end, and a grandchild may
            // hold them open. The wait is therefore bounded, and whatever has been read by then is
            // returned.
            const auto drainDeadline = clock.now() + seconds(timing.drainSeconds);
            while (clock.now() < drainDeadline && !bothAtEnd() && !cancelled()) {
                co_await pause(clock, std::min(drainDeadline, clock.now() + timing.pollInterval), wakeup);
            }
            ProcessResult result;
            result.output.exitCode = process->flag()->exitCode();
            result.output.standardOutput = process->standardOutput().data();
            result.output.standardOutputOverflowed = process->standardOutput().overflowed();
            result.output.standardError = process->standardError().data();
            result.redactedCommand = request.redactedCommand;
            co_return result;
        }
        if (cancelled()) {
            co_await stopChild(*process, clock, timing, wakeup);
            throw ProcessRunError::cancelled();
        }
        // Once the limit has passed the run counts as timed out, even if the child exits by itself
        // during stopChild.
        if (clock.now() - started >= limit) {
            co_await stopChild(*process, clock, timing, wakeup);
            throw ProcessRunError::timedOut(request.redactedCommand);
        }
        // Capped at the limit: with 50 ms allowed and 20 ms polls, undisturbed pauses end at about
        // 20, 40 and 50 ms.
        co_await pause(clock, std::min(started + limit, clock.now() + timing.pollInterval), wakeup);
    }
}

}  // namespace sorvane::platform
