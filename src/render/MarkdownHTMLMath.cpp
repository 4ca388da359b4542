#include "render/MarkdownHTMLMath.h"

#include "platform/text/RegularExpression.h"
#include "render/CmarkNodes.h"
#include "render/CodeHighlighting.h"
#include "render/HTMLEscaping.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/MarkdownParser.h"

#include <algorithm>
#include <iterator>
#include <charconv>
#include <optional>

namespace sorvane::render::MarkdownHTML {
namespace {

using platform::RegexMatch;
using platform::RegularExpression;

struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The source ranges of the link nodes of the parsed text (link text and
// destination); a link's children are not looked into, images are no links.
std::vector<ByteRange> linkSourceRanges(std::string_view text)
{
    const MarkdownDocument document = parseForSourcePositions(text);
    const std::vector<std::size_t> lineStarts = parserLineStartOffsets(text);
    std::vector<ByteRange> ranges;
    cmark_iter* iter = cmark_iter_new(document.get());
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter);
        if (event != CMARK_EVENT_ENTER || nodeKind(node) != NodeKind::Link) continue;
        if (const auto range = sourceRange(node)) {
            const auto begin = sourceByteOffset(range->startLine, range->startColumn, lineStarts, text.size());
            const auto end = sourceByteOffset(range->endLine, range->endColumn + 1, lineStarts, text.size());
            if (begin && end && *end >= *begin) ranges.push_back({*begin, *end});
        }
        cmark_iter_reset(iter, node, CMARK_EVENT_EXIT);
    }
    cmark_iter_free(iter);
    return ranges;
}

// Whether the parse can find a link at all: an inline link needs "](", a
// full reference "][", a shortcut or collapsed one the "]:" of its
// definition, an autolink "<". Without any, the link parse is skipped.
bool mayHoldLink(std::string_view text)
{
    if (text.find('<') != std::string_view::npos) return true;
    for (std::size_t at = text.find(']'); at != std::string_view::npos; at = text.find(']', at + 1)) {
        if (at + 1 < text.size() && (text[at + 1] == '(' || text[at + 1] == '[' || text[at + 1] == ':')) return true;
    }
    return false;
}

// Whether a line that starts with three backticks names "math" somewhere
// after them, in any case: every fence that the fence step reads as a
// formula does.
bool mayHoldMathFence(std::string_view text)
{
    for (std::size_t at = text.find("```"); at != std::string_view::npos; at = text.find("```", at + 3)) {
        if (at > 0 && text[at - 1] != '\n') continue;
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at + 3, end - at - 3);
        for (std::size_t i = 0; i + 4 <= line.size(); ++i) {
            if ((line[i] | 0x20) == 'm' && (line[i + 1] | 0x20) == 'a' && (line[i + 2] | 0x20) == 't' &&
                (line[i + 3] | 0x20) == 'h') {
                return true;
            }
        }
    }
    return false;
}

const std::string& blockPrefix()
{
    static const std::string prefix = placeholderPrefix("VelmoraMathBlock");
    return prefix;
}

const std::string& inlinePrefix()
{
    static const std::string prefix = placeholderPrefix("VelmoraMathInline");
    return prefix;
}

const std::string& protectPrefix()
{
    static const std::string prefix = placeholderPrefix("VelmoraProtect");
    return prefix;
}

constexpr std::string_view tokenSuffix = "Token";

const RegularExpression& displayDollarMathPattern()
{
    static const RegularExpression pattern("\\$\\$([\\s\\S]+?)\\$\\$");
    return pattern;
}

const RegularExpression& doubleBackslashBracketMathPattern()
{
    static const RegularExpression pattern("(?<!\\\\)\\\\\\\\\\[([\\s\\S]+?)\\\\\\\\\\]");
    return pattern;
}

const RegularExpression& bracketMathPattern()
{
    static const RegularExpression pattern("(?<!\\\\)\\\\\\[([\\s\\S]+?)\\\\\\]");
    return pattern;
}

const RegularExpression& inlineDollarMathPattern()
{
    static const RegularExpression pattern("(?<!\\\\)\\$(?=\\S)([^\\$\\n]+?)(?<=\\S)\\$");
    return pattern;
}

