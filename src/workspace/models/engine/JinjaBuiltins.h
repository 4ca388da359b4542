#pragma once

#include "workspace/models/engine/JinjaValue.h"
#include "workspace/models/engine/TemplateLimits.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace sorvane::workspace::engine::jinja {

/// A template fault found while rendering; the renderer adds the line.
class TemplateFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Ranges longer than this are refused, as Jinja's sandbox refuses them.
inline constexpr std::int64_t kMaxRange = 100'000;

/// Throws TemplateFault when a string or list a template builds is over the limits.
void checkSize(const Value& value, const TemplateLimits& limits);

bool isFilterName(std::string_view name);
bool isTestName(std::string_view name);

/// Python's len(): code points of a string, items of a list or dict, numbers of a
/// range, 0 for Undefined. Throws TemplateFault for other kinds.
std::int64_t itemCount(const Value& value);

/// The items a `for` loop visits: a list's items, a dict's keys, a string's
/// characters, a range's numbers; nothing for Undefined. Throws TemplateFault otherwise.
List iterate(const Value& value);

/// Attribute lookup as Jinja does it: a method of the value first, then a dict entry
/// or namespace member; Undefined (carrying the fault text) when neither exists.
Value attribute(const Value& subject, const std::string& name);

/// Calls `range`, `namespace` or a bound method. `raise_exception` throws
/// EngineError(TemplateError) with the template's own message.
Value call(const Value& callee, const List& args, const Dict& keywords, const TemplateLimits& limits);
Value applyFilter(const std::string& name, const Value& subject, const List& args, const Dict& keywords,
                  const TemplateLimits& limits);
bool applyTest(const std::string& name, const Value& subject, const List& args);

}  // namespace sorvane::workspace::engine::jinja
