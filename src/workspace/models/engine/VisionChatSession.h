#pragma once

#include "workspace/models/engine/ChatSession.h"
#include "workspace/models/engine/VisionLanguageModel.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

namespace sorvane::workspace::engine {

/// How pictures are prepared before the vision tower sees them.
struct VisionInputOptions {
    std::size_t width = 512;
    std::size_t height = 512;
};

/// One conversation with a vision-language model about one picture: a user
/// message of the picture and a text, with no system instructions, answered by
/// sampling until a stop id or the token budget.
class VisionChatSession {
public:
    VisionChatSession(std::shared_ptr<VisionLanguageModel> model, GenerateParameters parameters,
                      VisionInputOptions input = {});

    /// The reply to `message` about the image file `image`, decoded with special
    /// tokens skipped; one the token budget cut ends with its last whole
    /// character. `stop` is read before every model pass: once raised, the
    /// reply is abandoned with EngineError(Cancelled). Throws
    /// EngineError(FileUnreadable) for a picture that cannot be read, and what
    /// the chat rendering throws.
    std::string respond(const std::string& message, const std::filesystem::path& image, std::stop_token stop = {},
                        const ChatSession::StepObserver& observer = {});

private:
    std::shared_ptr<VisionLanguageModel> model_;
    GenerateParameters parameters_;
    VisionInputOptions input_;
};

}  // namespace sorvane::workspace::engine