const RegularExpression& doubleBackslashParenMathPattern()
{
    static const RegularExpression pattern("(?<!\\\\)\\\\\\\\\\(([^\\n]+?)\\\\\\\\\\)");
    return pattern;
}

const RegularExpression& parenMathPattern()
{
    static const RegularExpression pattern("(?<!\\\\)\\\\\\(([^\\n]+?)\\\\\\)");
    return pattern;
}

const RegularExpression& escapedBracketPattern()
{
    static const RegularExpression pattern("(?<!\\\\)\\\\(?:\\[|\\])");
    return pattern;
}

const RegularExpression& sourceStartPattern()
{
    static const RegularExpression pattern("data-source-start=\"\\d+\"");
    return pattern;
}

const RegularExpression& sourceEndPattern()
{
    static const RegularExpression pattern("data-source-end=\"\\d+\"");
    return pattern;
}

std::string token(const std::string& prefix, std::size_t index)
{
    std::string out = prefix;
    out += std::to_string(index);
    out += tokenSuffix;
    return out;
}

// Rebuilds `text` with every match replaced by what `replace` writes for it.
template <typename Replace>
std::string replacingMatches(const std::string& text, const std::vector<RegexMatch>& matches, Replace replace)
{
    if (matches.empty()) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (const RegexMatch& match : matches) {
        out.append(text, copied, match.range(0).begin - copied);
        replace(match, out);
        copied = match.range(0).end;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// Every match of a formula pattern. A pattern whose closing delimiter no
// longer occurs cannot match past its last occurrence, so the search stops
// there, and a pattern that stays on one line is searched line by line up to
// the line's last closing delimiter: starts that cannot close are not tried
// against the rest of the text again and again.
std::vector<RegexMatch> formulaMatches(const std::string& text, const RegularExpression& pattern,
                                       std::string_view opening, std::string_view closing, bool oneLine)
{
    std::vector<RegexMatch> matches;
    const std::string_view all(text);
    if (!oneLine) {
        const std::size_t last = all.rfind(closing);
        if (last == std::string_view::npos || all.find(opening) == std::string_view::npos) return matches;
        return pattern.allMatches(all.substr(0, last + closing.size()));
    }
    for (std::size_t lineStart = 0; lineStart < all.size();) {
        std::size_t lineEnd = all.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = all.size();
        const std::string_view line = all.substr(lineStart, lineEnd - lineStart);
        const std::size_t last = line.rfind(closing);
        if (last != std::string_view::npos && line.find(opening) != std::string_view::npos) {
            for (RegexMatch match : pattern.allMatches(line.substr(0, last + closing.size()))) {
                for (platform::TextRange& group : match.groups) {
                    group.begin += lineStart;
                    group.end += lineStart;
                }
                matches.push_back(std::move(match));
            }
        }
        lineStart = lineEnd + 1;
    }
    return matches;
}

bool isEscaped(std::string_view text, std::size_t at)
{
    std::size_t backslashes = 0;
    while (backslashes < at && text[at - backslashes - 1] == '\\') ++backslashes;
    return backslashes % 2 == 1;
}

// From the "(" at `open`, the end just past the ")" that closes it on the same
// line, nesting and backslash escapes counted; npos when the line ends first.
std::size_t inlineDestinationEnd(std::string_view text, std::size_t open)
{
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') return std::string_view::npos;
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return i + 1;
    }
    return std::string_view::npos;
}

// The end just past an autolink "<scheme:...>" starting at `open`, or npos.
std::size_t autolinkEnd(std::string_view text, std::size_t open)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto schemeChar = [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-'; };
    std::size_t i = open + 1;
    if (i >= text.size() || !letter(text[i])) return std::string_view::npos;
    const std::size_t schemeBegin = i;
    while (i < text.size() && schemeChar(text[i])) ++i;
    if (i - schemeBegin < 2 || i - schemeBegin > 32 || i >= text.size() || text[i] != ':') return std::string_view::npos;
    for (++i; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '>') return i + 1;
        if (c <= 0x20 || c == '<' || c == 0x7F) return std::string_view::npos;
    }
    return std::string_view::npos;
}

