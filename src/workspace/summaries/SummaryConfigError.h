#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace sorvane::workspace {

/// A failed check of the summary configuration, with its user-facing Chinese
/// description. Compares by case and payload (the time-out numerically, so a
/// NaN time-out equals nothing).
class SummaryConfigError {
public:
    struct LengthRangeInvalid { std::int64_t lower; std::int64_t upper; bool operator==(const LengthRangeInvalid&) const = default; };
    struct InvalidPromptVersion { std::int64_t version; bool operator==(const InvalidPromptVersion&) const = default; };
    struct MaxContentCharactersOutOfRange { std::int64_t limit; bool operator==(const MaxContentCharactersOutOfRange&) const = default; };
    struct InvalidTimeout { double timeout; bool operator==(const InvalidTimeout&) const = default; };
    struct EmptyLanguage { bool operator==(const EmptyLanguage&) const = default; };
    struct EmptyModelName { bool operator==(const EmptyModelName&) const = default; };

    using Value = std::variant<LengthRangeInvalid, InvalidPromptVersion, MaxContentCharactersOutOfRange,
                               InvalidTimeout, EmptyLanguage, EmptyModelName>;

    SummaryConfigError(Value value) : value_(std::move(value)) {}

    const Value& value() const { return value_; }

    /// The description, for instance "摘要长度配置超限：0–50 字，需在 1–200 字之间且下限不超过上限。".
    std::string description() const;

    bool operator==(const SummaryConfigError&) const = default;

private:
    Value value_;
};

}  // namespace sorvane::workspace
