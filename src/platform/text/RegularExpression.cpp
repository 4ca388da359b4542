/*
 * Runs ICU regular expressions directly over UTF-8 subjects and hands matches back as byte ranges.
 * Compiling yields an immutable pattern plus a table of group names, which copies of a
 * RegularExpression share. Each matching call builds a short-lived Search around that pattern and
 * the subject; firstMatch and forEachMatch copy its state into a RegexMatch. allMatches and
 * replaceAll are built on forEachMatch, and the template form of replaceAll goes through
 * expandTemplate. A RegexMatch holds offsets and no text, so it has to be read with the subject it
 * came from.
 */
#include "platform/text/RegularExpression.h"

#include "platform/text/Utf8.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace sorvane::platform {

// Defined here, so the header needs no ICU types. `names` pairs a group name with its number, in
// pattern order, for "${name}" in templates.
struct RegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::vector<std::pair<std::string, int>> names;
};

namespace {

// The Option bits have their own numbering (CaseInsensitive is 1, ICU's flag is 2), so they are
// translated one by one; other bits are dropped.
uint32_t icuFlags(unsigned options)
{
    uint32_t flags = 0;
    if (options & RegularExpression::CaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & RegularExpression::Multiline) flags |= UREGEX_MULTILINE;
    if (options & RegularExpression::DotMatchesAll) flags |= UREGEX_DOTALL;
    if (options & RegularExpression::Comments) flags |= UREGEX_COMMENTS;
    return flags;
}

struct UTextCloser {
    void operator()(UText* t) const { utext_close(t); }
};

// A matcher over the UTF-8 bytes themselves, so native indices are byte offsets
// and no UTF-16 copy of the subject is made.
class Search {
public:
    Search(const icu::RegexPattern& pattern, std::string_view subject)
    {
        // One status serves both calls: ICU functions do nothing when handed a failed status, so
        // the single test below catches a failure of either.
        UErrorCode status = U_ZERO_ERROR;
        text_.reset(utext_openUTF8(nullptr, subject.data(), static_cast<int64_t>(subject.size()), &status));
        matcher_.reset(pattern.matcher(status));
        if (U_FAILURE(status) || !matcher_) {
            matcher_.reset();
            return;
        }
        matcher_->reset(text_.get());
    }

    bool ok() const { return matcher_ != nullptr; }

    bool findFrom(std::size_t from)
    {
        UErrorCode status = U_ZERO_ERROR;
        // Finding from an index resets the matcher but keeps the whole subject as its input, which
        // is how look-behind sees the text before `from`. An ICU error during the search counts as
        // no match.
        const bool found = matcher_->find(static_cast<int64_t>(from), status);
        return U_SUCCESS(status) && found;
    }

    bool findNext()
    {
        UErrorCode status = U_ZERO_ERROR;
        // Continues after the previous match; on a fresh matcher the first call starts at byte 0.
        const bool found = matcher_->find(status);
        return U_SUCCESS(status) && found;
    }

    bool matchesWhole()
    {
        UErrorCode status = U_ZERO_ERROR;
        const bool found = matcher_->matches(status);
        return U_SUCCESS(status) && found;
    }