// For a line that is a link reference definition ("[label]: dest 'title'"),
// the stretch after the colon to the end of the line; nothing otherwise.
std::optional<ByteRange> referenceDefinitionTarget(std::string_view text, std::size_t lineBegin, std::size_t lineEnd)
{
    std::size_t i = lineBegin;
    while (i < lineEnd && i - lineBegin < 3 && text[i] == ' ') ++i;
    if (i + 1 >= lineEnd || text[i] != '[' || text[i + 1] == '^') return std::nullopt;
    std::size_t close = i + 1;
    while (close < lineEnd && !(text[close] == ']' && !isEscaped(text, close))) {
        if (text[close] == '[' && !isEscaped(text, close)) return std::nullopt;
        ++close;
    }
    if (close + 1 >= lineEnd || close == i + 1 || text[close + 1] != ':') return std::nullopt;
    const std::size_t targetBegin = close + 2;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t at = targetBegin;
    while (at < lineEnd && blank(text[at])) ++at;
    if (at == lineEnd) return std::nullopt;
    if (text[at] == '<') {
        while (at < lineEnd && text[at] != '>') ++at;
        if (at == lineEnd) return std::nullopt;
        ++at;
    } else {
        while (at < lineEnd && !blank(text[at])) ++at;
    }
    while (at < lineEnd && blank(text[at])) ++at;
    if (at < lineEnd) {
        const char quote = text[at];
        const char closing = quote == '(' ? ')' : quote;
        if (quote != '"' && quote != '\'' && quote != '(') return std::nullopt;
        std::size_t end = lineEnd;
        while (end > at + 1 && blank(text[end - 1])) --end;
        if (end <= at + 1 || text[end - 1] != closing || isEscaped(text, end - 1)) return std::nullopt;
    }
    return ByteRange{targetBegin, lineEnd};
}

// Link destinations, reference definitions and autolinks are addresses: a
// "\(" or "$" there is part of the address, never TeX, and a formula put into
// an href would cut the attribute.
std::vector<ByteRange> linkTargetRanges(std::string_view text)
{
    std::vector<ByteRange> ranges;
    for (std::size_t lineBegin = 0; lineBegin < text.size();) {
        std::size_t lineEnd = text.find('\n', lineBegin);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        if (const auto target = referenceDefinitionTarget(text, lineBegin, lineEnd)) {
            ranges.push_back(*target);
        } else {
            for (std::size_t i = lineBegin; i < lineEnd; ++i) {
                std::size_t end = std::string_view::npos;
                if (text[i] == ']' && i + 1 < lineEnd && text[i + 1] == '(' && !isEscaped(text, i)) {
                    end = inlineDestinationEnd(text, i + 1);
                    if (end != std::string_view::npos) ranges.push_back({i + 1, end});
                } else if (text[i] == '<' && !isEscaped(text, i)) {
                    end = autolinkEnd(text, i);
                    if (end != std::string_view::npos) ranges.push_back({i, end});
                }
                if (end != std::string_view::npos) i = end - 1;
            }
        }
        lineBegin = lineEnd + 1;
    }
    return ranges;
}

// Backtick fences whose opening line begins with spaces, tabs or quote
// markers, as in a list item or a block quote: the stretch from the opening
// backticks to the end of the closing ones, which is code. A closing line is
// the same run of backticks after such a prefix, then only spaces and tabs.
std::vector<ByteRange> indentedFenceRanges(std::string_view text)
{
    std::vector<ByteRange> ranges;
    std::size_t openRun = 0;
    std::size_t openBegin = 0;
    for (std::size_t lineStart = 0; lineStart < text.size();) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
        std::size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '>')) ++i;
        std::size_t run = 0;
        while (i + run < line.size() && line[i + run] == '`') ++run;
        const std::string_view rest = line.substr(i + run);
        if (openRun == 0) {
            if (i > 0 && run >= 3 && rest.find('`') == std::string_view::npos) {
                openRun = run;
                openBegin = lineStart + i;
            }
        } else if (run == openRun && rest.find_first_not_of(" \t\r") == std::string_view::npos) {
            ranges.push_back({openBegin, lineStart + i + run});
            openRun = 0;
        }
        lineStart = lineEnd + 1;
    }
    return ranges;
}

