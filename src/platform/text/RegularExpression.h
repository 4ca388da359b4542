#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::platform {

/// A byte range of a UTF-8 text; `found` is false for a group that took no
/// part in the match.
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool found = false;
    std::size_t length() const { return end - begin; }
    bool operator==(const TextRange&) const = default;
};

/// One match: group 0 is the whole match, then the capture groups.
struct RegexMatch {
    std::vector<TextRange> groups;

    const TextRange& range(std::size_t group = 0) const { return groups.at(group); }
    /// The text of a group, empty when it did not take part.
    std::string_view text(std::string_view subject, std::size_t group = 0) const;
    /// The UTF-16 offsets of a group in `subject`, as an ICU/JS engine counts.
    std::pair<std::size_t, std::size_t> utf16Range(std::string_view subject, std::size_t group = 0) const;
    bool operator==(const RegexMatch&) const = default;
};

/// An ICU regular expression, compiled once and safe to use from any number
/// of threads at the same time (each search uses its own matcher). Patterns
/// are in ICU syntax; subjects are valid UTF-8 and every offset taken or
/// returned is a byte offset unless a name says UTF-16.
class RegularExpression {
public:
    enum Option : unsigned {
        None = 0,
        CaseInsensitive = 1u << 0,
        Multiline = 1u << 1,       // ^ and $ at line ends
        DotMatchesAll = 1u << 2,
        Comments = 1u << 3,        // white space and #-comments in the pattern
    };

    /// Compiles a pattern; nothing when the pattern is invalid.
    static std::optional<RegularExpression> compile(std::string_view pattern, unsigned options = None);
    /// Compiles a pattern that is a constant of the program; an invalid one is
    /// a programming error and aborts.
    explicit RegularExpression(std::string_view pattern, unsigned options = None);

    /// The first match starting at or after `from` (a byte offset). Look-behind
    /// sees the text before `from`.
    std::optional<RegexMatch> firstMatch(std::string_view subject, std::size_t from = 0) const;
    /// The first match at or after a UTF-16 offset.
    std::optional<RegexMatch> firstMatchFromUtf16(std::string_view subject, std::size_t utf16From) const;
    /// Whether the pattern matches anywhere.
    bool search(std::string_view subject) const { return firstMatch(subject).has_value(); }
    /// Whether the pattern matches the whole subject.
    bool matchesWhole(std::string_view subject) const;
    /// Every non-overlapping match, left to right (an empty match advances by
    /// one character).
    std::vector<RegexMatch> allMatches(std::string_view subject) const;
    /// Calls `visit` for each match in order; returning false stops the scan.
    void forEachMatch(std::string_view subject, const std::function<bool(const RegexMatch&)>& visit) const;

    /// Every match replaced by a template: "$n" is group n (as many digits as
    /// name an existing group), "${name}" a named group, "\\c" the character c.
    std::string replaceAll(std::string_view subject, std::string_view replacementTemplate) const;
    /// Every match replaced by what `replacement` returns for it.
    std::string replaceAll(std::string_view subject,
                           const std::function<std::string(const RegexMatch&)>& replacement) const;
    /// A template expanded for one match.
    std::string expandTemplate(std::string_view subject, const RegexMatch& match,
                               std::string_view replacementTemplate) const;

    std::size_t groupCount() const;

private:
    struct Compiled;
    explicit RegularExpression(std::shared_ptr<const Compiled> compiled);
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace sorvane::platform
