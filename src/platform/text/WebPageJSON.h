#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace sorvane::platform {

/// The value of JSON text a web page wrote: a script's answer or a message
/// body. A page's strings are UTF-16 and may hold half of a surrogate pair
/// (a formula's \char"D800, a script's String.fromCharCode, an insert inside
/// an emoji), which its JSON writes as a lone \uD800 escape that no UTF-8
/// text can hold: each such half reads as U+FFFD, so the rest of the value
/// survives. Text that is no JSON at all gives null. Pure; any thread.
nlohmann::json parseWebPageJSON(std::string_view text);

}  // namespace sorvane::platform