// A display token keeps the lines of its formula; inside a block quote each
// of them is an empty line of the quote, so the quote goes on after it.
void appendDisplayToken(std::string& out, std::size_t index, std::size_t lineBreaks, std::size_t quoteDepth = 0)
{
    out += token(blockPrefix(), index);
    for (std::size_t k = 0; k < lineBreaks; ++k) {
        out += '\n';
        out.append(quoteDepth, '>');
    }
}

// How many block quotes a formula starting at `at` stands in: the number of
// ">" before it on its line when nothing else comes before it there.
std::size_t quoteDepthAt(std::string_view text, std::size_t at)
{
    const std::size_t lineBreak = at == 0 ? std::string_view::npos : text.find_last_of("\r\n", at - 1);
    const std::size_t lineStart = lineBreak == std::string_view::npos ? 0 : lineBreak + 1;
    std::size_t depth = 0;
    for (std::size_t i = lineStart; i < at; ++i) {
        if (text[i] == '>') ++depth;
        else if (text[i] != ' ' && text[i] != '\t') return 0;
    }
    return depth;
}

// The TeX of a formula in a block quote without the quote markers that begin
// its later lines.
std::string withoutQuoteMarkers(std::string_view source, std::size_t depth)
{
    if (depth == 0) return std::string(source);
    std::string out;
    out.reserve(source.size());
    std::size_t lineStart = 0;
    for (bool first = true;; first = false) {
        const std::size_t lineEnd = source.find('\n', lineStart);
        std::string_view line = source.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                                        : lineEnd - lineStart);
        if (!first) {
            std::size_t i = 0;
            std::size_t markers = 0;
            while (markers < depth) {
                std::size_t j = i;
                while (j < line.size() && j - i < 3 && (line[j] == ' ' || line[j] == '\t')) ++j;
                if (j >= line.size() || line[j] != '>') break;
                i = j + 1;
                ++markers;
            }
            if (markers > 0 && i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            line.remove_prefix(i);
        }
        out.append(line);
        if (lineEnd == std::string_view::npos) break;
        out += '\n';
        lineStart = lineEnd + 1;
    }
    return out;
}

std::optional<std::size_t> readIndex(std::string_view digits)
{
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The texts that the protect pass replaced by display and inline tokens, in
// token order, so that tokens inside a later formula's source can be put back.
struct EnclosedFormulas {
    std::vector<std::string> blockMatches;
    std::vector<std::size_t> blockQuoteDepths;
    std::vector<std::string> inlineMatches;

    std::string original(std::string_view source, const ProtectedMath& math) const
    {
        std::string out;
        std::size_t copied = 0;
        for (std::size_t at = source.find("VelmoraMath"); at != std::string_view::npos;
             at = source.find("VelmoraMath", at + 1)) {
            if (at < copied) continue;
            const bool block = source.substr(at, blockPrefix().size()) == blockPrefix();
            const std::string& prefix = block ? blockPrefix() : inlinePrefix();
            if (!block && source.substr(at, prefix.size()) != prefix) continue;
            std::size_t end = at + prefix.size();
            std::size_t index = 0;
            const std::size_t digits = end;
            while (end < source.size() && source[end] >= '0' && source[end] <= '9' && index < (1u << 30)) {
                index = index * 10 + static_cast<std::size_t>(source[end++] - '0');
            }
            const std::vector<std::string>& originals = block ? blockMatches : inlineMatches;
            if (end == digits || source.substr(end, tokenSuffix.size()) != tokenSuffix || index >= originals.size()) {
                continue;
            }
            end += tokenSuffix.size();
            if (block) {
                // The line feeds the token wrote stand for line breaks of the original.
                const std::size_t depth = blockQuoteDepths[index];
                for (int k = 1; k < math.blockLineCounts[index] && end < source.size() && source[end] == '\n'; ++k) {
                    ++end;
                    if (source.substr(end, depth) == std::string(depth, '>')) end += depth;
                }
            }
            out.append(source.substr(copied, at - copied));
            out += originals[index];
            copied = end;
        }
        if (copied == 0) return std::string(source);
        out.append(source.substr(copied));
        return out;
    }
};

}  // namespace

