#pragma once

#include "support/XTestKeys.h"

namespace sorvane::document {
class DocumentWindowController;
}

namespace sorvane::document::test {

using sorvane::test::haveRealKeyboard;
using sorvane::test::pressKey;
using sorvane::test::typeText;

/// Gives the window the X input focus and the editor page the keyboard
/// focus, as a click would; false when that did not happen in time.
bool focusEditorPage(DocumentWindowController& window);

}  // namespace sorvane::document::test
