#include "render/MarkdownHTMLHighlight.h"

#include "platform/text/Graphemes.h"
#include "platform/text/Utf8.h"
#include "render/BareURLs.h"
#include "render/CmarkNodes.h"
#include "render/MarkdownHTMLUtils.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <vector>

namespace sorvane::render {
namespace MarkdownHighlightSource {
namespace {

constexpr std::array<std::string_view, 65> htmlBlockTagNames{
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption", "center", "col",
    "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure",
    "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header", "hr",
    "html", "iframe", "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes", "ol",
    "optgroup", "option", "p", "param", "section", "source", "summary", "table", "tbody", "td", "tfoot",
    "th", "thead", "title", "tr", "track", "ul", "pre", "script", "style"};

bool isHTMLBlockTagName(std::string_view name)
{
    return std::find(htmlBlockTagNames.begin(), htmlBlockTagNames.end(), name) != htmlBlockTagNames.end();
}

// Grapheme boundaries, with the break iterator run only over the stretches
// that hold non-ASCII bytes (plus one character of context on each side):
// between two ASCII characters there is always a boundary except inside
// CR LF, and every multi-character cluster rule involves a non-ASCII scalar.
std::vector<std::size_t> characterBoundaries(std::string_view text)
{
    const std::size_t n = text.size();
    const auto ascii = [&](std::size_t i) { return static_cast<unsigned char>(text[i]) < 0x80; };
    std::vector<char> boundary(n + 1, 0);
    boundary[0] = 1;
    boundary[n] = 1;
    for (std::size_t i = 1; i < n; ++i) {
        if (ascii(i - 1) && ascii(i)) boundary[i] = !(text[i - 1] == '\r' && text[i] == '\n');
    }
    for (std::size_t a = 0; a < n;) {
        if (ascii(a)) {
            ++a;
            continue;
        }
        std::size_t b = a;
        while (b < n && !ascii(b)) ++b;
        const std::size_t from = a > 0 ? a - 1 : a;
        const std::size_t to = b < n ? b + 1 : b;
        for (const std::size_t offset : platform::graphemeBoundaries(text.substr(from, to - from))) {
            const std::size_t at = from + offset;
            if (at >= a && at <= b) boundary[at] = 1;
        }
        a = b;
    }
    std::vector<std::size_t> out;
    out.reserve(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        if (boundary[i]) out.push_back(i);
    }
    return out;
}

struct Line {
    std::size_t begin = 0;  // character indices; end excludes the line break
    std::size_t end = 0;
};

// The text as characters (grapheme clusters), and the mapping from parser
// positions to them. Positions are character indices throughout.
class Characters {
public:
    explicit Characters(std::string_view text)
        : text_(text), bounds_(characterBoundaries(text)), lineStarts_(MarkdownHTML::parserLineStartOffsets(text))
    {
    }

    std::size_t count() const { return bounds_.size() - 1; }
    std::string_view at(std::size_t i) const { return text_.substr(bounds_[i], bounds_[i + 1] - bounds_[i]); }
    bool is(std::size_t i, char c) const
    {
        return i < count() && bounds_[i + 1] - bounds_[i] == 1 && text_[bounds_[i]] == c;
    }
    // CR LF is one character; a lone CR ends a line for the parser too.
    bool isLineEnd(std::size_t i) const
    {
        const std::string_view c = at(i);
        return c == "\n" || c == "\r\n" || c == "\r";
    }
    std::size_t byteOffset(std::size_t i) const { return bounds_[i]; }
    // The first character that starts at or after a byte offset.
    std::size_t characterFrom(std::size_t offset) const
    {
        return static_cast<std::size_t>(std::lower_bound(bounds_.begin(), bounds_.end() - 1, offset) - bounds_.begin());
    }
    std::string_view slice(std::size_t begin, std::size_t end) const
    {
        return text_.substr(bounds_[begin], bounds_[end] - bounds_[begin]);
    }

