#pragma once

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

namespace sorvane::platform {

/// A value or the error that prevented it: the return type of fallible
/// operations of modules from which no exception leaves.
template <class T, class E>
class Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(state_); }
    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { assert(!ok()); return std::get<1>(state_); }

    bool operator==(const Result&) const = default;

private:
    std::variant<T, E> state_;
};

/// Success without a value, or the error.
template <class E>
class Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const E& error() const { assert(!ok()); return *error_; }

    bool operator==(const Result&) const = default;

private:
    std::optional<E> error_;
};

}  // namespace sorvane::platform
