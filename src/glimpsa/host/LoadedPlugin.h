#pragma once

#include "glimpsa/host/PluginDescription.h"
#include "glimpsa/plugin/glimpsa.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _GModule GModule;

namespace sorvane::glimpsa::host {

/// A plug-in library opened with g_module_open whose interface version is
/// the host's. Stays loaded for the host's lifetime (a loaded GTK widget
/// class cannot be unloaded). Main thread.
class LoadedPlugin {
public:
    /// Opens the library; a missing library, a missing entry point or
    /// another interface version give nothing and a message in `error`.
    static std::optional<LoadedPlugin> open(const PluginDescription& description, std::string& error);

    const PluginDescription& description() const { return description_; }

    decltype(&glimpsa_provide_reply) provideReply = nullptr;
    decltype(&glimpsa_reply_free) freeReply = nullptr;
    decltype(&glimpsa_string_free) freeString = nullptr;
    /// Null when the plug-in has no view preview.
    decltype(&glimpsa_controller_new) controllerNew = nullptr;
    decltype(&glimpsa_controller_prepare) controllerPrepare = nullptr;

private:
    PluginDescription description_;
};

}  // namespace sorvane::glimpsa::host
