#pragma once

#include "glimpsa/host/LoadedPlugin.h"

#include <filesystem>

namespace sorvane::glimpsa::host {

/// Shows the data reply in a 900×900 window whose web view serves the
/// reply's "cid:" attachments; returns the exit status once the window
/// closes (Space or Escape close it).
int runDataWindow(const LoadedPlugin& plugin, const std::filesystem::path& file);

/// Shows the plug-in's view preview in a window; the same keys close it.
int runViewWindow(const LoadedPlugin& plugin, const std::filesystem::path& file);

}  // namespace sorvane::glimpsa::host
