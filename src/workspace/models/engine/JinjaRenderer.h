#pragma once

#include "workspace/models/engine/JinjaSyntax.h"
#include "workspace/models/engine/TemplateLimits.h"

#include <string>

namespace sorvane::workspace::engine::jinja {

/// Runs a parsed template over `variables` (a Dict value) within `limits`. The only
/// functions it offers are `range`, `namespace` and `raise_exception`: nothing reaches
/// files, the environment or the host. Throws EngineError(TemplateError) naming the
/// line, or carrying the template's own text for `raise_exception`.
std::string renderTemplate(const Body& body, const Value& variables, const TemplateLimits& limits);

}  // namespace sorvane::workspace::engine::jinja
