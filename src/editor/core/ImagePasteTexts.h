#pragma once

#include "editor/core/ImagePastePort.h"

#include <string>

namespace sorvane::editor {

// The questions of pasting and renaming pictures, localised, as data.

/// "Rename Image" with the picture's `name` in the field, Rename and Cancel.
ImageRenameAlert imageRenameAlert(const std::string& name);

/// The folder chooser's message when a pasted picture could not be written.
std::string imagePasteFolderMessage();

}  // namespace sorvane::editor
