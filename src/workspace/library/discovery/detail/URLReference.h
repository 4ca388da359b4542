#pragma once

#include <string>
#include <string_view>

namespace sorvane::workspace::detail {

/// True when `text` is a valid URI reference (RFC 3986 characters, "%"
/// escapes well formed, at most one "#") that begins with a scheme and ":".
/// A destination with a space or a non-ASCII character is no URL, so it is
/// taken as a path.
bool isURLWithScheme(std::string_view text);


/// `text` with every byte outside ASCII letters, digits and
/// "-._~!$&'*+,;=:@/" written as "%XX" (upper-case hex): the characters a
/// URL path may hold literally, less "#?%()[]<>", which would end the path
/// or the Markdown link destination.
std::string percentEncodedNoteTarget(std::string_view text);

}  // namespace sorvane::workspace::detail
