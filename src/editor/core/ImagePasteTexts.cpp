/*
 * Supplies the wording for pasting and renaming pictures as plain values; nothing here opens a
 * dialog.
 */
#include "editor/core/ImagePasteTexts.h"

#include "platform/l10n/Localization.h"

namespace sorvane::editor {

// The current name passes through unchanged, and the buttons come in the order Rename, Cancel.
ImageRenameAlert imageRenameAlert(const std::string& name) {
    return {SV_L10N("Rename Image", "Image rename alert title"),
            SV_L10N("Choose a new name for this image.", "Image rename alert message"),
            name,
            {SV_L10N("Rename", "Image rename button"), SV_L10N("Cancel", "Alert button")}};
}

std::string imagePasteFolderMessage() {
    return SV_L10N("Choose the folder containing this Markdown file to save the pasted image.",
                   "Image paste permission message");
}

}  // namespace sorvane::editor
