#pragma once

#include <string>

namespace sorvane::preview {

/// Why an md-asset request gets no file. The page sees a failed load; the
/// message is for logs and tests.
enum class AssetRequestError {
    badURL,            ///< not an md-asset file URL, or no document folder set
    fileDoesNotExist,  ///< missing, unreadable, or not a regular file
    notPermitted,      ///< a file outside the document's allowed folders
};

std::string message(AssetRequestError error);

}  // namespace sorvane::preview
