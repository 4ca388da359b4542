#pragma once

#include <string_view>

namespace sorvane::workspace::detail {

/// `text` without Unicode white space (line breaks included) at either end.
std::string_view trimmedWhiteSpace(std::string_view text);

/// True when the two texts are equal ignoring case, by the collation of the
/// user's locale (so Turkish dotted and dotless i are told apart where the
/// locale does). Any thread: each thread has its own collator.
bool equalIgnoringCase(std::string_view a, std::string_view b);

/// True when `text` contains `pattern` ignoring case and diacritics, by a
/// primary-strength search in the user's locale. An empty or unsearchable
/// pattern is not contained. Any thread.
bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view pattern);

}  // namespace sorvane::workspace::detail
