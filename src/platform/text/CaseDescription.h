#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sorvane::platform {

/// The plain textual form of one value of an error enumeration: its case name,
/// then its values in parentheses, each with its label, texts quoted:
/// `database(message: "disk I/O error", code: 10)`. A case without values is
/// its name alone. For logs and fallback messages, not for end users.
class CaseDescription {
public:
    explicit CaseDescription(std::string_view caseName);

    /// A text value, quoted, with `"` and `\` escaped.
    CaseDescription& text(std::string_view label, std::string_view value);
    CaseDescription& number(std::string_view label, std::int64_t value);

    std::string str() const;

private:
    void beginValue(std::string_view label);

    std::string name_;
    std::string values_;
};

}  // namespace sorvane::platform
