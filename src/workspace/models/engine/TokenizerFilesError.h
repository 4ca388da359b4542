#pragma once

#include <stdexcept>
#include <string>

namespace sorvane::workspace::engine {

/// A request a model's tokenizer files cannot answer.
class TokenizerFilesError : public std::runtime_error {
public:
    enum class Code {
        /// None of tokenizer_config.json, chat_template.jinja and chat_template.json holds a template.
        missingChatTemplate,
    };
    TokenizerFilesError(Code code, const std::string& message) : std::runtime_error(message), code_(code) {}
    Code code() const { return code_; }

private:
    Code code_;
};

}  // namespace sorvane::workspace::engine
