/*
 * Reads the test folders from environment variables and throws when one is unset, so a test stops
 * there instead of working on a wrong path.
 */
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <stdexcept>

namespace sorvane::test {
namespace {
std::filesystem::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, since it would turn into a relative path.
    if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set (run the test through ctest)");
    return value;
}
}  // namespace

std::filesystem::path sourceDirectory() { return fromEnvironment("SORVANE_SOURCE_DIR"); }
std::filesystem::path binaryDirectory() { return fromEnvironment("SORVANE_BINARY_DIR"); }
std::filesystem::path resourceDirectory() { return fromEnvironment("SORVANE_RESOURCE_DIR"); }

}  // namespace sorvane::test
