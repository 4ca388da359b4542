#pragma once

#include "platform/defaults/UserDefaults.h"

#include <memory>

namespace sorvane::preview {

// ---- The two settings stores of the reader ----------------------------------
//
// Most reading settings live in the suite shared with the preview plug-in, so
// that a plug-in preview looks like a document window; the content width, the
// window preferences and the snapshot switch stay in the application's own
// domain. Every function of this module that takes a store pointer accepts
// null for "no such store": reads then give their defaults and writes do
// nothing.

/// The suite shared with the preview plug-in (the domain kSharedSuiteDomain),
/// or null when it cannot be opened. Any thread.
std::shared_ptr<platform::UserDefaults> sharedDefaultsSuite();

/// The application's own defaults domain (kApplicationDefaultsDomain). Any
/// thread.
std::shared_ptr<platform::UserDefaults> standardDefaults();

/// The shared suite when there is one, else the standard defaults: where
/// theme colours, the applied preset and saved looks are kept.
std::shared_ptr<platform::UserDefaults> suiteOrStandardDefaults();

}  // namespace sorvane::preview
