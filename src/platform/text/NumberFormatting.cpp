/*
 * Turns numbers into text with std::to_chars, which ignores the locale, so the decimal separator
 * is a point everywhere. The floating-point functions treat infinity and NaN as 0.
 */
#include "platform/text/NumberFormatting.h"

#include <array>
#include <charconv>
#include <cmath>

namespace sorvane::platform {

std::string formatFixed(double value, int decimals)
{
    if (!std::isfinite(value)) value = 0;
    if (decimals < 0) decimals = 0;
    // 309 integer digits at most, plus the decimals asked for.
    std::string buffer(static_cast<std::size_t>(330 + decimals), '\0');
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
    return buffer;
}

std::string formatShortest(double value)
{
    if (!std::isfinite(value)) value = 0;
    if (value == 0) value = 0;  // writes "-0" as "0"
    // Fixed notation has no exponent, so 5e-324 alone takes 326 characters.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return std::string(buffer.data(), result.ptr);
}

std::string formatShortestKeepingPoint(double value)
{
    std::string text = formatShortest(value);
    // A whole number comes back without a point: 3 gives "3" and becomes "3.0", while "2.5" stays
    // as it is.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string formatInteger(long long value)
{
    // The longest 64-bit value takes 20 characters with its sign.
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

}  // namespace sorvane::platform
