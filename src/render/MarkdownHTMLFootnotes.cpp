#include "render/MarkdownHTMLFootnotes.h"

#include "platform/l10n/Localization.h"
#include "platform/text/NumberFormatting.h"
#include "platform/text/RegularExpression.h"
#include "render/BareURLs.h"
#include "render/CmarkNodes.h"
#include "render/EscapingHTMLFormatter.h"
#include "render/HTMLEscaping.h"
#include "render/MarkdownHTMLHighlight.h"
#include "render/MarkdownHTMLMath.h"
#include "render/MarkdownHTMLUtils.h"
#include "render/MarkdownParser.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <unordered_map>


namespace sorvane::render::MarkdownHTML {
namespace {

using platform::RegexMatch;
using platform::RegularExpression;

constexpr std::string_view tokenSuffix = "Token";

const std::string& referencePrefix()
{
    static const std::string prefix = placeholderPrefix("VelmoraFootnoteRef");
    return prefix;
}

const std::string& protectPrefix()
{
    static const std::string prefix = placeholderPrefix("VelmoraFootnoteProtect");
    return prefix;
}

const RegularExpression& footnoteDefinitionPattern()
{
    static const RegularExpression pattern("^[ \\t]{0,3}\\[\\^([^\\]\\n]+)\\]:[ \\t]*(.*)$");
    return pattern;
}

std::string footnoteKey(std::string_view label)
{
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(label);
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(trimmed.data(), static_cast<int32_t>(trimmed.size())));
    text.toLower(icu::Locale::getRoot());
    std::string key;
    text.toUTF8String(key);
    return key;
}

// A localised format with one "%d", filled with `number` in plain decimal
// whatever the process locale; a translation without "%d" is used as it is.
std::string fillingNumber(std::string format, int number)
{
    if (const std::size_t at = format.find("%d"); at != std::string::npos) {
        format.replace(at, 2, platform::formatInteger(number));
    }
    return format;
}

std::string footnoteLabel(int number)
{
    return fillingNumber(SV_L10N("Footnote %d", "Footnote accessibility label"), number);
}

std::string backReferenceLabel(int number)
{
    return fillingNumber(SV_L10N("Back to reference %d", "Footnote back-reference accessibility label"), number);
}

bool isBlankLine(std::string_view line)
{
    return trimmingSpacesAndTabs(line).empty();
}

// The text a continuation line adds, or nothing when it is not indented by
// a tab or four spaces.
std::optional<std::string_view> continuation(std::string_view line)
{
    if (!line.empty() && line.front() == '\t') return line.substr(1);
    if (line.substr(0, 4) == "    ") return line.substr(4);
    return std::nullopt;
}

// The fenced code blocks of the text, backtick and tilde fences, left to
// right; a fence that opens inside an earlier block is part of that block.
std::vector<RegexMatch> fencedCode(std::string_view text)
{
    std::vector<RegexMatch> backticks = fencedCodeMatches(text, '`');
    const std::vector<RegexMatch> tildes = fencedCodeMatches(text, '~');
    if (tildes.empty()) return backticks;
    std::vector<RegexMatch> all = std::move(backticks);
    all.insert(all.end(), tildes.begin(), tildes.end());
    std::sort(all.begin(), all.end(),
              [](const RegexMatch& a, const RegexMatch& b) { return a.range(0).begin < b.range(0).begin; });
    std::vector<RegexMatch> blocks;
    for (RegexMatch& match : all) {
        if (blocks.empty() || match.range(0).begin >= blocks.back().range(0).end) blocks.push_back(std::move(match));
    }
    return blocks;
}

// Which lines (split at LF) lie inside a fenced code block, fence lines
// included.
std::vector<bool> linesInFencedCode(std::string_view text, const std::vector<std::string_view>& lines)
{
    std::vector<bool> inside(lines.size(), false);
    const std::vector<RegexMatch> fences = fencedCode(text);
    if (fences.empty()) return inside;
    std::size_t lineStart = 0;
    std::size_t fence = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        while (fence < fences.size() && fences[fence].range(0).end < lineStart) ++fence;
        inside[i] = fence < fences.size() && lineStart >= fences[fence].range(0).begin;
        lineStart += lines[i].size() + 1;
    }
    return inside;
}

