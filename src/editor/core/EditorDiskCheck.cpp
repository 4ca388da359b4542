#include "editor/core/EditorDiskCheck.h"

#include "platform/text/Utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/normlzr.h>
#include <unicode/unistr.h>

namespace sorvane::editor {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

bool editorTextsEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Two different texts both in NFC cannot be canonically equivalent; the
    // check runs on the UTF-8 bytes and spares the conversion of a large
    // document on every save.
    UErrorCode nfcStatus = U_ZERO_ERROR;
    if (const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(nfcStatus); U_SUCCESS(nfcStatus)) {
        const bool bothComposed =
            nfc->isNormalizedUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())), nfcStatus) &&
            nfc->isNormalizedUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), nfcStatus);
        if (U_SUCCESS(nfcStatus) && bothComposed) return false;
    }
    const auto left = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    const auto right = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order = icu::Normalizer::compare(left, right, 0, status);
    return U_SUCCESS(status) && order == 0;
}

std::optional<std::string> decodeEditorText(std::string bytes) {
    // The same rule as opening a document (MarkdownDocument::readFromData),
    // so that a file reads the same here as when it was opened: a byte-order
    // mark would otherwise read as a change. Done in place, as the text of a
    // large document is checked on every save.
    if (!platform::isValidUtf8(bytes)) return std::nullopt;
    if (bytes.starts_with(kByteOrderMark)) bytes.erase(0, kByteOrderMark.size());
    return bytes;
}

EditorDiskState editorDiskState(EditSessionDiskPort& disk, const std::optional<std::filesystem::path>& file,
                                const std::optional<std::string>& baseline) {
    if (!file || !baseline) return EditorDiskState::unreadable();
    auto bytes = disk.read(*file);
    std::optional<std::string> text;
    if (bytes) text = decodeEditorText(std::move(bytes.value()));
    if (!text) return disk.exists(*file) ? EditorDiskState::unreadable() : EditorDiskState::removed();
    if (editorTextsEqual(*text, *baseline)) return EditorDiskState::unchanged();
    return EditorDiskState::changed(std::move(*text));
}

}  // namespace sorvane::editor
