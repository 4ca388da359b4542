/*
 * Text helpers shared by the passes that turn Markdown into HTML: JSON quoting, placeholder
 * tokens, code searches, line splitting, trimming and position mapping. A token is a prefix, a
 * decimal index and a suffix; placeholderPrefix adds a per-process nonce to the prefix, and the
 * restore functions swap each valid token for its replacement. parserLineStartOffsets builds the
 * table that sourceByteOffset reads, and both must refer to the same text. Parses requested here
 * go through parseForTextPass, which counts them per thread. Patterns and nonce are built on first
 * use and then kept.
 */
#include "render/MarkdownHTMLUtils.h"

#include "platform/text/Utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <random>

namespace sorvane::render {

std::string jsonStringLiteral(std::string_view text)
{
    // Kept in a named variable because the view below may point into it. Valid input is not
    // copied; the view then refers to the caller's text.
    const std::string sanitized = platform::isValidUtf8(text) ? std::string() : platform::sanitizeUtf8(text);
    const std::string_view source = sanitized.empty() ? text : std::string_view(sanitized);

    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(source.size() + source.size() / 16 + 16);
    out.push_back('"');
    // Runs of bytes that stand for themselves are copied whole.
    std::size_t plain = 0;
    // Everything before `plain` has been written. For a"b the quote at index 1 flushes "a", sets
    // `plain` to 2 and adds the escape; the tail "b" follows after the loop.
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        const auto byte = static_cast<unsigned char>(c);
        // JSON does not require "/" to be escaped. Doing so turns "</" into "<\/", so a closing
        // script tag in the text cannot end an inline script element.
        if (byte >= 0x20 && c != '"' && c != '\\' && c != '/') continue;
        out.append(source.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        }
    }
    out.append(source.substr(plain));
    out.push_back('"');
    return out;
}

