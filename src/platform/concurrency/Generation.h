#pragma once

#include <atomic>
#include <cstdint>

namespace sorvane::concurrency {

/// Tells current results from outdated ones: each new request takes a token
/// with advance(), and a result is applied only while its token is current.
/// Thread-safe.
///
///     auto token = searchGeneration_.advance();
///     ... later, with the result:
///     if (!searchGeneration_.isCurrent(token)) return;  // a newer search started
class Generation {
public:
    using Token = std::uint64_t;

    /// Starts a new generation; every earlier token becomes outdated.
    Token advance() { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    Token current() const { return value_.load(std::memory_order_acquire); }
    bool isCurrent(Token token) const { return token == current(); }

private:
    std::atomic<Token> value_{0};
};

}  // namespace sorvane::concurrency
