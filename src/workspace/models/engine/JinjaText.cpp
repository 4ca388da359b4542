/*
 * Decodes UTF-8 into code points and back, and lays out floats and quoted strings the way Python
 * and JSON print them. The functions hold no state and do not call one another. Decoding and
 * encoding are a pair: well-formed text survives the round trip byte for byte, while a malformed
 * byte comes back as the three bytes of U+FFFD. The quoting functions work on bytes instead and
 * pass everything from 0x80 up through untouched.
 */
#include "workspace/models/engine/JinjaText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace sorvane::workspace::engine::jinja {

// The lead byte gives the sequence length and its payload bits. A sequence that fails a check
// costs only its first byte, and decoding resumes at the next one: E2 82 41 gives U+FFFD, U+FFFD,
// then "A".
std::u32string codePoints(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t point = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // The range starts at C2 because C0 and C1 could only begin overlong forms of ASCII.
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        }
        // The length test has to come before the loop, which would otherwise read past the end
        // when the text stops inside a sequence. A length of 0 means the byte cannot start a
        // sequence, such as a stray continuation byte.
        bool valid = length > 0 && i + length <= text.size();
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
            } else {
                // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
                point = (point << 6) | (next & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        if (valid && ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
                      (length == 4 && (point < 0x10000 || point > 0x10FFFF)))) {
            valid = false;
        }
        if (valid) {
            out.push_back(point);
            i += length;
        } else {
            out.push_back(U'\uFFFD');
            ++i;
        }
    }
    return out;
}

// Expects valid code points, such as codePoints yields; surrogates and values past U+10FFFF are
// not filtered out here.
std::string utf8(std::u32string_view points) {
    std::string out;
    out.reserve(points.size());
    for (char32_t p : points) {
        if (p < 0x80) {
            out += char(p);
        } else if (p < 0x800) {
            out += char(0xC0 | (p >> 6));
            out += char(0x80 | (p & 0x3F));
        } else if (p < 0x10000) {
            out += char(0xE0 | (p >> 12));
            out += char(0x80 | ((p >> 6) & 0x3F));
            out += char(0x80 | (p & 0x3F));
        } else {
            out += char(0xF0 | (p >> 18));
            out += char(0x80 | ((p >> 12) & 0x3F));
            out += char(0x80 | ((p >> 6) & 0x3F));
            out += char(0x80 | (p & 0x3F));
        }
    }
    return out;
}

// Wider than C's isspace in the default locale: the separators 0x1C to 0x1F count, as do the
// Unicode spaces. The zero-width space U+200B does not.
bool isPythonSpace(char32_t p) {
    return (p >= 0x09 && p <= 0x0D) || (p >= 0x1C && p <= 0x20) || p == 0x85 || p == 0xA0 || p == 0x1680 ||
           (p >= 0x2000 && p <= 0x200A) || p == 0x2028 || p == 0x2029 || p == 0x202F || p == 0x205F ||
           p == 0x3000;
}

std::string pythonFloat(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // The sign bit is asked for because -0.0 compares equal to 0.0.
    if (value == 0.0) return std::signbit(value) ? "-0.0" : "0.0";
    // The shortest digits that read back as the same double, then Python's layout.
    char buffer[64];
    // Without a precision argument to_chars picks the shortest round-trip digits. A double needs
    // at most 24 characters in this form, so the buffer cannot run out.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const auto e = scientific.find('e');
    std::string mantissa = scientific.substr(0, e);
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    const bool negative = mantissa[0] == '-';
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }
    std::string out = negative ? "-" : "";
    // Exponent layout with at least two exponent digits: 1e16 gives "1e+16" and 0.000015 gives
    // "1.5e-05".
    if (exponent < -4 || exponent >= 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + tail;
    }
    if (exponent < 0) {
        // 0.00123 has digits 123 and exponent -3, so two zeros go between the point and the
        // digits.
        return out + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    // The count of digits before the point. 1234.5 has digits 12345 and exponent 3, so four go in
    // front; 1000.0 has the single digit 1 and is padded with three zeros.
    const auto whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole) {
        return out + digits + std::string(whole - digits.size(), '0') + ".0";
    }
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

// Only the chosen quote is escaped. "it's" is wrapped in double quotes and needs no escape; a text
// holding both kinds gets single quotes, with its single quotes escaped.
std::string pythonQuoted(std::string_view text) {
    const bool useDouble = text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos;
    const char quote = useDouble ? '"' : '\'';
    std::string out(1, quote);
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control
        // characters below; the cast keeps UTF-8 sequences intact.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == quote) {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + quote;
}

// Unlike pythonQuoted, this leaves 0x7F as it is, since JSON requires escapes only below 0x20.
std::string jsonQuoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (byte < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", byte);
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

}  // namespace sorvane::workspace::engine::jinja
