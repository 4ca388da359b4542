/*
 * Classifies file names by looking up their lower-cased extension in a set built from the header's
 * ordered list, so that lookup and link order share the same extensions.
 */
#include "platform/filetypes/FileTypes.h"

namespace sorvane::platform {

const std::set<std::string, std::less<>>& markdownFileExtensions()
{
    static const std::set<std::string, std::less<>> extensions(kMarkdownFileExtensionOrder.begin(),
                                                                  kMarkdownFileExtensionOrder.end());
    return extensions;
}

const std::set<std::string, std::less<>>& skippedDirectoryNames()
{
    static const std::set<std::string, std::less<>> names{
        "node_modules", ".git", ".build", "DerivedData", "build", "Pods",
        "Carthage", "vendor", "target", "venv", ".venv", "__pycache__"};
    return names;
}

std::string lowercasedPathExtension(std::string_view fileName)
{
    const auto dot = fileName.rfind('.');
    // A dot at index 0 only marks a hidden name: ".md" has no extension, while ".notes.md" gives
    // "md".
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string extension(fileName.substr(dot + 1));
    for (char& c : extension) {
        // Independent of the locale: bytes outside A to Z, those of UTF-8 characters included,
        // pass through unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

bool isMarkdownFileName(std::string_view fileName)
{
    const auto extension = lowercasedPathExtension(fileName);
    return !extension.empty() && markdownFileExtensions().contains(extension);
}

}  // namespace sorvane::platform
