#pragma once

#include "workspace/github/ProjectStarService.h"

#include <string>
#include <variant>

namespace sorvane::workspace {

/// The state of the project support prompt.
struct ProjectStarStatus {
    /// No check has run yet.
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    /// The last check or star succeeded for this account.
    struct Ready {
        ProjectStarAccount account;
        bool operator==(const Ready&) const = default;
    };
    struct Starring {
        ProjectStarAccount account;
        bool operator==(const Starring&) const = default;
    };
    /// The last check or star failed; the text to show.
    struct Message {
        std::string text;
        bool operator==(const Message&) const = default;
    };

    std::variant<Idle, Checking, Ready, Starring, Message> value = Idle{};

    bool operator==(const ProjectStarStatus&) const = default;
};

}  // namespace sorvane::workspace
