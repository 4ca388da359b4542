#pragma once

#include <unicode/uversion.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

U_NAMESPACE_BEGIN
class BreakIterator;
class Transliterator;
class UnicodeString;
U_NAMESPACE_END

namespace sorvane::workspace {

/// The word tokenizer of one index (ICU word breaks, which segment Chinese
/// and Japanese by dictionary; each emoji is a word as well). Each token gets
/// a match key: lower-cased, Traditional Han folded to Simplified, NFC. The
/// keys fill the FTS table and make up the query terms. Safe to call from any
/// thread (one lock).
class SearchTextTokenizer {
public:
    /// A half-open range of UTF-16 code units in the tokenized text.
    struct Range {
        std::int32_t begin = 0;
        std::int32_t end = 0;
        bool operator==(const Range&) const = default;
    };

    struct Token {
        /// The token as written, trimmed of white space.
        std::string text;
        /// Where the word break iterator found it.
        Range range;
        std::string key;
        bool operator==(const Token&) const = default;
    };

    SearchTextTokenizer();
    ~SearchTextTokenizer();
    SearchTextTokenizer(const SearchTextTokenizer&) = delete;
    SearchTextTokenizer& operator=(const SearchTextTokenizer&) = delete;

    /// The word tokens of UTF-8 text, in text order; never fails.
    std::vector<Token> tokens(std::string_view text) const;
    /// The same over UTF-16 text, which the ranges index.
    std::vector<Token> tokens(const icu::UnicodeString& text) const;
    /// Only the ranges and keys of the tokens, for matching (no token texts).
    struct KeyedRange {
        Range range;
        std::string key;
    };
    std::vector<KeyedRange> keyedRanges(const icu::UnicodeString& text) const;
    /// The keys of the tokens joined by single spaces; empty for empty text.
    std::string indexForm(std::string_view text) const;

private:
    template <class Visit>
    void forEachToken(const icu::UnicodeString& text, Visit&& visit) const;

    static constexpr std::size_t kFoldCacheLimit = 65536;

    mutable std::mutex lock_;
    mutable std::unordered_map<std::u16string, std::u16string> foldCache_;
    std::unique_ptr<icu::BreakIterator> words_;
    std::unique_ptr<icu::Transliterator> traditionalToSimplified_;
};

/// Whether any scalar of the text is a Han character (U+3400..U+4DBF,
/// U+4E00..U+9FFF, U+F900..U+FAFF).
bool containsHanCharacter(std::string_view text);

}  // namespace sorvane::workspace
