/*
 * An exception whose cause is a variant that code can inspect and whose message is derived from
 * that cause. The named factories wrap a case and pass it to the one constructor, which fills in
 * the text.
 */
#pragma once

#include "workspace/models/LocalModelRole.h"

#include <exception>
#include <string>
#include <variant>

namespace sorvane::workspace {

/// The failures model runtimes report; what() is the user-facing text.
class LocalRuntimeError : public std::exception {
public:
    struct ModelNotReady { LocalModelRole role; bool operator==(const ModelNotReady&) const = default; };
    struct LoadFailed {
        LocalModelRole role;
        // Appended to the role's label in the user-facing text, so it should be readable on its
        // own.
        std::string message;
        bool operator==(const LoadFailed&) const = default;
    };
    struct TimedOut { double seconds = 0; bool operator==(const TimedOut&) const = default; };
    struct EmptyOutput { bool operator==(const EmptyOutput&) const = default; };
    struct EmptyInput { bool operator==(const EmptyInput&) const = default; };

    using Value = std::variant<ModelNotReady, LoadFailed, TimedOut, EmptyOutput, EmptyInput>;

    static LocalRuntimeError modelNotReady(LocalModelRole role) { return LocalRuntimeError(ModelNotReady{role}); }
    static LocalRuntimeError loadFailed(LocalModelRole role, std::string message) {
        return LocalRuntimeError(LoadFailed{role, std::move(message)});
    }
    static LocalRuntimeError timedOut(double seconds) { return LocalRuntimeError(TimedOut{seconds}); }
    static LocalRuntimeError emptyOutput() { return LocalRuntimeError(EmptyOutput{}); }
    static LocalRuntimeError emptyInput() { return LocalRuntimeError(EmptyInput{}); }

    explicit LocalRuntimeError(Value value);

    const Value& value() const { return value_; }
    const std::string& description() const { return description_; }
    // Points into description_, so the text is valid only as long as this exception object.
    const char* what() const noexcept override { return description_.c_str(); }
    // Comparing the values is enough, since the description follows from them.
    bool operator==(const LocalRuntimeError& other) const { return value_ == other.value_; }

private:
    // Must stay declared before description_: members are initialised in declaration order, and
    // the description is computed from this one.
    Value value_;
    std::string description_;
};

/// `value` as printf's "%.0f" writes it in the C locale, whatever the
/// process locale (a German locale must not change error texts).
std::string formatWholeSeconds(double value);

}  // namespace sorvane::workspace