// Whether the text can hold a code block that the fence search misses: an
// indented one, or a fence that does not begin its line.
bool mayHoldIndentedCode(std::string_view text)
{
    return text.starts_with(' ') || text.starts_with('\t') || text.find("\n ") != std::string_view::npos ||
           text.find("\n\t") != std::string_view::npos || text.find("```") != std::string_view::npos ||
           text.find("~~~") != std::string_view::npos;
}

// Which lines (split at LF) the parser reads as a code block's: fenced blocks
// in list items and block quotes too, and indented blocks.
struct CodeBlockLines {
    std::vector<bool> fenced;
    std::vector<bool> any;
};

CodeBlockLines linesInCodeBlocks(std::string_view text, const std::vector<std::string_view>& lines)
{
    CodeBlockLines inside{std::vector<bool>(lines.size(), false), std::vector<bool>(lines.size(), false)};
    if (!mayHoldIndentedCode(text)) return inside;
    struct Block {
        int start, end;
        bool fenced;
    };
    std::vector<Block> blocks;
    {
        const MarkdownDocument document = parseMarkdownPlain(text);
        forEachBlock(document.get(), [&](cmark_node* node) {
            if (cmark_node_get_type(node) != CMARK_NODE_CODE_BLOCK) return;
            if (const std::optional<SourceRange> range = sourceRange(node)) {
                int length = 0, offset = 0;
                char character = 0;
                const bool fenced = cmark_node_get_fenced(node, &length, &offset, &character) != 0;
                blocks.push_back({range->startLine, range->endLine, fenced});
            }
        });
    }
    // The parser also ends a line at a lone CR.
    std::size_t parserLine = 1;
    std::size_t block = 0;
    for (std::size_t i = 0; i < lines.size() && block < blocks.size(); ++i) {
        while (block < blocks.size() && static_cast<std::size_t>(blocks[block].end) < parserLine) ++block;
        if (block < blocks.size() && parserLine >= static_cast<std::size_t>(blocks[block].start)) {
            inside.any[i] = true;
            inside.fenced[i] = blocks[block].fenced;
        }
        parserLine += 1 + countLineBreaks(i + 1 < lines.size() ? trimmingTrailingCarriageReturn(lines[i]) : lines[i]);
    }
    return inside;
}

std::vector<bool> either(const std::vector<bool>& a, const std::vector<bool>& b)
{
    std::vector<bool> out(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) out[i] = a[i] || b[i];
    return out;
}

