#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::glimpsa {

/// The in-page anchor of a link in a page loaded without a base address
/// ("about:blank#name", or "about:blank%23name"): the rest, percent-decoded
/// (as written when decoding fails); nothing for any other address. An
/// empty rest is an anchor too.
std::optional<std::string> anchorFragment(std::string_view url);

/// The script that scrolls the page to `fragment`: the element with that
/// id, else the first anchor (`a`) of that name, else the first h1-h6 whose
/// unique slug equals the fragment in lower case, else the top for "" and
/// "top"; otherwise the page stays.
std::string anchorScrollScript(std::string_view fragment);

}  // namespace sorvane::glimpsa
