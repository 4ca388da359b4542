#pragma once

#include "workspace/summaries/SummaryFailure.h"

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

namespace sorvane::workspace {

/// A value or the failure that prevented it; the return type of every
/// fallible summary operation (no exception leaves the module).
template <class T, class E = SummaryFailure>
class SummaryResult {
public:
    SummaryResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    SummaryResult(E error) : state_(std::in_place_index<1>, std::move(error)) {}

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

private:
    std::variant<T, E> state_;
};

template <class E>
class SummaryResult<void, E> {
public:
    SummaryResult() = default;
    SummaryResult(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const E& error() const { assert(!ok()); return *error_; }

private:
    std::optional<E> error_;
};

}  // namespace sorvane::workspace
