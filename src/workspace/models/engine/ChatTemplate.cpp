/*
 * Lexes and parses a template once, then renders it any number of times by converting the JSON
 * variables to template values and walking the stored tree. Copies of a ChatTemplate share that
 * tree through a pointer to const.
 */
#include "workspace/models/engine/ChatTemplate.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JinjaLexer.h"
#include "workspace/models/engine/JinjaParser.h"
#include "workspace/models/engine/JinjaRenderer.h"

namespace sorvane::workspace::engine {

struct ChatTemplate::Compiled {
    jinja::Body body;
    TemplateLimits limits;
};

ChatTemplate ChatTemplate::compile(std::string_view source, TemplateLimits limits) {
    auto compiled = std::make_shared<Compiled>();
    compiled->body = jinja::parseTemplate(jinja::lexTemplate(source), limits.maxDepth);
    // Kept with the tree so that each render is held to the limits given at compile time.
    compiled->limits = limits;
    return ChatTemplate(std::move(compiled));
}

std::string ChatTemplate::render(const nlohmann::ordered_json& variables) const {
    if (!variables.is_object()) {
        throw EngineError(EngineErrorCode::TemplateError, "chat template variables must be a JSON object");
    }
    const jinja::Value values = jinja::Value::fromJson(variables, compiled_->limits.maxDepth);
    return jinja::renderTemplate(compiled_->body, values, compiled_->limits);
}

}  // namespace sorvane::workspace::engine