std::pair<std::string, std::map<std::string, ExtractedFootnote>> extractDefinitions(
    std::string_view text, const std::vector<std::string_view>& lines, const std::vector<bool>& inCode)
{
    std::map<std::string, ExtractedFootnote> definitions;
    std::string out;
    out.reserve(text.size());
    const auto emit = [&](std::string_view line, bool first) {
        if (!first) out += '\n';
        out.append(line);
    };
    // The parser also ends a line at a lone CR. Definitions take the
    // parser's line numbers, and the lines a definition covered leave as many
    // of the parser's lines behind as they held.
    const auto loneCarriageReturns = [&](std::size_t k) {
        return countLineBreaks(k + 1 < lines.size() ? trimmingTrailingCarriageReturn(lines[k]) : lines[k]);
    };
    std::size_t parserLine = 1;   // the parser's number of line `lineIndex`
    std::size_t lineIndex = 0;
    const auto parserLineOf = [&](std::size_t i) {
        for (; lineIndex < i; ++lineIndex) parserLine += 1 + loneCarriageReturns(lineIndex);
        return parserLine;
    };

    for (std::size_t i = 0; i < lines.size();) {
        const std::string_view line = trimmingTrailingCarriageReturn(lines[i]);
        std::optional<RegexMatch> match;
        if (!inCode[i] && line.find("[^") != std::string_view::npos) {
            match = footnoteDefinitionPattern().firstMatch(line);
            if (match && match->range(0).end != line.size()) match.reset();
        }
        if (!match) {
            emit(lines[i], i == 0);
            ++i;
            continue;
        }
        const std::string label(match->text(line, 1));
        std::vector<std::string_view> contentLines{match->text(line, 2)};
        std::size_t j = i + 1;
        for (; j < lines.size(); ++j) {
            const std::string_view next = trimmingTrailingCarriageReturn(lines[j]);
            if (!isBlankLine(next)) {
                const auto rest = continuation(next);
                if (!rest) break;
                contentLines.push_back(*rest);
                continue;
            }
            if (j + 1 >= lines.size() || !continuation(trimmingTrailingCarriageReturn(lines[j + 1]))) break;
            contentLines.push_back({});
        }
        std::string content;
        for (std::size_t k = 0; k < contentLines.size(); ++k) {
            if (k > 0) content += '\n';
            content.append(contentLines[k]);
        }
        definitions[footnoteKey(label)] =
            ExtractedFootnote{label, std::move(content), static_cast<int>(parserLineOf(i))};
        for (std::size_t k = i; k < j; ++k) {
            emit({}, k == 0);
            out.append(loneCarriageReturns(k), '\n');
        }
        i = j;
    }
    return {std::move(out), std::move(definitions)};
}

}  // namespace

std::pair<std::string, std::map<std::string, ExtractedFootnote>> extractFootnoteDefinitions(std::string_view text)
{
    const std::vector<std::string_view> lines = splitAtLineFeeds(text);
    return extractDefinitions(text, lines, either(linesInFencedCode(text, lines), linesInCodeBlocks(text, lines).fenced));
}

std::string footnoteReferenceToken(std::size_t index)
{
    return referencePrefix() + std::to_string(index) + std::string(tokenSuffix);
}

