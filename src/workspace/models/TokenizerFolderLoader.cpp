/*
 * Builds a new TokenizerBridge on each call around what fromFolder reads, keeping nothing between
 * calls.
 */
#include "workspace/models/TokenizerFolderLoader.h"

#include "workspace/models/TokenizerBridge.h"

namespace sorvane::workspace {

std::shared_ptr<const engine::Tokenizer> TokenizerFolderLoader::operator()(const std::filesystem::path& folder) const {
    return std::make_shared<TokenizerBridge>(engine::PretrainedTokenizer::fromFolder(folder));
}

}  // namespace sorvane::workspace
