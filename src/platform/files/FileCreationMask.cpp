/*
 * Reads the umask from the text of /proc/self/status and derives a new file's mode from it.
 */
#include "platform/files/FileCreationMask.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace sorvane::platform {

mode_t fileCreationMask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) != 0) continue;
        char* end = nullptr;
        const unsigned long mask = std::strtoul(line.c_str() + 6, &end, 8);
        // An end pointer that has not moved means no octal digit was read; that, or a value above
        // 0777, ends in the 022 fallback.
        if (end != line.c_str() + 6 && mask <= 0777) return static_cast<mode_t>(mask);
        break;
    }
    return 022;
}

mode_t usualNewFileMode() { return 0666 & ~fileCreationMask(); }

}  // namespace sorvane::platform
