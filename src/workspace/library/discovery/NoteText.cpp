/*
 * Turns the raw bytes of a note into valid UTF-8 text.
 */
#include "workspace/library/discovery/detail/NoteAnalysis.h"

#include "platform/text/Utf8.h"

namespace sorvane::workspace::detail {

std::string decodedNoteText(std::string bytes)
{
    if (platform::isValidUtf8(bytes)) return bytes;
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    // The cast stops bytes from 0x80 up sign-extending: 0xE9 becomes U+00E9, two bytes long.
    for (const char c : bytes) platform::appendUtf8(text, static_cast<unsigned char>(c));
    return text;
}

}  // namespace sorvane::workspace::detail
