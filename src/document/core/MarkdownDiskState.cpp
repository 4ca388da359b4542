/*
 * Compares a Markdown file on disk with a known text, and writes such a file. Both directions
 * treat the byte-order mark as separate from the text: reading strips and reports it, writing puts
 * it in front on request. A caller that passes the reported flag back therefore keeps the file's
 * form.
 */
#include "document/core/MarkdownDiskState.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/FileReading.h"
#include "platform/text/Utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <system_error>

namespace sorvane::document {

namespace {

// Texts that differ only in how accented letters are composed are the same
// text: an editor may have saved the other form.
bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without a normalizer, texts whose bytes differ count as different, so a change is reported
    // rather than missed.
    if (U_FAILURE(status)) return false;
    const icu::UnicodeString left = nfc->normalize(icu::UnicodeString::fromUTF8(a), status);
    const icu::UnicodeString right = nfc->normalize(icu::UnicodeString::fromUTF8(b), status);
    return U_SUCCESS(status) && left == right;
}

}  // namespace

EditorDiskState diskState(const std::optional<std::filesystem::path>& url, const std::optional<std::string>& baseline) {
    EditorDiskState state;
    if (!url || !baseline) return state;
    auto data = platform::readWholeFile(*url);
    if (!data || !platform::isValidUtf8(data.value())) {
        std::error_code error;
        const bool exists = std::filesystem::exists(*url, error);
        // A failed existence check counts as unreadable; removed is reported only when the check
        // itself succeeded and found nothing.
        state.kind = exists || error ? EditorDiskState::Kind::unreadable : EditorDiskState::Kind::removed;
        return state;
    }
    std::string_view text = data.value();
    state.hasByteOrderMark = text.starts_with(platform::kUtf8ByteOrderMark);
    // The mark must go before the comparison, or a marked file would differ from a baseline kept
    // without one.
    if (state.hasByteOrderMark) text.remove_prefix(platform::kUtf8ByteOrderMark.size());
    if (canonicallyEqual(text, *baseline)) {
        state.kind = EditorDiskState::Kind::unchanged;
    } else {
        state.kind = EditorDiskState::Kind::changed;
        state.text.assign(text);
    }
    return state;
}

bool writeMarkdown(const std::filesystem::path& url, std::string_view markdown, bool byteOrderMark) {
    std::string bytes;
    bytes.reserve(markdown.size() + platform::kUtf8ByteOrderMark.size());
    if (byteOrderMark) bytes += platform::kUtf8ByteOrderMark;
    bytes += markdown;
    // A new file gets the usual mode; an existing one keeps its own.
    return platform::writeFileAtomically(url, bytes, 0644).ok();
}

}  // namespace sorvane::document
