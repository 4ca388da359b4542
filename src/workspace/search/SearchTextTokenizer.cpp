/*
 * Splits text into words with ICU and gives each a normalised key, so that different spellings of
 * a word compare equal. forEachToken does the work under the lock and passes each token to a
 * visitor; tokens, keyedRanges and indexForm differ only in what their visitors keep. The break
 * iterator and the fold cache are shared state, which is why even const calls lock. Keys serve
 * both the stored index and matching, so a change to how they are made sets new query keys apart
 * from those already stored.
 */
#include "workspace/search/SearchTextTokenizer.h"

#include "workspace/search/detail/SearchText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ubrk.h>

namespace sorvane::workspace {

using detail::toUnicode;
using detail::toUtf8;

SearchTextTokenizer::SearchTextTokenizer()
{
    UErrorCode status = U_ZERO_ERROR;
    words_.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    // Without a word iterator, forEachToken visits nothing and each text has no tokens.
    if (U_FAILURE(status)) words_.reset();
    // ICU calls return at once when handed a failed status, so an earlier failure would otherwise
    // stop the transform from being created too.
    status = U_ZERO_ERROR;
    // ICU's "Hant-Hans" is its Traditional-Simplified transform.
    traditionalToSimplified_.reset(icu::Transliterator::createInstance("Hant-Hans", UTRANS_FORWARD, status));
    // Without the transform, keys are still made but Traditional and Simplified spellings stay
    // distinct.
    if (U_FAILURE(status)) traditionalToSimplified_.reset();
}

SearchTextTokenizer::~SearchTextTokenizer() = default;

std::vector<SearchTextTokenizer::Token> SearchTextTokenizer::tokens(std::string_view text) const
{
    if (text.empty()) return {};
    return tokens(toUnicode(text));
}

namespace {

bool isAscii(const icu::UnicodeString& text, std::int32_t begin, std::int32_t end)
{
    const char16_t* units = text.getBuffer();
    for (std::int32_t i = begin; i < end; ++i)
        if (units[i] >= 0x80) return false;
    return true;
}

// The word breaks give an emoji, whole with its modifiers, joiners, tags or
// keycap mark, a segment of its own but no word status, like punctuation.
bool holdsEmoji(const icu::UnicodeString& text, std::int32_t begin, std::int32_t end)
{
    for (std::int32_t i = begin; i < end;) {
        const UChar32 c = text.char32At(i);
        if (u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) || u_hasBinaryProperty(c, UCHAR_REGIONAL_INDICATOR) ||
            c == 0x20E3)
            return true;
        // Steps by 2 units over a surrogate pair, so the next read does not land on its second
        // half.
        i += U16_LENGTH(c);
    }
    return false;
}

}  // namespace

// The visitor gets the range as the iterator found it, the trimmed bounds, and the key. It runs
// with lock_ held, so it must not call back into this tokenizer, as the mutex is not recursive.
// The key's buffer is reused for the next token, so the visitor must copy what it keeps.
template <class Visit>
void SearchTextTokenizer::forEachToken(const icu::UnicodeString& text, Visit&& visit) const
{
    if (text.isEmpty() || !words_) return;
    std::lock_guard guard(lock_);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // Keys are then left as they are instead of the text losing its tokens.
    if (U_FAILURE(status)) nfc = nullptr;

    const char16_t* units = text.getBuffer();
    words_->setText(text);
    std::int32_t start = words_->first();
    std::string key;
    for (std::int32_t end = words_->next(); end != icu::BreakIterator::DONE; start = end, end = words_->next()) {
        // Spaces and punctuation come back as segments without a word status.
        if (words_->getRuleStatus() == UBRK_WORD_NONE && !holdsEmoji(text, start, end)) continue;
        std::int32_t begin = start, finish = end;
        detail::trimRange(text, begin, finish);
        if (begin >= finish) continue;

        key.clear();
        // ASCII holds no Han and is already in NFC, so this path gives the same key as the full
        // one: "Note" becomes "note" either way.
        if (isAscii(text, begin, finish)) {
            // Most words of most notes: lower-casing ASCII needs no tables.
            for (std::int32_t i = begin; i < finish; ++i) {
                const auto c = static_cast<char>(units[i]);
                key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            }
        } else {
            icu::UnicodeString lowered(text, begin, finish - begin);
            lowered.toLower(icu::Locale::getRoot());
            if (traditionalToSimplified_ && detail::containsHan(lowered)) {
                // The transform is costly and words repeat: remember its results.
                std::u16string raw(lowered.getBuffer(), static_cast<std::size_t>(lowered.length()));
                // Looked up by the lower-cased text before folding, so words that differ only in
                // case share an entry.
                auto cached = foldCache_.find(raw);
                if (cached == foldCache_.end()) {
                    traditionalToSimplified_->transliterate(lowered);
                    // At the limit the whole cache is dropped, which bounds its size without
                    // tracking use. This must come before the emplace, or the new entry that
                    // cached points to would be erased.
                    if (foldCache_.size() >= kFoldCacheLimit) foldCache_.clear();
                    cached = foldCache_.emplace(std::move(raw), std::u16string(lowered.getBuffer(), static_cast<std::size_t>(lowered.length()))).first;
                }
                lowered = icu::UnicodeString(cached->second.data(), static_cast<std::int32_t>(cached->second.size()));
            }
            // Keys compare by canonical equivalence: store one normal form.
            if (nfc) {
                UErrorCode normalizeStatus = U_ZERO_ERROR;
                // Normalisation comes last so that it also covers what lower-casing and folding
                // produced. The check avoids building a new string for text already in NFC, and on
                // failure the key stays as it was.
                if (!nfc->isNormalized(lowered, normalizeStatus) && U_SUCCESS(normalizeStatus)) {
                    icu::UnicodeString normalized = nfc->normalize(lowered, normalizeStatus);
                    if (U_SUCCESS(normalizeStatus)) lowered = normalized;
                }
            }
            lowered.toUTF8String(key);
        }
        visit(Range{start, end}, begin, finish, key);
    }
}

std::vector<SearchTextTokenizer::Token> SearchTextTokenizer::tokens(const icu::UnicodeString& text) const
{
    std::vector<Token> result;
    forEachToken(text, [&](Range range, std::int32_t begin, std::int32_t end, const std::string& key) {
        // The text is cut by the trimmed bounds, while range keeps the iterator's own, so the two
        // can differ in length.
        result.push_back(Token{toUtf8(text, begin, end), range, key});
    });
    return result;
}

// Skips the UTF-8 copy of each token's text, which termHits has no use for.
std::vector<SearchTextTokenizer::KeyedRange> SearchTextTokenizer::keyedRanges(const icu::UnicodeString& text) const
{
    std::vector<KeyedRange> result;
    forEachToken(text, [&](Range range, std::int32_t, std::int32_t, const std::string& key) {
        result.push_back(KeyedRange{range, key});
    });
    return result;
}

std::string SearchTextTokenizer::indexForm(std::string_view text) const
{
    if (text.empty()) return {};
    std::string form;
    form.reserve(text.size());
    forEachToken(toUnicode(text), [&](Range, std::int32_t, std::int32_t, const std::string& key) {
        // The separator goes in only between keys, so "Hello, World" gives "hello world" with no
        // space at either end.
        if (!form.empty()) form += ' ';
        form += key;
    });
    return form;
}

bool containsHanCharacter(std::string_view text)
{
    return detail::containsHan(toUnicode(text));
}

}  // namespace sorvane::workspace