    RegexMatch current() const
    {
        RegexMatch m;
        const int32_t count = matcher_->groupCount();
        m.groups.resize(static_cast<std::size_t>(count) + 1);
        for (int32_t g = 0; g <= count; ++g) {
            UErrorCode status = U_ZERO_ERROR;
            // ICU reports -1 for a group that took no part, and its entry keeps the default with
            // `found` false. For (a)|(b) on "b", groups 0 and 2 are bytes 0 to 1 and group 1 is
            // not found.
            const int64_t b = matcher_->start64(g, status);
            const int64_t e = matcher_->end64(g, status);
            if (U_SUCCESS(status) && b >= 0) {
                m.groups[g] = TextRange{static_cast<std::size_t>(b), static_cast<std::size_t>(e), true};
            }
        }
        return m;
    }

private:
    // Declared before the matcher and so destroyed after it: the matcher's input stays open for as
    // long as the matcher lives.
    std::unique_ptr<UText, UTextCloser> text_;
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

}  // namespace

// The result is a view into `subject` and lives no longer than that storage. at() throws
// std::out_of_range for a group number beyond the last entry.
std::string_view RegexMatch::text(std::string_view subject, std::size_t group) const
{
    const TextRange& r = groups.at(group);
    if (!r.found) return {};
    return subject.substr(r.begin, r.end - r.begin);
}

// In "é😀x" a group over the emoji is bytes 2 to 6; one unit precedes it and it takes two, giving
// {1, 3}. A group that took no part gives {0, 0}, so check `found` to tell it from an empty match
// at the start.
std::pair<std::size_t, std::size_t> RegexMatch::utf16Range(std::string_view subject, std::size_t group) const
{
    const TextRange& r = groups.at(group);
    const std::size_t b = utf16OffsetFromUtf8(subject, r.begin);
    return {b, b + utf16Length(subject.substr(r.begin, r.end - r.begin))};
}

RegularExpression::RegularExpression(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

std::optional<RegularExpression> RegularExpression::compile(std::string_view pattern, unsigned options)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern.reset(icu::RegexPattern::compile(source, icuFlags(options), parseError, status));
    if (U_FAILURE(status) || !compiled->pattern) return std::nullopt;

    // Group names are found by scanning the pattern for "(?<name>"; ICU 72 has
    // no public enumeration of them.
    for (std::size_t i = 0; i + 3 < pattern.size(); ++i) {
        // An escaped character is skipped along with its backslash, so the literal parenthesis in
        // "\(?<" is not taken for a group.
        if (pattern[i] == '\\') {
            ++i;
            continue;
        }
        if (pattern.compare(i, 3, "(?<") != 0) continue;
        const std::size_t close = pattern.find('>', i + 3);
        if (close == std::string_view::npos) break;
        const std::string name(pattern.substr(i + 3, close - i - 3));
        // Look-behinds, "(?<=" and "(?<!", share the opening. The scan goes on past them, since a
        // named group may follow.
        if (name.empty() || name[0] == '=' || name[0] == '!') continue;
        UErrorCode st = U_ZERO_ERROR;
        const int32_t number = compiled->pattern->groupNumberFromName(name.c_str(), -1, st);
        // ICU decides: a hit that names no real group, say inside a character set, fails the
        // lookup and is left out. "(?<year>\d+)-(?<mon>\d+)" gives year 1 and mon 2.
        if (U_SUCCESS(st)) compiled->names.emplace_back(name, number);
    }
    return RegularExpression(std::move(compiled));
}

RegularExpression::RegularExpression(std::string_view pattern, unsigned options)
{
    auto compiled = compile(pattern, options);
    if (!compiled) {
        // The precision bounds the output, because a string_view need not end in a zero byte.
        std::fprintf(stderr, "invalid built-in regular expression: %.*s\n", static_cast<int>(pattern.size()),
                     pattern.data());
        std::abort();
    }
    compiled_ = std::move(compiled->compiled_);
}

std::size_t RegularExpression::groupCount() const
{
    UErrorCode status = U_ZERO_ERROR;
    // The count is asked of a throwaway matcher; a failure gives 0, the same as a pattern without
    // groups.
    std::unique_ptr<icu::RegexMatcher> m(compiled_->pattern->matcher(status));
    return U_SUCCESS(status) && m ? static_cast<std::size_t>(m->groupCount()) : 0;
}

std::optional<RegexMatch> RegularExpression::firstMatch(std::string_view subject, std::size_t from) const
{
    // `from` equal to the size is let through, so an empty match at the very end can still be
    // found.
    if (from > subject.size()) return std::nullopt;
    Search search(*compiled_->pattern, subject);
    if (!search.ok() || !search.findFrom(from)) return std::nullopt;
    return search.current();
}

std::optional<RegexMatch> RegularExpression::firstMatchFromUtf16(std::string_view subject,
                                                                std::size_t utf16From) const
{
    return firstMatch(subject, utf8OffsetFromUtf16(subject, utf16From));
}

bool RegularExpression::matchesWhole(std::string_view subject) const
{
    Search search(*compiled_->pattern, subject);
    return search.ok() && search.matchesWhole();
}

void RegularExpression::forEachMatch(std::string_view subject,
                                     const std::function<bool(const RegexMatch&)>& visit) const
{
    Search search(*compiled_->pattern, subject);
    if (!search.ok()) return;
    // ICU's find() already steps over empty matches by one code point.
    while (search.findNext()) {
        if (!visit(search.current())) return;
    }
}

std::vector<RegexMatch> RegularExpression::allMatches(std::string_view subject) const
{
    std::vector<RegexMatch> out;
    forEachMatch(subject, [&](const RegexMatch& m) {
        out.push_back(m);
        return true;
    });
    return out;
}

std::string RegularExpression::expandTemplate(std::string_view subject, const RegexMatch& match,
                                              std::string_view t) const
{
    std::string out;
    // The highest number "$n" may name. It relies on the entry for group 0 being present, as
    // Search::current() ensures.
    const std::size_t groups = match.groups.size() - 1;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '\\' && i + 1 < t.size()) {
            out += t[++i];
            continue;
        }
        if (c != '$' || i + 1 >= t.size()) {
            out += c;
            continue;
        }
        if (t[i + 1] == '{') {
            const std::size_t close = t.find('}', i + 2);
            if (close != std::string_view::npos) {
                const std::string_view name = t.substr(i + 2, close - i - 2);
                // A name that is not in the table expands to nothing. Without a closing brace the
                // "$" is written as it is and the scan goes on at the "{".
                for (const auto& [n, number] : compiled_->names) {
                    if (n == name) out += match.text(subject, static_cast<std::size_t>(number));
                }
                i = close;
                continue;
            }
            out += c;
            continue;
        }
        if (t[i + 1] < '0' || t[i + 1] > '9') {
            out += c;
            continue;
        }
        // As ICU does: take digits while the number still names a group.
        std::size_t number = static_cast<std::size_t>(t[++i] - '0');
        // With 3 groups, "$12" takes 1, sees that 12 > 3 and stops: group 1, then a literal "2".
        // The first digit is taken unconditionally, so "$9" there expands to nothing.
        while (i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9') {
            const std::size_t next = number * 10 + static_cast<std::size_t>(t[i + 1] - '0');
            if (next > groups) break;
            number = next;
            ++i;
        }
        if (number <= groups) out += match.text(subject, number);
    }
    return out;
}

std::string RegularExpression::replaceAll(std::string_view subject,
                                          const std::function<std::string(const RegexMatch&)>& replacement) const
{
    std::string out;
    out.reserve(subject.size());
    // End of the subject text already dealt with. Replacing digits by "#" in "a1b2" copies "a",
    // writes "#", moves this to 2, copies "b", writes "#" and leaves an empty tail.
    std::size_t last = 0;
    forEachMatch(subject, [&](const RegexMatch& m) {
        out.append(subject.substr(last, m.groups[0].begin - last));
        out += replacement(m);
        last = m.groups[0].end;
        return true;
    });
    out.append(subject.substr(last));
    return out;
}

std::string RegularExpression::replaceAll(std::string_view subject, std::string_view replacementTemplate) const
{
    return replaceAll(subject, [&](const RegexMatch& m) { return expandTemplate(subject, m, replacementTemplate); });
}

}  // namespace sorvane::platform
