#pragma once

#include <string>
#include <string_view>

namespace sorvane::workspace::engine::jinja {

// Text helpers that make template output match what Python gives for the same values:
// templates index, slice and strip strings by code point, and print numbers and
// strings the way Python's str() and repr() do.

/// The code points of UTF-8 text; each malformed byte reads as U+FFFD.
std::u32string codePoints(std::string_view text);
std::string utf8(std::u32string_view points);

/// Python's str.isspace() for one code point.
bool isPythonSpace(char32_t point);

/// Python's repr() of a float: shortest round-trip digits, exponent below 1e-4 and from 1e16.
std::string pythonFloat(double value);
/// Python's repr() of a str: single quotes unless the text holds one and no double quote.
std::string pythonQuoted(std::string_view text);
/// A JSON string literal as Python's json.dumps writes it with ensure_ascii off.
std::string jsonQuoted(std::string_view text);

}  // namespace sorvane::workspace::engine::jinja
