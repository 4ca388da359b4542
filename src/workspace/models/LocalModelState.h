/*
 * Models an install state as a variant in which each case carries just the data that has meaning
 * for it. Code builds states with the named factories, queries them with is() and as(), and
 * compares them by case and contents.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace sorvane::workspace {

/// The install state of one model role, as the store publishes it.
struct LocalModelState {
    // The fraction is stored beside the byte counts and is not derived from them, so whoever
    // builds the state must keep them consistent.
    struct Downloading {
        double progress = 0;  // 0 to 1
        std::int64_t downloadedBytes = 0;
        std::int64_t totalBytes = 0;
        bool operator==(const Downloading&) const = default;
    };
    struct Paused {
        std::int64_t downloadedBytes = 0;
        std::int64_t totalBytes = 0;
        bool operator==(const Paused&) const = default;
    };
    struct Failed {
        std::string message;  // the error's user-facing text
        bool operator==(const Failed&) const = default;
    };
    struct Missing { bool operator==(const Missing&) const = default; };
    struct Verifying { bool operator==(const Verifying&) const = default; };
    struct Ready { bool operator==(const Ready&) const = default; };

    using Value = std::variant<Downloading, Paused, Failed, Missing, Verifying, Ready>;
    // Starts as Missing by explicit choice; a plain variant would start as its first alternative,
    // Downloading.
    Value value = Missing{};

    static LocalModelState downloading(double progress, std::int64_t downloadedBytes, std::int64_t totalBytes) {
        return {Downloading{progress, downloadedBytes, totalBytes}};
    }
    static LocalModelState paused(std::int64_t downloadedBytes, std::int64_t totalBytes) {
        return {Paused{downloadedBytes, totalBytes}};
    }
    static LocalModelState failed(std::string message) { return {Failed{std::move(message)}}; }
    static LocalModelState missing() { return {Missing{}}; }
    static LocalModelState verifying() { return {Verifying{}}; }
    static LocalModelState ready() { return {Ready{}}; }

    template <class Case>
    bool is() const { return std::holds_alternative<Case>(value); }
    // Null when another case is held. The pointer refers into value, so assigning a new state
    // makes it unusable.
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value); }

    bool operator==(const LocalModelState&) const = default;
};

/// "downloading(0.5, 10/20)", "ready", ...: for test failures and logs.
std::string describe(const LocalModelState& state);

}  // namespace sorvane::workspace
