#pragma once

#include <string>
#include <string_view>

namespace sorvane::workspace::detail {

/// The NFC form of UTF-8 text (ill-formed bytes read as U+FFFD). Comparing
/// these forms byte by byte is comparing their code points, which makes
/// precomposed and decomposed spellings of a name sort alike.
std::string canonicalForm(std::string_view text);

}  // namespace sorvane::workspace::detail
