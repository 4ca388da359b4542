/*
 * Gives each way a picture paste can fail its own sentence for the user, passing the English text
 * and a note on its use to SV_L10N.
 */
#include "editor/core/ImagePasteError.h"

#include "platform/l10n/Localization.h"

namespace sorvane::editor {

std::string imagePasteErrorMessage(ImagePasteError error) {
    switch (error) {
    case ImagePasteError::noImage:
        return SV_L10N("The clipboard does not contain an image.", "Image paste error");
    case ImagePasteError::destination:
        return SV_L10N("The pasted image could not be placed next to the Markdown file.",
                       "Image paste destination error");
    case ImagePasteError::folderValidation:
        return SV_L10N("Choose the folder containing this Markdown file.", "Image paste folder validation error");
    case ImagePasteError::insertion:
        return SV_L10N("The pasted image could not be inserted into the document.", "Image paste insertion error");
    }
    // Reached only by a value outside the enumeration, such as 0 cast to it, and gives an empty
    // text. With no default label, compilers can warn when a new enumerator lacks a case.
    return {};
}

}  // namespace sorvane::editor
