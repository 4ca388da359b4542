#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace sorvane::exporting {

/// The value of a page script's answer in JSON text, as the page wrote it.
/// A page's texts may hold half of a surrogate pair (a formula's \char"D800,
/// a script's String.fromCharCode), written as a lone \uD800 escape, which
/// no UTF-8 text can hold: each such half reads as U+FFFD, so the rest of
/// the answer survives. Text that is no JSON at all gives null. Any thread.
nlohmann::json parseScriptResultJSON(std::string_view text);

}  // namespace sorvane::exporting
