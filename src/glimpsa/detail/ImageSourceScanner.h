#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace sorvane::glimpsa::detail {

/// One quoted src attribute of an img tag. `prefix` runs from "<img" through
/// the opening quote, `value` is the text between the quotes, and the match
/// ends after the closing quote (`end`).
struct ImageSource {
    std::size_t begin = 0;
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
    std::size_t end = 0;
};

/// The first img source at or after `from`. Attribute values before src
/// are skipped whole whatever they hold, src must follow white space (so
/// data-src is not taken), and an unquoted src is not taken. A hand scanner
/// rather than a pattern engine: src values can be megabytes of data URI.
std::optional<ImageSource> findImageSource(std::string_view html, std::size_t from);

}  // namespace sorvane::glimpsa::detail
