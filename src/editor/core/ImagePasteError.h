#pragma once

#include <string>

namespace sorvane::editor {

/// Why a picture could not be pasted; each carries its user message.
enum class ImagePasteError {
    noImage = 1,           ///< the clipboard's picture could not be read
    destination = 2,       ///< the written file has no path relative to the document
    folderValidation = 3,  ///< another folder than the document's was chosen
    insertion = 4,         ///< the editor page did not take the reference
};

/// The localised message of `error`.
std::string imagePasteErrorMessage(ImagePasteError error);

}  // namespace sorvane::editor
