/*
 * Holds one of four alternatives, so progress counts exist only while indexing and a message only
 * after a failure.
 */
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace sorvane::workspace {

/// The state of the search index as the workspace shows it.
struct WorkspaceSearchState {
    struct Indexing {
        std::int64_t completed = 0;
        std::int64_t total = 0;
        bool operator==(const Indexing&) const = default;
    };
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Ready {
        bool operator==(const Ready&) const = default;
    };

    // Idle is spelled out because a default-constructed variant takes its first alternative, here
    // Indexing with 0 of 0.
    std::variant<Indexing, Failed, Idle, Ready> value = Idle{};

    bool operator==(const WorkspaceSearchState&) const = default;
};

}  // namespace sorvane::workspace
