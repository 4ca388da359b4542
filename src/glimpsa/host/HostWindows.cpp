#include "glimpsa/host/HostWindows.h"

#include <cstdio>

namespace sorvane::glimpsa::host {

int runDataWindow(const LoadedPlugin&, const std::filesystem::path&)
{
    std::fprintf(stderr, "glimpsa-host: the window modes are not available in this build.\n");
    return 1;
}

int runViewWindow(const LoadedPlugin&, const std::filesystem::path&)
{
    std::fprintf(stderr, "glimpsa-host: the window modes are not available in this build.\n");
    return 1;
}

}  // namespace sorvane::glimpsa::host
