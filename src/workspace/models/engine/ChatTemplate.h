#pragma once

#include "workspace/models/engine/TemplateLimits.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace sorvane::workspace::engine {

namespace jinja {
struct Node;
}

/// A model's chat template: the Jinja subset chat templates are written in, read
/// with `trim_blocks` and `lstrip_blocks` as the model's own tooling renders them.
/// It offers `if`/`elif`/`else`, `for` (with `loop`), `set` (with `namespace()`),
/// the usual operators, slices, string and dict methods, a few filters and tests
/// and `raise_exception`; `tojson` writes JSON as Python's json.dumps does with
/// ensure_ascii off. A template reaches nothing outside the values it is given,
/// and every render is bounded by the limits. Immutable once compiled, so one
/// template may render on several threads at once.
class ChatTemplate {
public:
    /// Throws EngineError(TemplateError) naming the line of a syntax error or of
    /// nesting past `limits.maxDepth`.
    static ChatTemplate compile(std::string_view source, TemplateLimits limits = {});

    /// Renders with `variables` (a JSON object: `messages`, `add_generation_prompt`,
    /// `enable_thinking`, ...). Throws EngineError(TemplateError): for a fault in the
    /// template, naming its line; for a limit reached; or with the template's own
    /// message when it calls `raise_exception`. Ordered JSON, since a template may
    /// print a dict, and Python keeps a dict's keys in the order they came.
    std::string render(const nlohmann::ordered_json& variables) const;

private:
    struct Compiled;
    explicit ChatTemplate(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace sorvane::workspace::engine