ProtectedFootnotes protectFootnotes(std::string_view markdown)
{
    ProtectedFootnotes result;
    if (markdown.find("[^") == std::string_view::npos) {
        result.text = std::string(markdown);
        return result;
    }
    const std::vector<std::string_view> lines = splitAtLineFeeds(markdown);
    const std::vector<bool> fenced = linesInFencedCode(markdown, lines);
    // A definition line may begin with a tab (then the parser sees indented
    // code); a reference is left alone in any code block.
    const CodeBlockLines codeBlocks = linesInCodeBlocks(markdown, lines);
    const std::vector<bool>& inCodeBlock = codeBlocks.any;
    auto [text, stored] = extractDefinitions(markdown, lines, either(fenced, codeBlocks.fenced));

    // Code is hidden while references are looked for.
    std::vector<std::string> hidden;
    const auto hideText = [&](std::string_view code) {
        std::string token = protectPrefix() + std::to_string(hidden.size()) + std::string(tokenSuffix);
        hidden.emplace_back(code);
        return token;
    };
    const auto hide = [&](const RegexMatch& match) { return hideText(match.text(text, 0)); };
    // The lines of code blocks that the fence search below does not find
    // (the definitions left every line in place).
    if (std::find(inCodeBlock.begin(), inCodeBlock.end(), true) != inCodeBlock.end()) {
        std::string out;
        out.reserve(text.size());
        const std::vector<std::string_view> extracted = splitAtLineFeeds(text);
        for (std::size_t i = 0; i < extracted.size(); ++i) {
            if (i > 0) out += '\n';
            const std::string_view line = trimmingTrailingCarriageReturn(extracted[i]);
            if (i < lines.size() && inCodeBlock[i] && !fenced[i] && line.find("[^") != std::string_view::npos) {
                out += hideText(line);
                out.append(extracted[i].substr(line.size()));
            } else {
                out.append(extracted[i]);
            }
        }
        text = std::move(out);
    }
    if (text.find('`') != std::string::npos || text.find("~~~") != std::string::npos) {
        const std::vector<RegexMatch> fences = fencedCode(text);
        if (!fences.empty()) {
            std::string out;
            std::size_t copied = 0;
            for (const RegexMatch& fence : fences) {
                out.append(text, copied, fence.range(0).begin - copied);
                out += hide(fence);
                copied = fence.range(0).end;
            }
            out.append(text, copied, std::string::npos);
            text = std::move(out);
        }
        text = inlineCodePattern().replaceAll(text, hide);
    }

    std::map<std::string, int> numbers;
    std::map<int, int> referenceCounts;
    // References: "[^", a label without "]" or line feed, "]". Found by hand
    // with the label's end remembered, so a line full of "[^" stays linear.
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    std::size_t labelEnd = 0;
    for (std::size_t at = text.find("[^"); at != std::string::npos;) {
        if (labelEnd < at + 2) labelEnd = text.find_first_of("]\n", at + 2);
        if (labelEnd == std::string::npos) break;
        if (text[labelEnd] == '\n' || labelEnd == at + 2) {
            at = text.find("[^", at + 1);
            continue;
        }
        const std::string key = footnoteKey(std::string_view(text).substr(at + 2, labelEnd - at - 2));
        const auto found = stored.find(key);
        if (found != stored.end()) {
            auto [numbered, isNew] = numbers.try_emplace(key, static_cast<int>(result.definitions.size()) + 1);
            const int number = numbered->second;
            if (isNew) {
                result.definitions.push_back(
                    {key, found->second.label, found->second.content, number, found->second.sourceLine});
            }
            const int ordinal = ++referenceCounts[number];
            out.append(text, copied, at - copied);
            out += footnoteReferenceToken(result.references.size());
            result.references.push_back({number, ordinal, text.substr(at, labelEnd + 1 - at)});
            copied = labelEnd + 1;
        }
        at = text.find("[^", labelEnd + 1);
    }
    out.append(text, copied, std::string::npos);
    text = std::move(out);

    result.text = restorePlaceholders(text, protectPrefix(), tokenSuffix, hidden);
    return result;
}

std::string footnoteReferenceID(int number, int ordinal)
{
    std::string id = "fnref-";
    id += std::to_string(number);
    if (ordinal != 1) {
        id += '-';
        id += std::to_string(ordinal);
    }
    return id;
}

namespace {

void appendFootnoteReferenceHTML(std::string& html, const FootnoteReference& reference)
{
    html += "<sup class=\"footnote-ref\"><a id=\"";
    html += footnoteReferenceID(reference.number, reference.ordinal);
    html += "\" href=\"#fn-";
    html += std::to_string(reference.number);
    html += "\" aria-label=\"";
    appendEscapedHTMLAttribute(html, footnoteLabel(reference.number));
    html += "\">";
    html += std::to_string(reference.number);
    html += "</a></sup>";
}

}  // namespace

std::string footnoteReferenceHTML(const FootnoteReference& reference)
{
    std::string html;
    appendFootnoteReferenceHTML(html, reference);
    return html;
}

