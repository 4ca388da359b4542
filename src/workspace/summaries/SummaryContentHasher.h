#pragma once

#include <string>
#include <string_view>

namespace sorvane::workspace {

/// Content hashes and configuration fingerprints of summaries.
namespace SummaryContentHasher {

/// The SHA-256 of the text's exact UTF-8 bytes as 64 lower-case hex digits
/// (no normalisation: composed and decomposed spellings hash apart). Any
/// thread; never fails.
std::string hash(std::string_view text);

}  // namespace SummaryContentHasher

}  // namespace sorvane::workspace
