/*
 * Decides whether a picture may be renamed and works out the new path and the link texts, touching
 * the disk only to ask whether an entry exists. planImageRename() takes the typed text through
 * trimming, name, extension and path checks, and the first one that fails yields nothing.
 * isDocumentPicture() is a separate test that planImageRename() does not call, so a caller that
 * needs the picture-folder rule must ask for it as well. Moving the file and replacing the text
 * are left to whoever receives the plan.
 */
#include "editor/core/ImageRename.h"

#include "preview/core/AssetURLs.h"
#include "preview/core/DocumentPictures.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <system_error>

namespace sorvane::editor {
namespace {

// Unicode's White_Space covers the line breaks too (LF, CR, NEL, LS, PS).
bool isWhiteSpaceOrLineBreak(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

// Compares by Unicode case folding, so ".PNG" equals ".png".
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b), U_FOLD_CASE_DEFAULT) == 0;
}

bool entryExists(const std::filesystem::path& path) {
    std::error_code error;
    // A dangling symbolic link is an entry too: renaming onto it would fail.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

std::string trimmedName(std::string_view name) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        // Malformed bytes give a negative code point, which counts as no white space, so trimming
        // stops there and keeps them.
        U8_NEXT(bytes, next, length, c);
        if (!isWhiteSpaceOrLineBreak(c)) break;
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // Stepping back is bounded by start, so text of blanks alone ends up empty. In "  cat \n"
        // start becomes 2 and end 5, which leaves "cat".
        U8_PREV(bytes, start, previous, c);
        if (!isWhiteSpaceOrLineBreak(c)) break;
        end = previous;
    }
    return std::string(name.substr(start, end - start));
}

bool isDocumentPicture(const std::filesystem::path& image, const std::filesystem::path& document) {
    if (preview::standardizedFilePath(image.parent_path()) !=
        preview::standardizedFilePath(preview::pictureFolder(document)))
        return false;
    return entryExists(image);
}

std::optional<ImageRenamePlan> planImageRename(const std::filesystem::path& image, std::string_view typedName,
                                               const std::filesystem::path& document) {
    std::string name = trimmedName(typedName);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return std::nullopt;

    const std::string imageExtension = image.extension().string();
    // For a ".png" image, "cat" becomes "cat.png", while "cat.v2" is refused because ".v2" counts
    // as its extension. A typed ".png" has no extension by the library's rules and becomes
    // ".png.png".
    const std::string typedExtension = std::filesystem::path(name).extension().string();
    if (!typedExtension.empty()) {
        if (!sameIgnoringCase(typedExtension, imageExtension)) return std::nullopt;
    } else {
        name += imageExtension;
    }

    const auto folder = preview::standardizedFilePath(image.parent_path());
    const auto oldImage = preview::standardizedFilePath(image);
    const auto newImage = preview::standardizedFilePath(folder / name);
    // Both sides are standardised, so the comparison with the folder holds only for a name lying
    // directly in it.
    if (newImage == oldImage || newImage.parent_path() != folder || entryExists(newImage)) return std::nullopt;

    const auto oldPath = preview::relativeFilePath(document, oldImage);
    const auto newPath = preview::relativeFilePath(document, newImage);
    if (!oldPath || oldPath->empty() || !newPath || newPath->empty()) return std::nullopt;
    return ImageRenamePlan{newImage, preview::percentEncodeLinkPath(*oldPath), preview::percentEncodeLinkPath(*newPath)};
}

}  // namespace sorvane::editor
