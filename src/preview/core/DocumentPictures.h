#pragma once

#include "platform/files/FileResult.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace sorvane::preview {

// Pictures pasted into a document are stored beside it, in the folder named
// after the document without its last extension plus "-pictures"
// (Trip.md -> Trip-pictures, README -> README-pictures), as 1.png, 2.png, ...

/// The picture folder of a document.
std::filesystem::path pictureFolder(const std::filesystem::path& document);

/// The next free number in `folder` with `fileExtension`: one more than the
/// largest number any entry carries as its whole name before the last
/// extension (7.jpg counts, 007.png counts as 7, cover.png and 3a.png do
/// not), 1 when none does. Fails when the folder cannot be listed (a missing
/// folder counts as empty) or when no larger number exists.
platform::FileResult<std::string> nextPictureFileName(const std::filesystem::path& folder,
                                                      std::string_view fileExtension);

/// Writes `bytes` (as given: the caller supplies PNG data) as the next
/// numbered ".png" file of the document's picture folder, creating the
/// folder. The file appears complete or not at all and never replaces an
/// existing entry: when another writer takes the number first, the next one
/// is tried. Answers the new file's path, or the file system's error.
/// Blocking; any thread.
platform::FileResult<std::filesystem::path> writeDocumentPicture(std::string_view bytes,
                                                                const std::filesystem::path& document);

}  // namespace sorvane::preview
