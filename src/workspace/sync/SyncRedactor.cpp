/*
 * Removes secrets from text in two passes: known secret strings first, then whatever stands as
 * user information in http and https addresses. The constructor gathers the secrets once and the
 * redact methods only read them. Command lines and git output both go through redact() before they
 * are escaped, shortened or trimmed, since those changes could keep a secret from being
 * recognised.
 */
#include "workspace/sync/SyncRedactor.h"

#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"
#include "workspace/sync/RemoteURL.h"
#include "platform/text/PercentDecoding.h"

#include <unicode/uchar.h>

namespace sorvane::workspace {

namespace {

constexpr std::string_view placeholder = "«redacted»";

// Case-insensitive: git and users write "HTTPS://" too, and a token after it
// is just as secret.
std::optional<platform::RegularExpression> compileCredentialPattern() {
    return platform::RegularExpression::compile(R"((https?://)[^/\s'"@]+@)", platform::RegularExpression::CaseInsensitive);
}

void replaceEvery(std::string& text, std::string_view what, std::string_view with) {
    // An empty search text matches at each position, so the loop would never end.
    if (what.empty()) return;
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

bool isWhiteSpaceAt(std::string_view text, std::size_t offset, std::size_t& length) {
    std::size_t next = offset;
    char32_t scalar = platform::decodeUtf8(text, next);
    length = next - offset;
    return u_isUWhiteSpace(static_cast<UChar32>(scalar));
}

std::string trimmedWhiteSpace(std::string_view text) {
    std::size_t begin = 0;
    std::size_t length = 0;
    while (begin < text.size() && isWhiteSpaceAt(text, begin, length)) begin += length;
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last scalar.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!isWhiteSpaceAt(text, start, length)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

SyncRedactor::SyncRedactor() : credentialPattern_(compileCredentialPattern()) {}

SyncRedactor::SyncRedactor(std::string_view remoteURL, const std::optional<SyncCredential>& credential)
    : credentialPattern_(compileCredentialPattern()) {
    std::vector<std::string> found;
    if (credential) found.push_back(credential->password);
    if (auto url = parseRemoteURL(remoteURL); url && url->password && !url->password->empty()) {
        // Hide the password as written and as git may print it decoded.
        auto decoded = platform::percentDecodedUtf8(*url->password).value_or(*url->password);
        found.push_back(decoded);
        // With p%40ss in the address, both p@ss and p%40ss are hidden; without escapes the two are
        // equal and one entry is enough.
        if (decoded != *url->password) found.push_back(*url->password);
        if (url->user) found.push_back(*url->user + ":" + *url->password);
    }
    for (auto& secret : found) {
        if (!secret.empty()) secrets_.push_back(std::move(secret));
    }
}

std::string SyncRedactor::redact(std::string_view text) const {
    std::string out(text);
    for (const auto& secret : secrets_) replaceEvery(out, secret, placeholder);
    if (credentialPattern_) out = credentialPattern_->replaceAll(out, "$1«redacted»@");
    return out;
}

std::string SyncRedactor::redactCommand(const std::vector<std::string>& arguments) const {
    std::string line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i) line += ' ';
        auto argument = redact(arguments[i]);
        // Escaping comes after redaction, or a secret containing a line feed would no longer
        // match.
        replaceEvery(argument, "\n", "\\n");
        line += argument;
    }
    return line;
}

std::string SyncRedactor::redactOutput(std::string_view bytes, std::size_t limit) const {
    // Redacting before the cut matters: a secret split at the limit would leave its first part
    // readable.
    auto text = redact(platform::sanitizeUtf8(bytes));
    auto boundaries = platform::graphemeBoundaries(text);
    // The list is taken to hold one boundary more than there are characters, so boundaries[limit]
    // is the byte offset where the first `limit` characters end. Cutting there splits no
    // character.
    if (boundaries.size() - 1 > limit) {
        text.resize(boundaries[limit]);
        text += "…";
    }
    return trimmedWhiteSpace(text);
}

}  // namespace sorvane::workspace
