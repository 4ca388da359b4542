/*
 * Folds values, optionals and ranges one after another into a running seed, so the order of the
 * calls affects the result.
 */
#pragma once

// Hash combining for the value types that sit in hashed containers.

#include <cstddef>
#include <functional>
#include <optional>

namespace sorvane::workspace::detail {

template <class T>
void hashInto(std::size_t& seed, const T& value)
{
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

template <class T>
void hashInto(std::size_t& seed, const std::optional<T>& value)
{
    // An empty optional still mixes in a marker and changes the seed.
    if (value) hashInto(seed, *value);
    else hashInto(seed, std::size_t{0x5bd1e995});
}

template <class Range>
void hashRangeInto(std::size_t& seed, const Range& range)
{
    for (const auto& item : range) hashInto(seed, item);
    // The length separates neighbouring ranges: {1, 2} then {3} feeds different input than {1}
    // then {2, 3}.
    hashInto(seed, static_cast<std::size_t>(std::size(range)));
}

}  // namespace sorvane::workspace::detail
