/*
 * Forwards to the platform digest, so callers need only this header.
 */
#include "workspace/library/Sha256Hex.h"

#include "platform/crypto/Sha256.h"

namespace sorvane::workspace {

std::string sha256Hex(std::string_view bytes)
{
    return platform::sha256Hex(bytes);
}

}  // namespace sorvane::workspace
