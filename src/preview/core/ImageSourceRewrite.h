#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::preview {

/// The Markdown with the destination of every inline image that points to
/// `oldPath` replaced by `newPath` (inserted verbatim); nothing when no
/// destination was replaced. Destinations and `oldPath` are compared in
/// their canonical encoded form (escapes decoded, then encoded again with
/// percentEncodeLinkPath), so "My%20Trip-pictures/1.png" and
/// "<My Trip-pictures/1.png>" both match the encoded path of that file.
/// Images in footnote definitions count too, read as the notes show them.
/// Links, reference-style images, code and images inside an image's
/// description are left alone. Any thread.
std::optional<std::string> replaceImageSource(std::string_view markdown, std::string_view oldPath,
                                              std::string_view newPath);

}  // namespace sorvane::preview
