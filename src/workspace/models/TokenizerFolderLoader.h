#pragma once

#include "workspace/models/engine/Tokenizer.h"

#include <filesystem>
#include <memory>

namespace sorvane::workspace {

/// The tokenizer loading every model runtime hands the engine: the folder's
/// tokenizer files, read strictly, behind a TokenizerBridge. Errors pass
/// unchanged (EngineError naming the file at fault).
struct TokenizerFolderLoader {
    std::shared_ptr<const engine::Tokenizer> operator()(const std::filesystem::path& folder) const;
};

}  // namespace sorvane::workspace
