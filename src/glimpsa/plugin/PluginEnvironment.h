#pragma once

#include "glimpsa/ExtensionPage.h"
#include "glimpsa/plugin/glimpsa.h"
#include "platform/defaults/UserDefaults.h"

#include <memory>

namespace sorvane::glimpsa {

/// A host's environment in the plug-in's own terms.
struct PluginEnvironment {
    std::shared_ptr<platform::UserDefaults> suite;
    SystemPrefersDark systemPrefersDark;

    /// Opens the named settings domain (none, or a name that is not a plain
    /// file name, gives no suite) and takes the host's dark-scheme answer,
    /// else the desktop portal's.
    static PluginEnvironment from(const GlimpsaEnvironment* environment);
};

}  // namespace sorvane::glimpsa