std::string mathBlockToken(std::size_t index)
{
    return token(blockPrefix(), index);
}

std::string mathInlineToken(std::size_t index)
{
    return token(inlinePrefix(), index);
}

ProtectedMath protectMath(std::string_view markdown)
{
    ProtectedMath result;
    // Patterns whose literal characters the text lacks cannot match.
    const bool hasBacktick = markdown.find('`') != std::string_view::npos;
    const bool hasDollar = markdown.find('$') != std::string_view::npos;
    const bool hasBackslash = markdown.find('\\') != std::string_view::npos;
    // Without dollars and backslashes only a math fence can be a formula;
    // the code steps would hide code and put it back for nothing.
    if (!hasDollar && !hasBackslash && (!hasBacktick || !mayHoldMathFence(markdown))) {
        result.text = std::string(markdown);
        return result;
    }
    std::string text(markdown);
    std::vector<std::string> protectedStretches;

    // 1. Escaped brackets inside links stay literal: "[a \[1\] b](x)".
    const std::vector<RegexMatch> escapes = escapedBracketPattern().allMatches(text);
    if (!escapes.empty() && mayHoldLink(text)) {
        // An escape is inside a link when, of the links that begin at or
        // before it, the one reaching furthest ends at or after it: links by
        // their start with the furthest end so far, looked up by halving.
        std::vector<ByteRange> links = linkSourceRanges(text);
        std::sort(links.begin(), links.end(), [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
        for (std::size_t i = 1; i < links.size(); ++i) links[i].end = std::max(links[i].end, links[i - 1].end);
        std::string out;
        std::size_t copied = 0;
        bool any = false;
        for (const RegexMatch& match : escapes) {
            const auto& whole = match.range(0);
            if (whole.begin < copied) continue;
            const auto after = std::upper_bound(links.begin(), links.end(), whole.begin,
                                                [](std::size_t at, const ByteRange& link) { return at < link.begin; });
            const bool inside = after != links.begin() && std::prev(after)->end >= whole.end;
            if (!inside) continue;
            any = true;
            out.append(text, copied, whole.begin - copied);
            out += token(protectPrefix(), protectedStretches.size());
            protectedStretches.emplace_back(text, whole.begin, whole.length());
            copied = whole.end;
        }
        if (any) {
            out.append(text, copied, std::string::npos);
            text = std::move(out);
        }
    }

    // A later pattern can match around a formula an earlier one took (an
    // inline "$...$" around "\[x\]"); its source then gets the enclosed
    // formula back as written rather than the token.
    EnclosedFormulas enclosed;

    // 2. Backtick fences: "math" fences are display formulas, all others code.
    if (hasBacktick) text = replacingMatches(text, fencedCodeMatches(text), [&](const RegexMatch& match, std::string& out) {
        if (parseInfoString(match.text(text, 2)).language == "math") {
            const std::size_t breaks = countLineBreaks(match.text(text, 0));
            enclosed.blockMatches.emplace_back(match.text(text, 0));
            result.blockOriginals.emplace_back(match.text(text, 0));
            enclosed.blockQuoteDepths.push_back(0);
            result.blockLineCounts.push_back(static_cast<int>(breaks) + 1);
            appendDisplayToken(out, result.blockSources.size(), breaks);
            result.blockSources.emplace_back(trimmingTrailingCarriageReturn(match.text(text, 3)));
        } else {
            out += token(protectPrefix(), protectedStretches.size());
            protectedStretches.emplace_back(match.text(text, 0));
        }
    });

    // Backtick fences in list items and block quotes are code as well.
    if (hasBacktick) {
        const std::vector<ByteRange> fences = indentedFenceRanges(text);
        if (!fences.empty()) {
            std::string out;
            out.reserve(text.size());
            std::size_t copied = 0;
            for (const ByteRange& fence : fences) {
                out.append(text, copied, fence.begin - copied);
                out += token(protectPrefix(), protectedStretches.size());
                protectedStretches.emplace_back(text, fence.begin, fence.end - fence.begin);
                copied = fence.end;
            }
            out.append(text, copied, std::string::npos);
            text = std::move(out);
        }
    }

    // 3. Code spans.
    if (hasBacktick) text = replacingMatches(text, inlineCodePattern().allMatches(text), [&](const RegexMatch& match, std::string& out) {
        out += token(protectPrefix(), protectedStretches.size());
        protectedStretches.emplace_back(match.text(text, 0));
    });

    // Link targets are hidden like code.
    if (hasDollar || hasBackslash) {
        const std::vector<ByteRange> targets = linkTargetRanges(text);
        if (!targets.empty()) {
            std::string out;
            out.reserve(text.size());
            std::size_t copied = 0;
            bool any = false;
            for (const ByteRange& target : targets) {
                const std::string_view stretch = std::string_view(text).substr(target.begin, target.end - target.begin);
                if (stretch.find_first_of("$\\") == std::string_view::npos) continue;
                any = true;
                out.append(text, copied, target.begin - copied);
                out += token(protectPrefix(), protectedStretches.size());
                protectedStretches.emplace_back(stretch);
                copied = target.end;
            }
            if (any) {
                out.append(text, copied, std::string::npos);
                text = std::move(out);
            }
        }
    }

    // 4. Display formulas; "$$" before "$" so one display formula is never
    // read as two inline ones.
    struct FormulaPattern {
        const RegularExpression& pattern;
        std::string_view opening;
        std::string_view closing;
        bool oneLine;
    };
    const FormulaPattern displayPatterns[] = {
        {displayDollarMathPattern(), "$$", "$$", false},
        {doubleBackslashBracketMathPattern(), "\\\\[", "\\\\]", false},
        {bracketMathPattern(), "\\[", "\\]", false},
    };
    for (const FormulaPattern& display : displayPatterns) {
        if (!(display.opening[0] == '$' ? hasDollar : hasBackslash)) continue;
        const auto matches = formulaMatches(text, display.pattern, display.opening, display.closing, display.oneLine);
        text = replacingMatches(text, matches, [&](const RegexMatch& match, std::string& out) {
            // Code that the formula encloses stands for its own lines.
            const std::string_view whole = match.text(text, 0);
            const std::size_t breaks = whole.find(protectPrefix()) == std::string_view::npos
                                           ? countLineBreaks(whole)
                                           : countLineBreaks(restorePlaceholders(whole, protectPrefix(), tokenSuffix,
                                                                                 protectedStretches));
            const std::size_t quoteDepth = breaks > 0 ? quoteDepthAt(text, match.range(0).begin) : 0;
            std::string source = withoutQuoteMarkers(enclosed.original(match.text(text, 1), result), quoteDepth);
            enclosed.blockMatches.push_back(enclosed.original(match.text(text, 0), result));
            result.blockOriginals.push_back(enclosed.blockMatches.back());
            enclosed.blockQuoteDepths.push_back(quoteDepth);
            result.blockLineCounts.push_back(static_cast<int>(breaks) + 1);
            appendDisplayToken(out, result.blockSources.size(), breaks, quoteDepth);
            result.blockSources.push_back(std::move(source));
        });
    }

    // 5. Inline formulas.
    const FormulaPattern inlinePatterns[] = {
        {inlineDollarMathPattern(), "$", "$", true},
        {doubleBackslashParenMathPattern(), "\\\\(", "\\\\)", true},
        {parenMathPattern(), "\\(", "\\)", true},
    };
    for (const FormulaPattern& inlineFormula : inlinePatterns) {
        if (!(inlineFormula.opening[0] == '$' ? hasDollar : hasBackslash)) continue;
        const auto matches = formulaMatches(text, inlineFormula.pattern, inlineFormula.opening, inlineFormula.closing,
                                            inlineFormula.oneLine);
        text = replacingMatches(text, matches, [&](const RegexMatch& match, std::string& out) {
            std::string source = enclosed.original(match.text(text, 1), result);
            enclosed.inlineMatches.push_back(enclosed.original(match.text(text, 0), result));
            result.inlineOriginals.push_back(enclosed.inlineMatches.back());
            out += token(inlinePrefix(), result.inlineSources.size());
            result.inlineSources.push_back(std::move(source));
        });
    }

    // 6. Code and link brackets go back, in the text and in any formula that
    // enclosed them, so the TeX is the source as written.
    if (!protectedStretches.empty()) {
        // A stretch hidden later can hold the token of one hidden before it
        // (an escaped bracket in a link target that holds a backslash), so
        // each goes back whole before the text is restored in one pass.
        for (std::string& stretch : protectedStretches) {
            if (stretch.find(protectPrefix()) != std::string::npos)
                stretch = restorePlaceholders(stretch, protectPrefix(), tokenSuffix, protectedStretches);
        }
        const auto restore = [&](std::string& s) {
            if (s.find(protectPrefix()) != std::string::npos) {
                s = restorePlaceholders(s, protectPrefix(), tokenSuffix, protectedStretches);
            }
        };
        restore(text);
        for (std::string& source : result.blockSources) restore(source);
        for (std::string& source : result.inlineSources) restore(source);
        for (std::string& original : result.blockOriginals) restore(original);
        for (std::string& original : result.inlineOriginals) restore(original);
    }
    result.text = std::move(text);
    return result;
}

std::string adjustedMathSourceAttributes(std::string_view attributes, int lineCount)
{
    if (lineCount <= 1) return std::string(attributes);
    const auto start = sourceStartPattern().firstMatch(attributes);
    if (!start) return std::string(attributes);
    const std::string_view matched = start->text(attributes);
    const std::string_view digits = matched.substr(19, matched.size() - 20);
    long long startLine = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), startLine);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::string(attributes);
    const std::string replacement = "data-source-end=\"" + std::to_string(startLine + lineCount - 1) + "\"";
    return sourceEndPattern().replaceAll(attributes, [&](const RegexMatch&) { return replacement; });
}

