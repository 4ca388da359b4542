#pragma once

#include <stdexcept>
#include <string>

namespace sorvane::workspace::engine {

enum class EngineErrorCode {
    FileUnreadable,
    MalformedWeights,
    MissingTensor,
    UnsupportedQuantisation,
    MalformedConfig,
    MalformedTokenizer,
    TemplateError,
    ShapeMismatch,
    Cancelled,
    /// The model comes with no chat template, so a chat cannot be rendered.
    MissingChatTemplate,
};

/// A load or run failure of the on-device engine. The text names the file and,
/// where there is one, the tensor or key at fault.
class EngineError : public std::runtime_error {
public:
    EngineError(EngineErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}

    EngineErrorCode code() const { return code_; }

private:
    EngineErrorCode code_;
};

}  // namespace sorvane::workspace::engine