    // The character at a parser position (line, byte column from 1); the
    // column may point just past the line's last character.
    std::optional<std::size_t> characterAt(int line, int column) const
    {
        const auto offset = MarkdownHTML::sourceByteOffset(line, column, lineStarts_, text_.size());
        if (!offset) return std::nullopt;
        const auto found = std::lower_bound(bounds_.begin(), bounds_.end(), *offset);
        if (found == bounds_.end() || *found != *offset) return std::nullopt;
        return static_cast<std::size_t>(found - bounds_.begin());
    }

private:
    std::string_view text_;
    std::vector<std::size_t> bounds_;
    std::vector<std::size_t> lineStarts_;
};

std::vector<Line> splitLines(const Characters& chars)
{
    std::vector<Line> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < chars.count(); ++i) {
        if (chars.isLineEnd(i)) {
            lines.push_back({start, i});
            start = i + 1;
        }
    }
    if (start < chars.count()) lines.push_back({start, chars.count()});
    return lines;
}

class Exclusions {
public:
    explicit Exclusions(std::size_t count) : mask_(count, false) {}
    void exclude(std::size_t begin, std::size_t end)
    {
        for (std::size_t i = begin; i < end && i < mask_.size(); ++i) mask_[i] = true;
    }
    bool operator[](std::size_t i) const { return mask_[i]; }

private:
    std::vector<bool> mask_;
};

std::size_t skipSpaces(const Characters& chars, const Line& line, std::size_t most)
{
    std::size_t k = line.begin;
    while (k < line.end && k - line.begin < most && chars.is(k, ' ')) ++k;
    return k;
}

bool isBlank(const Characters& chars, const Line& line)
{
    for (std::size_t k = line.begin; k < line.end; ++k) {
        if (!chars.is(k, ' ') && !chars.is(k, '\t')) return false;
    }
    return true;
}

std::size_t runLength(const Characters& chars, std::size_t from, std::size_t end, char c)
{
    std::size_t k = from;
    while (k < end && chars.is(k, c)) ++k;
    return k - from;
}

void excludeFencedCode(const Characters& chars, const std::vector<Line>& lines, Exclusions& mask)
{
    for (std::size_t li = 0; li < lines.size();) {
        const Line& line = lines[li];
        const std::size_t k = skipSpaces(chars, line, 4);
        const char fence = chars.is(k, '`') ? '`' : chars.is(k, '~') ? '~' : 0;
        const std::size_t run = fence && k < line.end ? runLength(chars, k, line.end, fence) : 0;
        if (run < 3) {
            ++li;
            continue;
        }
        std::size_t last = lines.size() - 1;
        for (std::size_t lj = li + 1; lj < lines.size(); ++lj) {
            const Line& candidate = lines[lj];
            const std::size_t c = skipSpaces(chars, candidate, 4);
            const std::size_t closingRun = runLength(chars, c, candidate.end, fence);
            if (closingRun < run) continue;
            bool onlySpaces = true;
            for (std::size_t r = c + closingRun; r < candidate.end; ++r) {
                if (!chars.is(r, ' ') && !chars.is(r, '\t')) onlySpaces = false;
            }
            if (onlySpaces) {
                last = lj;
                break;
            }
        }
        mask.exclude(line.begin, lines[last].end);
        li = last + 1;
    }
}

bool isIndented(const Characters& chars, const Line& line)
{
    std::size_t spaces = 0;
    while (line.begin + spaces < line.end && chars.is(line.begin + spaces, ' ')) ++spaces;
    if (spaces >= 4) return true;
    return chars.is(line.begin + spaces, '\t') && line.begin + spaces < line.end;
}

void excludeIndentedCode(const Characters& chars, const std::vector<Line>& lines, Exclusions& mask)
{
    for (std::size_t li = 0; li < lines.size();) {
        const bool canStart = li == 0 || isBlank(chars, lines[li - 1]);
        if (!canStart || !isIndented(chars, lines[li])) {
            ++li;
            continue;
        }
        std::size_t lj = li + 1;
        while (lj < lines.size() && (isBlank(chars, lines[lj]) || isIndented(chars, lines[lj]))) ++lj;
        mask.exclude(lines[li].begin, lines[lj - 1].end);
        li = lj;
    }
}

// The characters a node's source covers, end excluded; the parser's end
// column is inclusive.
std::optional<std::pair<std::size_t, std::size_t>> characterRange(const Characters& chars, cmark_node* node)
{
    const auto range = sourceRange(node);
    if (!range) return std::nullopt;
    const auto begin = chars.characterAt(range->startLine, range->startColumn);
    const auto end = chars.characterAt(range->endLine, range->endColumn + 1);
    if (!begin || !end) return std::nullopt;
    return std::make_pair(*begin, *end);
}

// A destination runs from the "(" after a "]" to the ")" that brings the
// parenthesis depth back to zero on the same line (backslash escapes and
// excluded characters do not count). After its first character a scan sees
// the same escapes whatever its start, so one running depth per line and the
// next position where it drops below the start's depth answer every scan:
// the step stays linear on a line full of "](". A destination never leaves
// its line, so the arrays are a line's, not the text's.
void excludeLinkDestinations(const Characters& chars, Exclusions& mask)
{
    const std::size_t n = chars.count();
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<long> depth;
    std::vector<std::size_t> closing;  // from the line's start
    std::vector<std::size_t> candidates;
    for (std::size_t begin = 0; begin < n;) {
        std::size_t end = begin;
        while (end < n && !chars.isLineEnd(end)) ++end;
        const std::size_t length = end - begin;
        depth.assign(length, 0);
        closing.assign(length, none);
        long running = 0;
        bool escaped = false;
        for (std::size_t k = 0; k < length; ++k) {
            const std::size_t at = begin + k;
            if (!mask[at]) {
                if (escaped) {
                    escaped = false;
                } else if (chars.is(at, '\\')) {
                    escaped = true;
                } else if (chars.is(at, '(')) {
                    ++running;
                } else if (chars.is(at, ')')) {
                    --running;
                }
            }
            depth[k] = running;
        }
        candidates.clear();
        for (std::size_t k = length; k-- > 0;) {
            while (!candidates.empty() && depth[candidates.back()] >= depth[k]) candidates.pop_back();
            if (!candidates.empty()) closing[k] = candidates.back();
            candidates.push_back(k);
        }

        for (std::size_t i = begin; i < end; ++i) {
            if (!chars.is(i, ']') || mask[i]) continue;
            std::size_t open = i + 1;
            while (open < n && chars.is(open, ' ') && !mask[open]) ++open;
            if (!chars.is(open, '(') || mask[open]) continue;
            if (closing[open - begin] != none) {
                const std::size_t close = begin + closing[open - begin];
                mask.exclude(open, close + 1);
                i = close;
            } else {
                i = open;
            }
        }
        begin = end + 1;
    }
}

std::string lowercasedASCII(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool isASCIILetter(const Characters& chars, std::size_t i)
{
    const std::string_view c = chars.at(i);
    return c.size() == 1 && ((c[0] >= 'a' && c[0] <= 'z') || (c[0] >= 'A' && c[0] <= 'Z'));
}

bool isASCIIAlphanumeric(const Characters& chars, std::size_t i)
{
    const std::string_view c = chars.at(i);
    return isASCIILetter(chars, i) || (c.size() == 1 && c[0] >= '0' && c[0] <= '9');
}

// For each line, the first line from it on that passes a test; computed once
// per test so that many unclosed block starts stay linear.
class NextLines {
public:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    template <typename Test>
    NextLines(std::size_t count, Test passes) : next_(count + 1, none)
    {
        for (std::size_t li = count; li-- > 0;) next_[li] = passes(li) ? li : next_[li + 1];
    }
    std::size_t from(std::size_t li) const { return next_[li]; }

private:
    std::vector<std::size_t> next_;
};

void excludeHTMLBlocks(const Characters& chars, const std::vector<Line>& lines, Exclusions& mask)
{
    const std::string lowered = lowercasedASCII(chars.slice(0, chars.count()));
    const auto loweredLine = [&](std::size_t li) {
        const std::size_t begin = chars.byteOffset(lines[li].begin);
        return std::string_view(lowered).substr(begin, chars.byteOffset(lines[li].end) - begin);
    };
    std::optional<NextLines> commentEnds;
    std::optional<NextLines> blankLines;
    std::map<std::string, NextLines> closingTags;

    for (std::size_t li = 0; li < lines.size();) {
        const Line& line = lines[li];
        const std::size_t k = skipSpaces(chars, line, 4);
        std::optional<std::size_t> last;
        if (k < line.end && chars.is(k, '<')) {
            if (chars.is(k + 1, '!') && chars.is(k + 2, '-') && chars.is(k + 3, '-') && k + 3 < line.end) {
                if (!commentEnds) {
                    commentEnds.emplace(lines.size(), [&](std::size_t l) {
                        return loweredLine(l).find("-->") != std::string_view::npos;
                    });
                }
                const std::size_t end = commentEnds->from(li);
                last = end == NextLines::none ? li : end;
            } else if (k + 1 < line.end && isASCIILetter(chars, k + 1)) {
                std::size_t nameEnd = k + 1;
                while (nameEnd < line.end && isASCIIAlphanumeric(chars, nameEnd)) ++nameEnd;
                const std::string name = lowercasedASCII(chars.slice(k + 1, nameEnd));
                const bool delimited = nameEnd == line.end || chars.is(nameEnd, ' ') || chars.is(nameEnd, '\t') ||
                                       chars.is(nameEnd, '>') || chars.is(nameEnd, '/');
                if (delimited && isHTMLBlockTagName(name)) {
                    auto found = closingTags.find(name);
                    if (found == closingTags.end()) {
                        const std::string closing = "</" + name;
                        found = closingTags
                                    .emplace(name, NextLines(lines.size(), [&](std::size_t l) {
                                                 return loweredLine(l).find(closing) != std::string_view::npos;
                                             }))
                                    .first;
                    }
                    if (!blankLines) {
                        blankLines.emplace(lines.size(), [&](std::size_t l) {
                            return MarkdownHTML::trimmingWhitespaceAndNewlines(loweredLine(l)).empty();
                        });
                    }
                    const std::size_t closingLine = found->second.from(li);
                    const std::size_t blankLine = li + 1 < lines.size() ? blankLines->from(li + 1) : NextLines::none;
                    if (closingLine != NextLines::none) {
                        last = closingLine;
                    } else if (blankLine != NextLines::none) {
                        last = blankLine - 1;
                    } else {
                        last = lines.size() - 1;
                    }
                }
            }
        }
        if (!last) {
            ++li;
            continue;
        }
        mask.exclude(line.begin, lines[*last].end);
        li = *last + 1;
    }
}

// Every "<" up to the ">" that ends it outside quotes, on one line (a quoted
// run may span lines). The outcome of a scan from each position is computed
// once, from the end, so a text full of "<" stays linear.
void excludeInlineTags(const Characters& chars, Exclusions& mask)
{
    const std::size_t n = chars.count();
    enum class Outcome : unsigned char { end, close, lineEnd };
    std::vector<Outcome> outcome(n + 1, Outcome::end);
    std::vector<std::size_t> where(n + 1, n);
    std::size_t nextDouble = n;
    std::size_t nextSingle = n;
    for (std::size_t p = n; p-- > 0;) {
        if (chars.is(p, '>')) {
            outcome[p] = Outcome::close;
            where[p] = p;
        } else if (chars.isLineEnd(p)) {
            outcome[p] = Outcome::lineEnd;
            where[p] = p;
        } else if (chars.is(p, '"') || chars.is(p, '\'')) {
            const std::size_t closing = chars.is(p, '"') ? nextDouble : nextSingle;
            if (closing < n) {
                outcome[p] = outcome[closing + 1];
                where[p] = where[closing + 1];
            }
        } else {
            outcome[p] = outcome[p + 1];
            where[p] = where[p + 1];
        }
        if (chars.is(p, '"')) nextDouble = p;
        if (chars.is(p, '\'')) nextSingle = p;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!chars.is(i, '<') || mask[i]) continue;
        if (outcome[i + 1] == Outcome::close) {
            mask.exclude(i, where[i + 1] + 1);
            i = where[i + 1];
        } else if (outcome[i + 1] == Outcome::lineEnd) {
            i = where[i + 1];
        }
    }
}

// A bare web address is linked as a whole when the text is written out, so
// an "=" run inside one is part of the address, never a delimiter. A run at
// its very end may still close a highlight that opened before the address:
// the address then ends before it, as it does before any marker.
void excludeBareAddresses(std::string_view text, const Characters& chars, Exclusions& mask)
{
    if (!mayContainBareURL(text, false)) return;
    // A "==" just before an address may open a highlight, and a marker ends
    // the text before an address as white space does.
    std::string searched(text);
    for (std::size_t at = 2; at < searched.size(); ++at) {
        const bool scheme = searched[at] == 'h' || searched[at] == 'H';
        if (scheme && searched[at - 1] == '=' && searched[at - 2] == '=' && (at == 2 || searched[at - 3] != '=')) {
            searched[at - 1] = ' ';
            searched[at - 2] = ' ';
        }
    }
    for (const BareURLMatch& match : findBareURLs(searched)) {
        std::size_t end = match.end;
        while (end > match.begin && text[end - 1] == '=') --end;
        mask.exclude(chars.characterFrom(match.begin), chars.characterFrom(end));
    }
}

bool isExcludedKind(NodeKind kind)
{
    return kind == NodeKind::CodeBlock || kind == NodeKind::HTMLBlock || kind == NodeKind::Image ||
           kind == NodeKind::Code || kind == NodeKind::HTMLInline;
}

bool subtreeHoldsInlineHTML(cmark_node* root)
{
    bool found = false;
    cmark_iter* iter = cmark_iter_new(root);
    for (cmark_event_type event; !found && (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        found = event == CMARK_EVENT_ENTER && nodeKind(cmark_iter_get_node(iter)) == NodeKind::HTMLInline;
    }
    cmark_iter_free(iter);
    return found;
}

// The text scopes of a parsed tree: text after a raw inline tag, and text in
// another inline container, gets a scope of its own. One walk, without
// recursion (documents may nest deeply); it also collects the characters of
// every code span when `codeSpans` is given.
std::vector<ParsedTextScope> textScopes(const Characters& chars, cmark_node* document,
                                        std::vector<std::pair<std::size_t, std::size_t>>* codeSpans = nullptr)
{
    struct Frame {
        cmark_node* next;
        std::int64_t current;
        bool holdsInlineHTML;
    };
    std::vector<ParsedTextScope> scopes;
    std::int64_t counter = 0;
    std::vector<Frame> stack;
    stack.push_back({cmark_node_first_child(document), counter++, false});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        cmark_node* child = frame.next;
        if (!child) {
            const bool held = frame.holdsInlineHTML;
            stack.pop_back();
            if (!stack.empty() && held) {
                stack.back().current = counter++;
                stack.back().holdsInlineHTML = true;
            }
            continue;
        }
        frame.next = cmark_node_next(child);
        const NodeKind kind = nodeKind(child);
        if (kind == NodeKind::HTMLInline) {
            frame.current = counter++;
            frame.holdsInlineHTML = true;
        } else if (kind == NodeKind::Text) {
            const auto range = characterRange(chars, child);
            if (range && range->first < range->second) scopes.push_back({range->first, range->second, frame.current});
        } else if (isExcludedKind(kind)) {
            if (kind == NodeKind::Code && codeSpans) {
                if (const auto range = characterRange(chars, child)) codeSpans->push_back(*range);
            }
            if (kind == NodeKind::Image && subtreeHoldsInlineHTML(child)) {
                frame.current = counter++;
                frame.holdsInlineHTML = true;
            }
        } else {
            stack.push_back({cmark_node_first_child(child), counter++, false});
        }
    }
    std::sort(scopes.begin(), scopes.end(),
              [](const ParsedTextScope& a, const ParsedTextScope& b) { return a.rangeBegin < b.rangeBegin; });
    return scopes;
}

// The scope holding characters [start, start + 2), if any.
std::optional<std::int64_t> scopeHolding(const std::vector<ParsedTextScope>& scopes, std::size_t start)
{
    auto it = std::upper_bound(scopes.begin(), scopes.end(), start,
                               [](std::size_t value, const ParsedTextScope& s) { return value < s.rangeBegin; });
    if (it == scopes.begin()) return std::nullopt;
    --it;
    if (start + 2 <= it->rangeEnd) return it->id;
    return std::nullopt;
}

template <typename Test>
bool allScalars(std::string_view character, Test test)
{
    for (std::size_t offset = 0; offset < character.size();) {
        if (!test(static_cast<UChar32>(platform::decodeUtf8(character, offset)))) return false;
    }
    return true;
}

constexpr std::size_t noCharacter = static_cast<std::size_t>(-1);

// Flanking tests on the character at `i`; noCharacter stands for the start or
// the end of the text, which counts as white.
bool isWhite(const Characters& chars, std::size_t i)
{
    if (i == noCharacter) return true;
    return allScalars(chars.at(i), [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; });
}

bool isPunctuation(const Characters& chars, std::size_t i)
{
    if (i == noCharacter) return false;
    return allScalars(chars.at(i), [](UChar32 c) { return (U_GET_GC_MASK(c) & (U_GC_P_MASK | U_GC_S_MASK)) != 0; });
}

// A run that is all a pair of quotes or brackets holds ('==', "==", (==))
// names the operator; it is text, never a delimiter.
bool isQuoted(const Characters& chars, std::size_t before, std::size_t after)
{
    if (before == noCharacter || after == noCharacter) return false;
    static constexpr std::pair<std::string_view, std::string_view> enclosers[] = {
        {"'", "'"}, {"\"", "\""}, {"(", ")"}, {"[", "]"}, {"{", "}"}, {"<", ">"},
        {"\u2018", "\u2019"}, {"\u201C", "\u201D"}, {"\u00AB", "\u00BB"}, {"\u2039", "\u203A"},
        {"\u201E", "\u201C"}, {"\u201A", "\u2018"}, {"\u00BB", "\u00AB"}};
    const std::string_view opening = chars.at(before);
    const std::string_view closing = chars.at(after);
    return std::any_of(std::begin(enclosers), std::end(enclosers),
                       [&](const auto& pair) { return pair.first == opening && pair.second == closing; });
}

std::vector<Delimiter> scanDelimiters(const Characters& chars, const Exclusions& mask,
                                      const std::vector<ParsedTextScope>& scopes)
{
    std::vector<Delimiter> delimiters;
    const std::size_t n = chars.count();
    for (std::size_t i = 0; i < n;) {
        if (!chars.is(i, '=') || mask[i]) {
            ++i;
            continue;
        }
        std::size_t m = i;
        while (m < n && chars.is(m, '=') && !mask[m]) ++m;

        std::size_t backslashes = 0;
        while (backslashes < i && chars.is(i - backslashes - 1, '\\')) ++backslashes;
        // Only a run of exactly two is a delimiter: "===" and longer runs are
        // operators or rules in real text ("use '===' instead of '=='").
        const std::size_t before = i > 0 ? i - 1 : noCharacter;
        const std::size_t after = m < n ? m : noCharacter;
        if (backslashes % 2 == 1 || m - i != 2 || isQuoted(chars, before, after)) {
            i = m;
            continue;
        }
        const bool canOpen = !isWhite(chars, after) &&
                             (!isPunctuation(chars, after) || isWhite(chars, before) || isPunctuation(chars, before));
        const bool canClose = !isWhite(chars, before) &&
                              (!isPunctuation(chars, before) || isWhite(chars, after) || isPunctuation(chars, after));
        if (const auto scope = scopeHolding(scopes, i)) {
            delimiters.push_back({static_cast<std::int64_t>(i), canOpen, canClose, *scope});
        }
        i = m;
    }
    return delimiters;
}

std::vector<HighlightPair> pairDelimiters(const std::vector<Delimiter>& delimiters)
{
    std::vector<HighlightPair> pairs;
    std::vector<Delimiter> open;
    for (const Delimiter& current : delimiters) {
        bool paired = false;
        while (!open.empty()) {
            const Delimiter& top = open.back();
            if (top.scope != current.scope) {
                open.pop_back();
                continue;
            }
            if (current.canClose) {
                pairs.push_back({top.start, current.start});
                open.pop_back();
                paired = true;
            }
            break;
        }
        if (!paired && current.canOpen) open.push_back(current);
    }
    return pairs;
}

void overwrite(std::string& text, const Characters& chars, std::int64_t start, char first, char second)
{
    const std::size_t offset = chars.byteOffset(static_cast<std::size_t>(start));
    text[offset] = first;
    text[offset + 1] = second;
}

// A text may hold the markers' characters itself (U+001C U+001D or U+001E
// U+001F side by side), and the formatter would read them as a highlight.
bool holdsTypedMarker(std::string_view text)
{
    for (std::size_t at = text.find_first_of("\x1C\x1E"); at != std::string_view::npos;
         at = text.find_first_of("\x1C\x1E", at + 1)) {
        if (at + 1 < text.size() && text[at + 1] == text[at] + 1) return true;
    }
    return false;
}

// Breaks every typed marker where the formatter reads markers, by writing
// U+001A (the substitute character) over its second character: the page
// draws neither, and neither ends a bare address. Code, raw HTML and link
// destinations, written as they are, keep what was typed.
void breakTypedMarkers(std::string& text, const Characters& chars, const Exclusions& mask)
{
    for (std::size_t i = 0; i + 1 < chars.count(); ++i) {
        const bool marker = (chars.is(i, '\x1C') && chars.is(i + 1, '\x1D')) ||
                            (chars.is(i, '\x1E') && chars.is(i + 1, '\x1F'));
        if (marker && !mask[i] && !mask[i + 1]) text[chars.byteOffset(i + 1)] = '\x1A';
    }
}

}  // namespace

namespace {

std::string marking(std::string_view markdown, bool checkAlways)
{
    // A pair needs a run of two; most documents stop here without a parse.
    const bool typedMarkers = holdsTypedMarker(markdown);
    if (!typedMarkers && markdown.find("==") == std::string_view::npos) return std::string(markdown);

    const Characters chars(markdown);
    const std::vector<Line> lines = splitLines(chars);
    Exclusions mask(chars.count());
    excludeFencedCode(chars, lines, mask);
    excludeIndentedCode(chars, lines, mask);
    bool candidate = false;
    for (std::size_t i = 0; i + 1 < chars.count() && !candidate; ++i) {
        candidate = chars.is(i, '=') && chars.is(i + 1, '=') && !mask[i] && !mask[i + 1];
    }
    if (!candidate && !typedMarkers) return std::string(markdown);

    // One parse serves both the code spans and the text scopes. The tree,
    // many times the text's size, is let go before the passes below add
    // their arrays.
    std::vector<std::pair<std::size_t, std::size_t>> codeSpans;
    std::vector<ParsedTextScope> scopes;
    {
        const MarkdownDocument document = MarkdownHTML::parseForSourcePositions(markdown);
        scopes = textScopes(chars, document.get(), &codeSpans);
    }
    for (const auto& [begin, end] : codeSpans) mask.exclude(begin, end);
    excludeLinkDestinations(chars, mask);
    excludeHTMLBlocks(chars, lines, mask);
    excludeInlineTags(chars, mask);

    std::string marked(markdown);
    if (typedMarkers) breakTypedMarkers(marked, chars, mask);
    excludeBareAddresses(markdown, chars, mask);
    const std::vector<HighlightPair> pairs = pairDelimiters(scanDelimiters(chars, mask, scopes));
    if (pairs.empty()) return marked;

    for (const HighlightPair& pair : pairs) {
        overwrite(marked, chars, pair.opening, '\x1C', '\x1D');
        overwrite(marked, chars, pair.closing, '\x1E', '\x1F');
    }

    // The markers can change the parse; a pair that no longer sits in one
    // scope goes back. Markers take the bytes of the delimiters, so every
    // position still holds. A delimiter is a run of exactly two with a
    // non-white character on at least one side, so it never underlines a
    // heading; what a marker can change is the flanking of an emphasis or
    // strikethrough run beside it, and without one the parse stays the same.
    const auto besideEmphasis = [&](std::int64_t start) {
        const auto at = static_cast<std::size_t>(start);
        const auto emphasis = [&](std::size_t i) { return chars.is(i, '*') || chars.is(i, '_') || chars.is(i, '~'); };
        return (at > 0 && emphasis(at - 1)) || (at + 2 < chars.count() && emphasis(at + 2));
    };
    if (!checkAlways && std::none_of(pairs.begin(), pairs.end(), [&](const HighlightPair& pair) {
            return besideEmphasis(pair.opening) || besideEmphasis(pair.closing);
        })) {
        return marked;
    }
    const MarkdownDocument check = MarkdownHTML::parseForSourcePositions(marked);
    const std::vector<ParsedTextScope> checked = textScopes(chars, check.get());
    for (const HighlightPair& pair : pairs) {
        const auto opening = scopeHolding(checked, static_cast<std::size_t>(pair.opening));
        const auto closing = scopeHolding(checked, static_cast<std::size_t>(pair.closing));
        if (!opening || !closing || *opening != *closing) {
            overwrite(marked, chars, pair.opening, '=', '=');
            overwrite(marked, chars, pair.closing, '=', '=');
        }
    }
    return marked;
}

}  // namespace

std::string markHighlights(std::string_view markdown) { return marking(markdown, false); }

std::string markHighlightsCheckingAlways(std::string_view markdown) { return marking(markdown, true); }

}  // namespace MarkdownHighlightSource

}  // namespace sorvane::render
