#pragma once

#include "workspace/models/engine/JinjaLexer.h"
#include "workspace/models/engine/JinjaSyntax.h"

#include <vector>

namespace sorvane::workspace::engine::jinja {

/// Builds the statement tree of a lexed template: `if`/`elif`/`else`, `for` with an
/// optional filter and `else`, and `set` of a name or a namespace attribute. Any other
/// tag, an unknown filter or test, or nesting past `maxDepth` (expressions and blocks
/// alike) throws EngineError(TemplateError) naming the line.
Body parseTemplate(const std::vector<Segment>& segments, int maxDepth);

}  // namespace sorvane::workspace::engine::jinja
