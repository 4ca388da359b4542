#pragma once

#include <asio/awaitable.hpp>
#include <asio/error.hpp>

#include <cassert>
#include <exception>
#include <stop_token>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

namespace sorvane::concurrency {

struct TaskCancelled {
    bool operator==(const TaskCancelled&) const = default;
};
struct TaskTimedOut {
    bool operator==(const TaskTimedOut&) const = default;
};
struct TaskFailed {
    std::string message;
    bool operator==(const TaskFailed&) const = default;
};

/// How a task ended: with its value, cancelled, timed out or failed. A
/// cancelled or timed-out task never looks like a success. Default-constructed
/// it reads as cancelled, the one outcome that claims nothing.
template <class T>
struct TaskOutcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    std::variant<TaskCancelled, Value, TaskTimedOut, TaskFailed> state;

    static TaskOutcome success(Value value = {}) { return {decltype(state)(std::in_place_index<1>, std::move(value))}; }
    static TaskOutcome cancelled() { return {TaskCancelled{}}; }
    static TaskOutcome timedOut() { return {TaskTimedOut{}}; }
    static TaskOutcome failed(std::string message) { return {TaskFailed{std::move(message)}}; }

    bool hasValue() const { return state.index() == 1; }
    bool isCancelled() const { return state.index() == 0; }
    bool isTimedOut() const { return state.index() == 2; }
    bool isFailed() const { return state.index() == 3; }

    /// Precondition: hasValue().
    Value& value() {
        assert(hasValue());
        return std::get<1>(state);
    }
    const Value& value() const {
        assert(hasValue());
        return std::get<1>(state);
    }
    /// The failure's message; empty unless isFailed().
    std::string failureMessage() const { return isFailed() ? std::get<3>(state).message : std::string(); }

    bool operator==(const TaskOutcome&) const = default;
};

/// Maps an exception that ended a task to its outcome: Asio's
/// operation_aborted (what cancelled operations throw) is a cancellation.
template <class T>
TaskOutcome<T> outcomeFromException(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::system_error& failure) {
        if (failure.code() == asio::error::operation_aborted) return TaskOutcome<T>::cancelled();
        return TaskOutcome<T>::failed(failure.what());
    } catch (const std::exception& failure) {
        return TaskOutcome<T>::failed(failure.what());
    } catch (...) {
        return TaskOutcome<T>::failed("unknown error");
    }
}

/// Awaits `task` and reports how it ended instead of throwing.
template <class T>
asio::awaitable<TaskOutcome<T>> outcomeOf(asio::awaitable<T> task) {
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return TaskOutcome<T>::success();
        } else {
            T value = co_await std::move(task);
            co_return TaskOutcome<T>::success(std::move(value));
        }
    } catch (...) {
        error = std::current_exception();
    }
    co_return outcomeFromException<T>(error);
}

/// For long loops that do not suspend (a strand cannot deliver an Asio
/// cancellation while they run): ends the task as cancelled once stop was
/// requested.
inline void checkCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
}

}  // namespace sorvane::concurrency
