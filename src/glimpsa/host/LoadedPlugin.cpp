/*
 * Opens a plug-in library and collects its entry points as typed function pointers. The interface
 * version is checked before the other symbols are looked up, because their signatures can be
 * relied on only when both sides agree on it. Every refusal closes the module again; success pins
 * it in memory, which keeps the pointers valid in all copies of the result.
 */
#include "glimpsa/host/LoadedPlugin.h"

#include <gmodule.h>

namespace sorvane::glimpsa::host {
namespace {

// The target's own type decides the cast. A symbol that exists but is null counts as missing, and
// the target is then left unchanged.
template <class Function>
bool lookUp(GModule* module, const char* name, Function& function)
{
    gpointer symbol = nullptr;
    if (!g_module_symbol(module, name, &symbol) || !symbol) return false;
    function = reinterpret_cast<Function>(symbol);
    return true;
}

}  // namespace

std::optional<LoadedPlugin> LoadedPlugin::open(const PluginDescription& description, std::string& error)
{
    GModule* module = g_module_open(description.library.c_str(), G_MODULE_BIND_LOCAL);
    if (!module) {
        error = "Could not load the preview plug-in “" + description.library.string() + "”: " + g_module_error();
        return std::nullopt;
    }
    decltype(&glimpsa_abi_version) version = nullptr;
    if (!lookUp(module, "glimpsa_abi_version", version)) {
        error = "“" + description.library.string() + "” is not a preview plug-in.";
        g_module_close(module);
        return std::nullopt;
    }
    if (const unsigned found = version(); found != GLIMPSA_ABI_VERSION) {
        error = "The preview plug-in “" + description.library.string() + "” speaks interface version " +
                std::to_string(found) + "; this host speaks version " + std::to_string(GLIMPSA_ABI_VERSION) + ".";
        g_module_close(module);
        return std::nullopt;
    }
    LoadedPlugin plugin;
    plugin.description_ = description;
    if (!lookUp(module, "glimpsa_provide_reply", plugin.provideReply) ||
        !lookUp(module, "glimpsa_reply_free", plugin.freeReply) ||
        !lookUp(module, "glimpsa_string_free", plugin.freeString)) {
        error = "The preview plug-in “" + description.library.string() + "” lacks its data reply.";
        g_module_close(module);
        return std::nullopt;
    }
    // The view preview is optional but works only as a pair, so finding just one function clears
    // both.
    if (!lookUp(module, "glimpsa_controller_new", plugin.controllerNew) ||
        !lookUp(module, "glimpsa_controller_prepare", plugin.controllerPrepare)) {
        plugin.controllerNew = nullptr;
        plugin.controllerPrepare = nullptr;
    }
    // Done last, since a resident module can no longer be unloaded.
    g_module_make_resident(module);
    return plugin;
}

}  // namespace sorvane::glimpsa::host
