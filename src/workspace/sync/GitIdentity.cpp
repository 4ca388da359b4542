/*
 * Spells a commit identity as four git arguments: two -c pairs.
 */
#include "workspace/sync/GitIdentity.h"

namespace sorvane::workspace {

std::vector<std::string> GitIdentity::configArguments() const {
    return {"-c", "user.name=" + name, "-c", "user.email=" + email};
}

}  // namespace sorvane::workspace
