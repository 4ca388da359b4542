#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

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

/// Finds the img sources of one page, left to right. Attribute values
/// before src are skipped whole whatever they hold, src must follow white
/// space (so data-src is not taken), and an unquoted src is not taken. A
/// hand scanner rather than a pattern engine: src values can be megabytes
/// of data URI.
class ImageSourceScanner {
public:
    /// `html` must outlive the scanner.
    explicit ImageSourceScanner(std::string_view html) : html_(html) {}

    /// The first img source at or after `from`; `from` must not go back
    /// before the end of a source found earlier.
    std::optional<ImageSource> find(std::size_t from);

private:
    std::optional<ImageSource> sourceOfTag(std::size_t start);

    std::string_view html_;
    // Where earlier scans of a tag have been. Where a scan goes next depends
    // only on where it is, so a tag whose scan reaches such a place ends as
    // that earlier scan did: without a source, because scans after a found
    // source start beyond all it visited. Without this, thousands of tags
    // that never reach a ">" would each be scanned to the far end.
    std::vector<bool> visited_;
};

}  // namespace sorvane::glimpsa::detail
