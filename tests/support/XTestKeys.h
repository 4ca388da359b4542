#pragma once

#include <X11/keysym.h>

#include <initializer_list>
#include <string>

namespace sorvane::test {

// Key presses through the X server (XTEST), so that they travel GTK's and
// WebKit's whole route, shortcuts included.

/// The display is X11 and the XTEST extension's library loads.
bool haveRealKeyboard();

/// Presses and releases `key` while `modifiers` are held.
/// Keys are X key symbols (XK_v, XK_Control_L, ...).
void pressKey(unsigned long key, std::initializer_list<unsigned long> modifiers = {});

/// Types `text`: ASCII letters, digits, blanks and "." only.
void typeText(const std::string& text);

}  // namespace sorvane::test
