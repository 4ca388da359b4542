/*
 * Builds the text of one error value by chaining: text and number each append a labelled entry to
 * values_, and str puts them in parentheses after the name.
 */
#include "platform/text/CaseDescription.h"

namespace sorvane::platform {

CaseDescription::CaseDescription(std::string_view caseName) : name_(caseName) {}

void CaseDescription::beginValue(std::string_view label)
{
    if (!values_.empty()) values_ += ", ";
    values_ += label;
    values_ += ": ";
}

CaseDescription& CaseDescription::text(std::string_view label, std::string_view value)
{
    beginValue(label);
    values_ += '"';
    for (const char c : value) {
        // Keeps a quote inside the value from reading as its end: a"b is written a\"b.
        if (c == '"' || c == '\\') values_ += '\\';
        values_ += c;
    }
    values_ += '"';
    return *this;
}

CaseDescription& CaseDescription::number(std::string_view label, std::int64_t value)
{
    beginValue(label);
    // std::to_string of an integer does not depend on the locale.
    values_ += std::to_string(value);
    return *this;
}

std::string CaseDescription::str() const
{
    if (values_.empty()) return name_;
    return name_ + "(" + values_ + ")";
}

}  // namespace sorvane::platform
