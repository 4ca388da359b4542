/*
 * Probes the device folder and, when no graphics device is found, sets environment variables that
 * move drawing to the processor. Probing, choosing the variables and setting them are separate
 * steps. The first two take the device folder and the environment lookup as arguments, so they can
 * run without touching the real system.
 */
#include "platform/graphics/ProcessorRendering.h"

#include <cstdlib>
#include <system_error>

namespace sorvane::platform {

bool hasGraphicsDevice(const std::filesystem::path& devices)
{
    std::error_code error;
    if (std::filesystem::exists(devices / "nvidia0", error) || std::filesystem::exists(devices / "nvidiactl", error))
        return true;
    // A missing or unreadable "dri" folder sets `error`, so the loop is skipped and the answer is
    // false rather than an exception.
    for (std::filesystem::directory_iterator it(devices / "dri", error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

std::vector<std::pair<std::string, std::string>> processorRenderingVariables(bool graphicsDevice,
                                                                             const EnvironmentLookup& lookup)
{
    std::vector<std::pair<std::string, std::string>> variables;
    if (graphicsDevice) return variables;
    // GTK's renderer is chosen by this variable alone, WebKit's painting in
    // each web process by the other.
    for (const auto& [name, value] : {std::pair{"GSK_RENDERER", "cairo"}, std::pair{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"}}) {
        // Only a null result counts as unset; with getenv, a variable set to an empty string is
        // left alone too.
        if (!lookup(name)) variables.emplace_back(name, value);
    }
    return variables;
}

void preferProcessorRenderingWithoutGraphicsDevice()
{
    const auto variables =
        processorRenderingVariables(hasGraphicsDevice("/dev"), [](const char* name) { return std::getenv(name); });
    // setenv copies both strings, so they may go away with `variables`; the final 0 keeps an
    // existing value.
    for (const auto& [name, value] : variables) ::setenv(name.c_str(), value.c_str(), 0);
}

}  // namespace sorvane::platform