namespace {

// The end of the tag that starts at `at` (just past its ">"), or npos. A ">"
// inside a quoted attribute value does not end it.
std::size_t tagEnd(std::string_view html, std::size_t at)
{
    char quote = 0;
    for (std::size_t i = at + 1; i < html.size(); ++i) {
        const char c = html[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::string restoreFootnoteReferences(std::string_view html, const std::vector<FootnoteReference>& references)
{
    if (references.empty()) return std::string(html);
    const std::string& prefix = referencePrefix();
    if (html.find(prefix) == std::string_view::npos) return std::string(html);

    // Each reference's markup is written where its placeholder stands rather
    // than made for all of them first: a note of many references held every
    // link as a string of its own beside the article.
    const auto link = [&](std::size_t index, std::string& out) {
        appendFootnoteReferenceHTML(out, references[index]);
    };
    // Inside a tag (an image's text, a link's address, a raw tag's attribute)
    // the superscript would end the attribute and spill into the page; there
    // the reference stays as written.
    const auto written = [&](std::size_t index, std::string& out) {
        const FootnoteReference& reference = references[index];
        std::string text = escapeHTMLAttribute(reference.written.empty() ? std::to_string(reference.number)
                                                                          : reference.written);
        // Also safe in a raw tag's attribute quoted with apostrophes.
        for (std::size_t i = text.find('\''); i != std::string::npos; i = text.find('\'', i)) {
            text.replace(i, 1, "&#39;");
        }
        out += text;
    };
    std::string out;
    out.reserve(html.size());
    std::size_t copied = 0;
    for (std::size_t at = html.find('<'); at != std::string_view::npos;) {
        const std::size_t end = tagEnd(html, at);
        if (end == std::string_view::npos) break;
        const std::string_view tag = html.substr(at, end - at);
        if (tag.find(prefix) != std::string_view::npos) {
            appendRestoringPlaceholders(out, html.substr(copied, at - copied), prefix, tokenSuffix, references.size(),
                                        link);
            appendRestoringPlaceholders(out, tag, prefix, tokenSuffix, references.size(), written);
            copied = end;
        }
        at = html.find('<', end);
    }
    appendRestoringPlaceholders(out, html.substr(copied), prefix, tokenSuffix, references.size(), link);
    return out;
}

namespace {

// `contentHTML` with the span of `count` back links (the i-th written by
// `link(i, out)`) placed into its last paragraph, or after it, appended to
// `out`.
void appendWithBackReferences(std::string& out, std::string_view contentHTML, std::size_t count,
                              const std::function<void(std::size_t, std::string&)>& link)
{
    if (count == 0) {
        out.append(contentHTML);
        return;
    }
    const std::size_t lastParagraphEnd = contentHTML.rfind("</p>");
    if (lastParagraphEnd == std::string_view::npos) {
        out.append(contentHTML);
    } else {
        out.append(contentHTML.substr(0, lastParagraphEnd));
        out += ' ';
    }
    out += "<span class=\"footnote-backrefs\">";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        link(i, out);
    }
    out += "</span>";
    if (lastParagraphEnd != std::string_view::npos) out.append(contentHTML.substr(lastParagraphEnd));
}

}  // namespace

std::string appendFootnoteBackReferences(const std::vector<std::string>& links, std::string_view contentHTML)
{
    std::string out;
    appendWithBackReferences(out, contentHTML, links.size(),
                             [&](std::size_t i, std::string& to) { to.append(links[i]); });
    return out;
}

RenderedFootnotes renderFootnoteContent(std::string_view content, int sourceLineOffset, bool strictLineBreaks,
                                        const FootnoteRendering& rendering)
{
    const std::string_view trimmed = trimmingWhitespaceAndNewlines(content);
    // A body that starts on a line below its label (the label's line holds
    // nothing after "]:") loses those empty lines to the trim; its first line
    // still maps to the line it stands on.
    sourceLineOffset += static_cast<int>(countLineBreaks(content.substr(0, trimmed.data() - content.data())));
    const ProtectedMath math = protectMath(trimmed);
    const std::string parsed = MarkdownHighlightSource::markHighlights(math.text);
    const MarkdownDocument document = parseForTextPass(parsed);

    EscapingHTMLFormatter formatter;
    formatter.sourceLineOffset = sourceLineOffset;
    formatter.highlightsCode = true;
    formatter.sourceLines = splitSourceLines(math.text);
    formatter.parsedSourceLines = splitSourceLines(parsed);
    formatter.detectsBareURLs = mayContainBareURL(parsed, true);
    formatter.strictLineBreaks = strictLineBreaks;
    formatter.codeHighlighter = rendering.codeHighlighter;
    if (rendering.nextHeadingID) {
        formatter.numbersHeadings = true;
        formatter.nextHeadingID = *rendering.nextHeadingID;
    }
    formatter.visitDocument(document.get());
    if (rendering.nextHeadingID) *rendering.nextHeadingID = formatter.nextHeadingID;

    RenderedFootnotes rendered;
    std::string html = std::move(formatter.result);
    if (rendering.mermaidFigures) {
        auto [figures, containsMermaid] = rendering.mermaidFigures(html);
        html = std::move(figures);
        rendered.containsMermaid = containsMermaid;
    }
    RestoredMath restored = restoreMath(html, math);
    rendered.html = std::move(restored.html);
    rendered.containsMath = restored.containsMath;
    return rendered;
}

RenderedFootnotes footnotesSectionHTML(const std::vector<FootnoteDefinition>& definitions,
                                       const std::vector<FootnoteReference>& references, int sourceLineOffset,
                                       bool strictLineBreaks, const FootnoteRendering& rendering)
{
    std::string html;
    RenderedFootnotes section =
        appendFootnotesSection(html, definitions, references, sourceLineOffset, strictLineBreaks, rendering);
    section.html = std::move(html);
    return section;
}

RenderedFootnotes appendFootnotesSection(std::string& html, const std::vector<FootnoteDefinition>& definitions,
                                         const std::vector<FootnoteReference>& references, int sourceLineOffset,
                                         bool strictLineBreaks, const FootnoteRendering& rendering)
{
    RenderedFootnotes section;
    if (definitions.empty()) return section;

    // References by footnote number, in document order, so the section is
    // one pass over both lists.
    std::unordered_map<int, std::vector<const FootnoteReference*>> referencesByNumber;
    referencesByNumber.reserve(definitions.size());
    for (const FootnoteReference& reference : references) referencesByNumber[reference.number].push_back(&reference);

    // The items and their back links are written straight into the section:
    // a footnote referred to many times had every back link held as a string
    // of its own, then again as the joined span and as the item.
    html += "\n<section class=\"footnotes\" role=\"doc-endnotes\">\n<hr />\n<ol>\n";
    for (std::size_t d = 0; d < definitions.size(); ++d) {
        const FootnoteDefinition& definition = definitions[d];
        const RenderedFootnotes body = renderFootnoteContent(
            definition.content, definition.sourceLine + sourceLineOffset - 1, strictLineBreaks, rendering);
        section.containsMath = section.containsMath || body.containsMath;
        section.containsMermaid = section.containsMermaid || body.containsMermaid;

        static const std::vector<const FootnoteReference*> none;
        const auto found = referencesByNumber.find(definition.number);
        const auto& referencesHere = found == referencesByNumber.end() ? none : found->second;
        const std::string label = referencesHere.empty() ? std::string() : backReferenceLabel(definition.number);
        if (d > 0) html += '\n';
        html += "<li id=\"fn-";
        html += std::to_string(definition.number);
        html += "\">\n";
        appendWithBackReferences(html, body.html, referencesHere.size(), [&](std::size_t i, std::string& out) {
            const FootnoteReference* reference = referencesHere[i];
            out += "<a href=\"#";
            out += footnoteReferenceID(reference->number, reference->ordinal);
            out += "\" class=\"footnote-backref\" aria-label=\"";
            appendEscapedHTMLAttribute(out, label);
            out += "\">&#8617;</a>";
        });
        html += "\n</li>";
    }
    html += "\n</ol>\n</section>";
    return section;
}

}  // namespace sorvane::render::MarkdownHTML