namespace {

// One placeholder found in the HTML: either a paragraph that holds nothing
// but the token (the paragraph's attribute text kept), or the bare token.
struct PlaceholderMatch {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool paragraph = false;
    std::string_view attributes;
    bool block = false;
    std::string_view digits;
};

bool isWordByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The bare token at `at` ("VelmoraMath", kind, nonce, digits, "Token").
std::optional<PlaceholderMatch> tokenAt(std::string_view html, std::size_t at)
{
    constexpr std::string_view family = "VelmoraMath";
    PlaceholderMatch match;
    match.begin = at;
    std::size_t cursor = at + family.size();
    const std::string_view rest = html.substr(cursor);
    if (rest.substr(0, 5) == "Block") {
        match.block = true;
        cursor += 5;
    } else if (rest.substr(0, 6) == "Inline") {
        cursor += 6;
    } else {
        return std::nullopt;
    }
    const std::string& nonce = placeholderNonce();
    if (html.substr(cursor, nonce.size()) != nonce) return std::nullopt;
    cursor += nonce.size();
    const std::size_t digitsBegin = cursor;
    while (cursor < html.size() && html[cursor] >= '0' && html[cursor] <= '9') ++cursor;
    if (cursor == digitsBegin || html.substr(cursor, tokenSuffix.size()) != tokenSuffix) return std::nullopt;
    match.digits = html.substr(digitsBegin, cursor - digitsBegin);
    match.end = cursor + tokenSuffix.size();
    return match;
}

// Widens a token to the paragraph form `<p ATTRS>TOKEN</p>` when the token
// is all the paragraph holds; `from` is where unconsumed HTML starts.
void widenToParagraph(std::string_view html, std::size_t from, PlaceholderMatch& match)
{
    if (match.begin == 0 || html[match.begin - 1] != '>' || html.substr(match.end, 4) != "</p>") return;
    const std::size_t tagEnd = match.begin - 1;
    const std::size_t previousTagEnd = tagEnd == 0 ? std::string_view::npos : html.rfind('>', tagEnd - 1);
    std::size_t s = std::max(from, previousTagEnd == std::string_view::npos ? 0 : previousTagEnd + 1);
    bool found = false;
    for (; s + 2 <= tagEnd; ++s) {
        if (html[s] == '<' && html[s + 1] == 'p' && (s + 2 == tagEnd || !isWordByte(html[s + 2]))) {
            found = true;
            break;
        }
    }
    if (!found) return;
    match.paragraph = true;
    match.attributes = html.substr(s + 2, tagEnd - (s + 2));
    match.begin = s;
    match.end += 4;
}

// Whether a position lies inside a start tag (an image's alt text, a raw
// HTML attribute): a "<" before a letter opens a tag, a ">" ends it. Asked
// for positions in increasing order; each answer looks back from the
// position only to the nearest of them, or to the position asked before.
class TagTracker {
public:
    explicit TagTracker(std::string_view html) : html_(html) {}

