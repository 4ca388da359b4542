/*
 * Hashes a text's bytes with SHA-256 and joins the pieces of the digest's hex form into one
 * string.
 */
#include "workspace/summaries/SummaryContentHasher.h"

#include "platform/crypto/Sha256.h"

namespace sorvane::workspace::SummaryContentHasher {

std::string hash(std::string_view text)
{
    std::string out;
    out.reserve(64);
    for (const std::string& piece : platform::hexString(platform::sha256(text))) out += piece;
    return out;
}

}  // namespace sorvane::workspace::SummaryContentHasher
