/*
 * Resolves a library file under the resource folder and optionally loads it as text. The path
 * lookup does the searching, and the text reader builds on it, turning each kind of failure into
 * an empty result.
 */
#include "render/highlighter/VendorFiles.h"

#include "platform/files/FileReading.h"
#include "platform/paths/ResourcePaths.h"
#include "platform/text/Utf8.h"

#include <system_error>

namespace sorvane::render::MarkdownHTML {
namespace {

bool isRegularFile(const std::filesystem::path& path)
{
    // The error_code overload reports a failed query as false instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

std::optional<std::filesystem::path> vendorFileURL(std::string_view name, std::string_view extension,
                                                   std::string_view subdirectory)
{
    const std::filesystem::path& root = platform::resourceDirectory();
    // A relative root would resolve against the working directory, so it counts as no root.
    if (root.empty() || !root.is_absolute()) return std::nullopt;
    std::string fileName(name);
    // An empty extension adds no dot: "mermaid.min" with "js" becomes "mermaid.min.js".
    if (!extension.empty()) fileName += "." + std::string(extension);
    if (!subdirectory.empty()) {
        std::filesystem::path inSubfolder = root / std::filesystem::path(std::string(subdirectory)) / fileName;
        if (isRegularFile(inSubfolder)) return inSubfolder;
    }
    std::filesystem::path atTop = root / fileName;
    if (isRegularFile(atTop)) return atTop;
    return std::nullopt;
}

std::optional<std::string> vendorFileText(std::string_view name, std::string_view extension,
                                          std::string_view subdirectory)
{
    const auto path = vendorFileURL(name, extension, subdirectory);
    if (!path) return std::nullopt;
    auto text = platform::readWholeFile(*path);
    // The read may succeed and still be refused here, so callers can rely on valid UTF-8.
    if (!text || !platform::isValidUtf8(text.value())) return std::nullopt;
    return std::move(text.value());
}

}  // namespace sorvane::render::MarkdownHTML
