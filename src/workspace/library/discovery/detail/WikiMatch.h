#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace sorvane::workspace::detail {

/// One occurrence of wiki syntax: byte offsets of the whole match and of the
/// text between the brackets.
struct WikiMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t innerBegin = 0;
    std::size_t innerEnd = 0;
    bool operator==(const WikiMatch&) const = default;
};

/// The leftmost wiki match that starts at or after byte `from` of UTF-8
/// `text`: two "[" not right after a "!" (which may lie before `from`), one
/// or more characters none of which is "[", "]" or a line feed, then two
/// "]". The same matches, in the same order, as the regular expression
/// (?<!!)\[\[([^\[\]\n]+)\]\] searched from `from`, without a regex engine
/// walking every character: the text between the brackets has no brackets,
/// so the match at a "[[" is decided by the first bracket or line feed after
/// it.
std::optional<WikiMatch> nextWikiMatch(std::string_view text, std::size_t from);

}  // namespace sorvane::workspace::detail
