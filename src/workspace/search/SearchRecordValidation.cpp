/*
 * Checks records against the configured limits and computes the fingerprint of their searchable
 * content. Lengths are limits on grapheme clusters, but the byte size is tried first: a cluster
 * has at least one byte, so a text whose bytes fit needs no counting. validate stops at the first
 * breach, and indexFingerprint does not depend on validation.
 */
#include "workspace/search/SearchRecordValidation.h"

#include "workspace/search/detail/SearchText.h"

#include "platform/crypto/Sha256.h"

namespace sorvane::workspace {

namespace {

// Counting clusters is only needed when the bytes could exceed the limit.
std::int64_t countIfOver(const std::string& text, std::int64_t limit)
{
    // The 0 means "within the limit" and is not the real count. With a limit of 10, six two-byte
    // letters make 12 bytes, so they are counted and pass as 6.
    if (static_cast<std::int64_t>(text.size()) <= limit) return 0;
    return detail::graphemeCount(text);
}

bool lengthWithin(const std::string& text, std::int64_t minimum, std::int64_t maximum)
{
    // The minimum is compared in bytes, which is enough for the 1 that validate passes: the text
    // must not be empty.
    if (static_cast<std::int64_t>(text.size()) < minimum) return false;
    if (static_cast<std::int64_t>(text.size()) <= maximum) return true;
    return detail::graphemeCount(text) <= maximum;
}

void appendField(std::string& out, std::string_view text)
{
    // The length prefix keeps neighbouring fields apart even if they hold colons or newlines: "ab"
    // and "c" give 2:ab and 1:c, while "a" and "bc" give 1:a and 2:bc.
    out += std::to_string(text.size());
    out += ':';
    out += text;
    out += '\n';
}

}  // namespace

SearchStatus validateAll(const std::vector<SearchRecord>& records, const SearchIndexConfiguration& configuration)
{
    for (const auto& record : records)
        if (auto valid = validate(record, configuration); !valid) return valid;
    return {};
}

SearchStatus validate(const SearchRecord& record, const SearchIndexConfiguration& configuration)
{
    if (!lengthWithin(record.id, 1, 1024)) return SearchError::invalidRecord(record.id, "id must be 1…1024 characters");
    if (!lengthWithin(record.relativePath, 1, 4096))
        return SearchError::invalidRecord(record.id, "relativePath must be 1…4096 characters");
    if (!lengthWithin(record.contentHash, 1, 512))
        return SearchError::invalidRecord(record.id, "contentHash must not be empty");

    // Holds pointers to the texts, so a large body is not copied; the name goes into the error.
    const std::pair<const char*, std::pair<const std::string*, std::int64_t>> fields[] = {
        {"title", {&record.title, configuration.maxTitleCharacters}},
        {"summary", {&record.summary, configuration.maxSummaryCharacters}},
        {"body", {&record.body, configuration.maxBodyCharacters}}};
    for (const auto& [name, check] : fields) {
        const auto [text, limit] = check;
        if (const auto count = countIfOver(*text, limit); count > limit)
            return SearchError::recordTooLarge(record.id, name, limit, count);
    }
    if (record.segments) {
        const auto count = static_cast<std::int64_t>(record.segments->size());
        if (count > configuration.maxSegmentCount)
            return SearchError::recordTooLarge(record.id, "segments", configuration.maxSegmentCount, count);
        for (const auto& segment : *record.segments) {
            if (const auto characters = countIfOver(segment.text, configuration.maxSegmentCharacters);
                characters > configuration.maxSegmentCharacters)
                return SearchError::recordTooLarge(record.id, "segment", configuration.maxSegmentCharacters, characters);
        }
    }
    return {};
}

// The order and form of the fields are part of the result. Changing either gives new fingerprints
// for unchanged records, which then no longer match those already stored.
std::string indexFingerprint(const SearchRecord& record)
{
    std::string text;
    text.reserve(record.title.size() + record.relativePath.size() + record.summary.size() + record.body.size() + 64);
    appendField(text, record.title);
    appendField(text, record.relativePath);
    appendField(text, record.summary);
    appendField(text, record.body);
    appendField(text, rawValue(record.kind));
    // Absent and empty segment lists both count as 0 and so give the same fingerprint.
    const std::size_t segmentCount = record.segments ? record.segments->size() : 0;
    text += std::to_string(segmentCount);
    text += '\n';
    if (record.segments)
        for (const auto& segment : *record.segments) appendField(text, segment.text);
    return platform::sha256Hex(text);
}

}  // namespace sorvane::workspace
