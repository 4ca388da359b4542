/*
 * Loads a preview's source text and lets it through only as valid UTF-8, so page building never
 * starts from malformed bytes.
 */
#include "glimpsa/PreviewFileReading.h"

#include "platform/files/FileReading.h"
#include "platform/text/Utf8.h"

namespace sorvane::glimpsa {

platform::FileResult<std::string> readPreviewText(const std::filesystem::path& file)
{
    auto bytes = platform::readWholeFile(file);
    if (!bytes) return bytes.error();
    if (!platform::isValidUtf8(bytes.value()))
        return platform::FileError{platform::FileErrorKind::other, 0,
                                   "Could not read “" + file.string() + "”: the text is not in UTF-8."};
    // Moved, so a large file isn't copied.
    return std::move(bytes.value());
}

}  // namespace sorvane::glimpsa