namespace MarkdownHTML {

std::string restorePlaceholders(std::string_view text, std::string_view prefix, std::string_view suffix,
                                const std::vector<std::string>& replacements)
{
    // Without a prefix in the text there is nothing to restore, and the text is returned as a
    // plain copy.
    if (replacements.empty() || prefix.empty() || text.find(prefix) == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    appendRestoringPlaceholders(out, text, prefix, suffix, replacements.size(),
                                [&](std::size_t index, std::string& to) { to.append(replacements[index]); });
    return out;
}

// Copies the text to `out` and calls `write` for each valid token. Only `text` is searched, never
// what `write` appends, so a replacement that itself looks like a token stays as it is.
void appendRestoringPlaceholders(std::string& out, std::string_view text, std::string_view prefix,
                                 std::string_view suffix, std::size_t count,
                                 const std::function<void(std::size_t, std::string&)>& write)
{
    // An empty prefix would be found at every position without moving forward, and the loop would
    // not end.
    if (count == 0 || prefix.empty()) {
        out.append(text);
        return;
    }
    std::size_t position = 0;
    while (true) {
        const std::size_t found = text.find(prefix, position);
        if (found == std::string_view::npos) {
            out.append(text.substr(position));
            break;
        }
        out.append(text.substr(position, found - position));
        const std::size_t digitsBegin = found + prefix.size();

        // The run takes every scalar with a numeric general category; only a
        // run of ASCII digits then reads as an index.
        std::size_t runEnd = digitsBegin;
        bool asciiOnly = true;
        // With prefix "P" and suffix "E", "P12E" reads as index 12. In "P1²E" the run takes in the
        // superscript, stops being ASCII only, and the text is kept unchanged.
        while (runEnd < text.size()) {
            std::size_t next = runEnd;
            const char32_t scalar = platform::decodeUtf8(text, next);
            const int8_t type = u_charType(static_cast<UChar32>(scalar));
            if (type != U_DECIMAL_DIGIT_NUMBER && type != U_LETTER_NUMBER && type != U_OTHER_NUMBER) break;
            if (scalar < U'0' || scalar > U'9') asciiOnly = false;
            runEnd = next;
        }
        const std::string_view run = text.substr(digitsBegin, runEnd - digitsBegin);
        bool isToken = !run.empty() && asciiOnly && text.substr(runEnd).substr(0, suffix.size()) == suffix;
        std::size_t index = 0;
        if (isToken) {
            for (const char digit : run) {
                // With count 3 and the run "99999", the index is 9 after one digit and the loop
                // stops at the second. The index is then above count, so the range test below
                // rejects it.
                if (index > count) break;  // already out of range; avoid overflow
                index = index * 10 + static_cast<std::size_t>(digit - '0');
            }
            isToken = index < count;
        }
        if (isToken) {
            write(index, out);
            position = runEnd + suffix.size();
        } else {
            // Only the prefix is copied, and the search resumes right behind it, so a real token
            // that follows a stray prefix directly is still found.
            out.append(prefix);
            position = digitsBegin;
        }
    }
}

const std::string& placeholderNonce()
{
    // One value serves the whole process, so a later pass recognises the tokens of an earlier one.
    // It holds letters only, because a digit at its end could be confused with the index that
    // follows. The bounds 0 and 51 are inclusive and cover the 52 letters.
    static const std::string nonce = [] {
        static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        std::random_device device;
        std::uniform_int_distribution<int> pick(0, 51);
        std::string value;
        for (int i = 0; i < 12; ++i) value.push_back(letters[pick(device)]);
        return value;
    }();
    return nonce;
}

std::string placeholderPrefix(std::string_view family)
{
    std::string prefix(family);
    prefix += placeholderNonce();
    return prefix;
}

const platform::RegularExpression& fencedCodePattern()
{
    // The back-reference demands a closing run as long as the opening one. Two line feeds must lie
    // between the fences, so a closing fence on the very next line does not match, while one blank
    // line gives empty content.
    static const platform::RegularExpression pattern("(?m)^(`{3,})[ \\t]*([^\\n`]*)\\n([\\s\\S]*?)\\n\\1[ \\t]*$");
    return pattern;
}

namespace {

// The length of the line terminator at `at` as the pattern engine knows them
// (LF, VT, FF, CR, CR LF, U+0085, U+2028, U+2029), 0 for none.
std::size_t terminatorLength(std::string_view text, std::size_t at)
{
    if (at >= text.size()) return 0;
    const char c = text[at];
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    if (text.substr(at, 2) == "\xC2\x85") return 2;
    if (text.substr(at, 3) == "\xE2\x80\xA8" || text.substr(at, 3) == "\xE2\x80\xA9") return 3;
    return 0;
}

std::size_t skipSpacesAndTabs(std::string_view text, std::size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at;
}

platform::TextRange range(std::size_t begin, std::size_t end)
{
    return platform::TextRange{begin, end, true};
}

}  // namespace

// Finds fenced blocks without the pattern engine, for any fence character. Groups are whole block,
// fence run, info string and content, in the order of fencedCodePattern. Possible closing lines
// are indexed first; the lines are then walked once and each opener looks up its closer by binary
// search, so many unclosed fences do not cause repeated scans of the rest.
std::vector<platform::RegexMatch> fencedCodeMatches(std::string_view text, char fence)
{
    std::vector<platform::RegexMatch> matches;
    const std::string opening(3, fence);
    if (text.find(opening) == std::string_view::npos) return matches;
    const std::string closing = '\n' + opening;
    const auto fenceRun = [&](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && text[end] == fence) ++end;
        return end - at;
    };

    // Closing lines follow a line feed: exactly the fence's characters, then
    // only spaces and tabs to the line's end; indexed by run length.
    std::map<std::size_t, std::vector<std::size_t>> closers;
    // The search moves forward only, so each list is in ascending order, which the binary search
    // below needs.
    for (std::size_t s = text.find(closing); s != std::string_view::npos; s = text.find(closing, s + 1)) {
        const std::size_t start = s + 1;
        const std::size_t run = fenceRun(start);
        const std::size_t end = skipSpacesAndTabs(text, start + run);
        if (end == text.size() || terminatorLength(text, end) > 0) closers[run].push_back(start);
    }

    std::size_t from = 0;
    for (std::size_t lineStart = 0; lineStart < text.size();) {
        // The next line start, for when this line opens nothing.
        std::size_t next = lineStart;
        while (next < text.size() && terminatorLength(text, next) == 0) ++next;
        next += terminatorLength(text, next);

        const std::size_t run = lineStart >= from ? fenceRun(lineStart) : 0;
        // The info string runs to the next line feed, not to the nearest terminator. A lone
        // carriage return can therefore lie inside it, and `lineFeed` may be beyond `next`.
        const std::size_t lineFeed = run >= 3 ? text.find('\n', lineStart + run) : std::string_view::npos;
        // Only a backtick fence's info string may not hold a backtick.
        if (lineFeed == std::string_view::npos ||
            (fence == '`' &&
             text.substr(lineStart + run, lineFeed - lineStart - run).find('`') != std::string_view::npos)) {
            lineStart = next == lineStart ? text.size() : next;
            continue;
        }
        const std::size_t contentStart = lineFeed + 1;
        const auto found = closers.find(run);
        const std::vector<std::size_t>* candidates = found == closers.end() ? nullptr : &found->second;
        // The closer must start strictly after contentStart, so that a line feed lies between
        // them. For a three-backtick fence around "x", contentStart is 4 and the closer 6, which
        // gives the content range 4 to 5.
        const auto closer =
            candidates ? std::upper_bound(candidates->begin(), candidates->end(), contentStart) : std::vector<std::size_t>::const_iterator();
        if (!candidates || closer == candidates->end()) {
            // An opener without a closer gives up only its own line; the following lines are still
            // tried as openers.
            lineStart = next;
            continue;
        }
        const std::size_t closingLine = *closer;
        const std::size_t end = skipSpacesAndTabs(text, closingLine + run);
        platform::RegexMatch match;
        match.groups = {range(lineStart, end), range(lineStart, lineStart + run),
                        range(skipSpacesAndTabs(text, lineStart + run), lineFeed),
                        range(contentStart, closingLine - 1)};
        matches.push_back(std::move(match));
        // Resuming behind the block keeps matches from overlapping and keeps its closing line from
        // being read as a new opener.
        from = end;
        lineStart = end + terminatorLength(text, end);
        if (lineStart == end) break;  // the match ends the text
    }
    return matches;
}

const platform::RegularExpression& inlineCodePattern()
{
    // The lookarounds pin both runs to their full length, so a single backtick inside a span
    // opened by two does not close it. A span cannot cross a line feed.
    static const platform::RegularExpression pattern("(?<!`)(`+)(?!`)([^\\n]*?)(?<!`)\\1(?!`)");
    return pattern;
}

// A carriage return followed by a line feed counts once: "a\r\nb\rc\n" gives 3.
std::size_t countLineBreaks(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++count;
        } else if (text[i] == '\r') {
            ++count;
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return count;
}

// Gives one view more than there are line feeds: "a\n" yields "a" and an empty view, and empty
// text yields one empty view. Carriage returns stay at the line ends, and the views point into
// `text`.
std::vector<std::string_view> splitAtLineFeeds(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Gives no value when there is no lone carriage return, so the caller can go on with its own text
// uncopied. One byte replaces one byte, so offsets stay the same; "\r\n" pairs are left alone.
std::optional<std::string> withLoneCarriageReturnsAsLineFeeds(std::string_view markdown)
{
    std::optional<std::string> text;
    for (std::size_t at = markdown.find('\r'); at != std::string_view::npos; at = markdown.find('\r', at + 1)) {
        if (at + 1 < markdown.size() && markdown[at + 1] == '\n') continue;
        if (!text) text.emplace(markdown);
        (*text)[at] = '\n';
    }
    return text;
}

std::string_view trimmingTrailingCarriageReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

namespace {

bool isSpaceOrTab(char32_t c)
{
    // The category takes in more than the ASCII space, for example U+00A0 and U+3000.
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isWhitespaceOrNewline(char32_t c)
{
    return isSpaceOrTab(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The scalar that ends at `end` (valid UTF-8), and where it starts.
char32_t scalarBefore(std::string_view text, std::size_t end, std::size_t& start)
{
    // Steps back over UTF-8 continuation bytes to the lead byte. `end` must be above 0, which the
    // loop in trimming ensures.
    start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t cursor = start;
    return platform::decodeUtf8(text, cursor);
}

template <typename Predicate>
std::string_view trimming(std::string_view text, Predicate isTrimmed)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!isTrimmed(platform::decodeUtf8(text, next))) break;
        begin = next;
    }
    std::size_t end = text.size();
    // Stopping at `begin` makes text of nothing but trimmed scalars an empty view instead of
    // running past its front.
    while (end > begin) {
        std::size_t start = 0;
        if (!isTrimmed(scalarBefore(text, end, start))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace

std::string_view trimmingSpacesAndTabs(std::string_view text)
{
    return trimming(text, isSpaceOrTab);
}

std::string_view trimmingWhitespaceAndNewlines(std::string_view text)
{
    return trimming(text, isWhitespaceOrNewline);
}

// "a\r\nb\n" gives 0, 3 and 5. A final line break adds a start equal to the text's size, so the
// empty last line has an entry too.
std::vector<std::size_t> parserLineStartOffsets(std::string_view text)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            starts.push_back(i + 1);
        } else if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            starts.push_back(i + 1);
        }
    }
    return starts;
}

std::optional<std::size_t> sourceByteOffset(int line, int column, const std::vector<std::size_t>& lineStarts,
                                            std::size_t textSize)
{
    if (line < 1 || column < 1 || static_cast<std::size_t>(line) > lineStarts.size()) return std::nullopt;
    const std::size_t lineStart = lineStarts[static_cast<std::size_t>(line) - 1];
    const std::size_t lineEnd =
        static_cast<std::size_t>(line) < lineStarts.size() ? lineStarts[static_cast<std::size_t>(line)] : textSize;
    const std::size_t offset = lineStart + static_cast<std::size_t>(column) - 1;
    if (offset > lineEnd) return std::nullopt;
    return offset;
}

namespace {
// Kept per thread, so parses on other threads do not disturb a caller that compares
// textPassParseCount before and after its work.
thread_local std::size_t parseCount = 0;
}

MarkdownDocument parseForTextPass(std::string_view text)
{
    ++parseCount;
    return parseMarkdown(text);
}

std::size_t textPassParseCount()
{
    return parseCount;
}

MarkdownDocument parseForSourcePositions(std::string_view text)
{
    if (text.find('\0') == std::string_view::npos) return parseForTextPass(text);
    std::string copy(text);
    // One byte stands in for one byte, so lines, columns and offsets of the parse still fit the
    // caller's text; only the character itself differs in the parsed content.
    std::replace(copy.begin(), copy.end(), '\0', '\x01');
    return parseForTextPass(copy);
}

}  // namespace MarkdownHTML
}  // namespace sorvane::render
