#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::glimpsa::detail {

/// The desktop's content type for a file-name extension (lower case, no
/// dot), or nothing when the type database has no certain answer. Any thread.
std::optional<std::string> contentTypeForExtension(std::string_view pathExtension);

/// Whether a content type is a picture type.
bool isImageType(const std::string& contentType);
/// Whether a content type is SVG.
bool isSVGType(const std::string& contentType);
/// The preferred MIME type of a content type, if it has one.
std::optional<std::string> mimeTypeOf(const std::string& contentType);

}  // namespace sorvane::glimpsa::detail
