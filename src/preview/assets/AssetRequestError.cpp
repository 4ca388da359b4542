/*
 * Gives each failure reason a fixed English sentence; a value outside the enumerators falls past
 * the switch and yields an empty string.
 */
#include "preview/assets/AssetRequestError.h"

namespace sorvane::preview {

std::string message(AssetRequestError error) {
    switch (error) {
    case AssetRequestError::badURL: return "The asset address is not valid.";
    case AssetRequestError::fileDoesNotExist: return "The file does not exist or cannot be read.";
    case AssetRequestError::notPermitted: return "The file lies outside the document's folders.";
    }
    return {};
}

}  // namespace sorvane::preview
