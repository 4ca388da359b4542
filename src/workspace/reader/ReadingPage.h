#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

namespace sorvane::workspace {

/// Calls into the reading script of the reader's page. Implemented over the
/// web view; a test gives its own.
class ReadingPage {
public:
    /// The value the script answered (null for null and undefined), or
    /// nothing when the call failed.
    using Answer = std::function<void(std::optional<nlohmann::json>)>;

    virtual ~ReadingPage() = default;
    /// Runs `body` as an asynchronous function with `arguments` (an object of
    /// texts and numbers); `done` runs once, later, on the main thread, and
    /// not at all once the page is gone.
    virtual void call(const std::string& body, const nlohmann::json& arguments, Answer done) = 0;
};

}  // namespace sorvane::workspace