    bool inside(std::size_t at)
    {
        for (std::size_t i = at; i > scanned_;) {
            const char c = html_[--i];
            if (c == '>') {
                inTag_ = false;
                break;
            }
            if (c == '<' && i + 1 < html_.size()) {
                const char next = html_[i + 1];
                if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
                    inTag_ = true;
                    break;
                }
            }
        }
        scanned_ = at;
        return inTag_;
    }

private:
    std::string_view html_;
    std::size_t scanned_ = 0;
    bool inTag_ = false;
};

RestoredMath restoreMathWith(std::string_view html, const std::vector<std::string>& blockSources,
                             const std::vector<int>& blockLineCounts, const std::vector<std::string>& inlineSources,
                             const std::vector<std::string>* blockOriginals,
                             const std::vector<std::string>* inlineOriginals)
{
    if (blockSources.empty() && inlineSources.empty()) return {std::string(html), false};

    std::string out;
    out.reserve(html.size() + 64 * (blockSources.size() + inlineSources.size()));
    std::size_t copied = 0;
    TagTracker tags(html);
    for (std::size_t at = html.find("VelmoraMath"); at != std::string_view::npos; at = html.find("VelmoraMath", at)) {
        std::optional<PlaceholderMatch> match = tokenAt(html, at);
        if (!match) {
            ++at;
            continue;
        }
        const bool inTag = tags.inside(at);
        widenToParagraph(html, copied, *match);
        out.append(html.substr(copied, match->begin - copied));
        copied = match->end;
        at = match->end;

        const std::optional<std::size_t> index = readIndex(match->digits);
        const std::vector<std::string>& sources = match->block ? blockSources : inlineSources;
        if (!index || *index >= sources.size()) {
            // Only a document that spells out a token itself gets here.
            out.append(html.substr(match->begin, match->end - match->begin));
            continue;
        }
        if (inTag) {
            // An element would end the attribute; there the formula is text.
            const std::vector<std::string>* originals = match->block ? blockOriginals : inlineOriginals;
            appendEscapedHTMLAttribute(out, originals && *index < originals->size() ? (*originals)[*index]
                                                                                   : sources[*index]);
        } else if (match->block) {
            out += "<div";
            if (*index < blockLineCounts.size()) {
                out += adjustedMathSourceAttributes(match->attributes, blockLineCounts[*index]);
            } else {
                out.append(match->attributes);
            }
            out += " class=\"math math-display\">";
            appendEscapedHTMLAttribute(out, sources[*index]);
            out += "</div>";
        } else {
            out += "<span class=\"math math-inline\">";
            appendEscapedHTMLAttribute(out, sources[*index]);
            out += "</span>";
        }
    }
    out.append(html.substr(copied));
    return {std::move(out), true};
}

}  // namespace

RestoredMath restoreMath(std::string_view html, const std::vector<std::string>& blockSources,
                         const std::vector<int>& blockLineCounts, const std::vector<std::string>& inlineSources)
{
    return restoreMathWith(html, blockSources, blockLineCounts, inlineSources, nullptr, nullptr);
}

RestoredMath restoreMath(std::string_view html, const ProtectedMath& protectedMath)
{
    return restoreMathWith(html, protectedMath.blockSources, protectedMath.blockLineCounts,
                           protectedMath.inlineSources, &protectedMath.blockOriginals,
                           &protectedMath.inlineOriginals);
}

}  // namespace sorvane::render::MarkdownHTML
