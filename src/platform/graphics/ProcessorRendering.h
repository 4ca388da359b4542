#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sorvane::platform {

/// Whether `devices` (the system's "/dev") holds a device OpenGL can draw on:
/// a DRM render node ("dri/renderD*") or NVIDIA's own device files. A display
/// device alone ("dri/card*", as a virtual machine's simple framebuffer has)
/// leaves OpenGL to software.
bool hasGraphicsDevice(const std::filesystem::path& devices);

using EnvironmentLookup = std::function<const char*(const char*)>;

/// The variables to set so that GTK's renderer and WebKit's painting use
/// the processor, for a machine without a graphics device: OpenGL there runs
/// in software, which draws a window slower than the processor does and
/// compiles its shaders afresh on a first start. None with a graphics device;
/// a variable the environment names already is left to it.
std::vector<std::pair<std::string, std::string>> processorRenderingVariables(bool graphicsDevice,
                                                                             const EnvironmentLookup& lookup);

/// Sets those variables in this process for the system's devices. Called
/// first thing in `main`, before any thread starts or the toolkit opens a
/// display; processes started later inherit them.
void preferProcessorRenderingWithoutGraphicsDevice();

}  // namespace sorvane::platform
