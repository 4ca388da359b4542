#pragma once

#include "workspace/search/SearchTextTokenizer.h"

#include <unicode/unistr.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// The occurrences of `needle` in `text`, left to right and not overlapping,
/// compared after full case folding with canonically equivalent sequences
/// equal (not diacritic- or width-insensitive). An occurrence starts and ends
/// on character boundaries of `text`; ranges are UTF-16 units of `text`.
std::vector<SearchTextTokenizer::Range> caselessOccurrences(const icu::UnicodeString& text,
                                                            const icu::UnicodeString& needle);

/// The same search for several needles in one text, which is folded once.
class CaselessText {
public:
    /// Keeps a reference to `text`, which must outlive this object.
    explicit CaselessText(const icu::UnicodeString& text);
    ~CaselessText();
    std::vector<SearchTextTokenizer::Range> occurrences(const icu::UnicodeString& needle);

private:
    struct Haystack;
    const icu::UnicodeString& text_;
    std::unique_ptr<Haystack> haystack_;
};

/// One needle folded once, tested against many texts: the containment test
/// of caselessOccurrences (an occurrence on character boundaries, case and
/// canonical forms ignored), for filtering long lists by a query. Immutable
/// after construction; const use from several threads is safe.
class CaselessPattern {
public:
    explicit CaselessPattern(const icu::UnicodeString& needle);
    /// True for an empty needle, as for every text that holds an occurrence.
    bool isFoundIn(const icu::UnicodeString& text) const;
    /// The same for UTF-8 text; plain ASCII text with an ASCII needle is
    /// compared without converting it.
    bool isFoundIn(std::string_view utf8) const;

private:
    icu::UnicodeString folded_;
    std::u16string foldedUnits_;
    /// The folded needle when it is plain ASCII (its folding is lower case).
    std::optional<std::string> asciiFolded_;
};

/// Whether `offset` lies on a user-perceived character boundary of `text`.
class CharacterBoundaries {
public:
    explicit CharacterBoundaries(const icu::UnicodeString& text);
    ~CharacterBoundaries();
    bool isBoundary(std::int32_t offset);
    /// The offset `count` characters before / after `offset`, stopping at the
    /// text's ends.
    std::int32_t back(std::int32_t offset, std::int64_t count);
    std::int32_t forward(std::int32_t offset, std::int64_t count);

private:
    struct Iterator;
    std::unique_ptr<Iterator> iterator_;
    std::int32_t length_ = 0;
};

}  // namespace sorvane::workspace
