#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::editor {

// ---- Renaming a pasted picture ------------------------------------------------
//
// A picture in a document's picture folder can be renamed from the editor;
// the file moves within that folder and every image reference to it in the
// text follows. Blocking file checks; any thread.

/// The document's own picture, as a rename request must name it: `image`
/// lies directly in the document's picture folder (both compared in their
/// standardised form) and something exists at its path.
bool isDocumentPicture(const std::filesystem::path& image, const std::filesystem::path& document);

/// A rename the user's entry allows: where the file goes and the reference
/// texts (relative to the document's folder, percent-encoded) to replace.
struct ImageRenamePlan {
    std::filesystem::path newImage;
    std::string oldReference;
    std::string newReference;

    bool operator==(const ImageRenamePlan&) const = default;
};

/// The plan for renaming `image` to `typedName`, or nothing when the entry
/// is refused: empty once white space is trimmed, "." or "..", holding "/"
/// or "\", with an extension other than the image's (case aside), naming
/// the image itself or an existing entry, or leaving the image's folder.
/// A name without an extension gets the image's.
std::optional<ImageRenamePlan> planImageRename(const std::filesystem::path& image, std::string_view typedName,
                                               const std::filesystem::path& document);

/// The text with white space and line breaks (Unicode's) removed at both ends.
std::string trimmedName(std::string_view name);

}  // namespace sorvane::editor
