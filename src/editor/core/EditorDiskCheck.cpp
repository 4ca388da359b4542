#include "editor/core/EditorDiskCheck.h"

#include "platform/text/Utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/normlzr.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace sorvane::editor {
namespace {

bool isContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order = icu::Normalizer::compare(toUnicode(a), toUnicode(b), 0, status);
    return U_SUCCESS(status) && order == 0;
}

}  // namespace

bool editorTextsEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // A save compares a large text with one that differs in a few places.
    // Only the differing middle needs normalising: the common prefix and
    // suffix are cut where a character begins that nothing before it can
    // compose with or reorder around (a normalisation boundary), so that
    // NFC(prefix + middle + suffix) = NFC(prefix) + NFC(middle) + NFC(suffix)
    // for both texts.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return canonicallyEqual(a, b);
    // 1: boundary before the character at `at` (or the end); 0: none; -1: ill-formed.
    auto boundaryAt = [nfc](std::string_view text, std::size_t at) -> int {
        if (at >= text.size()) return 1;
        int32_t next = static_cast<int32_t>(at);
        UChar32 c = 0;
        U8_NEXT(text.data(), next, static_cast<int32_t>(text.size()), c);
        if (c < 0) return -1;
        return nfc->hasBoundaryBefore(c) ? 1 : 0;
    };

    std::size_t prefix = 0;
    const std::size_t shorter = std::min(a.size(), b.size());
    while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
    // Inside a shared multi-byte character, back up to its first byte.
    while (prefix > 0 && prefix < shorter && isContinuationByte(a[prefix])) --prefix;
    while (prefix > 0) {
        const int inA = boundaryAt(a, prefix);
        const int inB = boundaryAt(b, prefix);
        if (inA < 0 || inB < 0) return canonicallyEqual(a, b);
        if (inA == 1 && inB == 1) break;
        do {
            --prefix;
        } while (prefix > 0 && isContinuationByte(a[prefix]));
    }

    std::size_t suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
    std::size_t endA = a.size() - suffix;
    std::size_t endB = b.size() - suffix;
    // The suffix is the same bytes in both texts, so its characters are too.
    while (endA < a.size()) {
        if (isContinuationByte(a[endA])) {
            ++endA;
            ++endB;
            continue;
        }
        const int boundary = boundaryAt(a, endA);
        if (boundary < 0) return canonicallyEqual(a, b);
        if (boundary == 1) break;
        do {
            ++endA;
            ++endB;
        } while (endA < a.size() && isContinuationByte(a[endA]));
    }
    const std::string_view middleA = a.substr(prefix, endA - prefix);
    const std::string_view middleB = b.substr(prefix, endB - prefix);
    // The middles differ as bytes; both already in NFC, they cannot be
    // equivalent. The check runs on UTF-8 and spares the conversion.
    const bool bothComposed =
        nfc->isNormalizedUTF8(icu::StringPiece(middleA.data(), static_cast<int32_t>(middleA.size())), status) &&
        nfc->isNormalizedUTF8(icu::StringPiece(middleB.data(), static_cast<int32_t>(middleB.size())), status);
    if (U_SUCCESS(status) && bothComposed) return false;
    return canonicallyEqual(middleA, middleB);
}

std::optional<std::string> decodeEditorText(std::string bytes) {
    // The same rule as opening a document (MarkdownDocument::readFromData),
    // so that a file reads the same here as when it was opened: a byte-order
    // mark would otherwise read as a change. Done in place, as the text of a
    // large document is checked on every save.
    if (!platform::isValidUtf8(bytes)) return std::nullopt;
    if (bytes.starts_with(platform::kUtf8ByteOrderMark)) bytes.erase(0, platform::kUtf8ByteOrderMark.size());
    return bytes;
}

EditorDiskState editorDiskState(EditSessionDiskPort& disk, const std::optional<std::filesystem::path>& file,
                                const std::optional<std::string>& baseline) {
    if (!file || !baseline) return EditorDiskState::unreadable();
    auto bytes = disk.read(*file);
    std::optional<std::string> text;
    bool byteOrderMark = false;
    if (bytes) {
        byteOrderMark = bytes.value().starts_with(platform::kUtf8ByteOrderMark);
        text = decodeEditorText(std::move(bytes.value()));
    }
    if (!text) return disk.exists(*file) ? EditorDiskState::unreadable() : EditorDiskState::removed();
    auto state = editorTextsEqual(*text, *baseline) ? EditorDiskState::unchanged()
                                                     : EditorDiskState::changed(std::move(*text));
    state.byteOrderMark = byteOrderMark;
    return state;
}

}  // namespace sorvane::editor
