/*
 * Adds dir="rtl" to block start tags in finished HTML when the visible text after them opens with
 * a right-to-left letter. addRightToLeftDirection finds candidate tags with one pattern, takes a
 * bounded slice of what follows, strips the tags from it and asks firstDirectionalCharacter for
 * the first cluster headed by a letter or mark. The block table then decides whether that cluster
 * is right-to-left. containsRightToLeftText applies the same table to the Markdown source and
 * changes nothing. The only state kept between calls is the pattern, built on first use.
 */
#include "render/MarkdownHTMLRTL.h"

#include "platform/text/RegularExpression.h"
#include "platform/text/Utf8.h"

#include <unicode/uchar.h>

#include <array>
#include <optional>
#include <utility>

namespace sorvane::render {
namespace {

// Both ends of a range are inclusive. The quick rejection in isRightToLeftScalar relies on 0x0590
// and 0xFEFF being the lowest and highest bounds, so a block added outside them is not reached
// unless that test is widened too.
constexpr std::array<std::pair<char32_t, char32_t>, 11> rightToLeftRanges{{
    {0x0590, 0x05FF},  // Hebrew
    {0x0600, 0x06FF},  // Arabic
    {0x0700, 0x074F},  // Syriac
    {0x0750, 0x077F},  // Arabic Supplement
    {0x0780, 0x07BF},  // Thaana
    {0x07C0, 0x07FF},  // NKo
    {0x0800, 0x083F},  // Samaritan
    {0x0840, 0x085F},  // Mandaic
    {0x08A0, 0x08FF},  // Arabic Extended-A
    {0xFB50, 0xFDFF},  // Arabic Presentation Forms-A
    {0xFE70, 0xFEFF},  // Arabic Presentation Forms-B
}};

bool isRightToLeftScalar(char32_t scalar)
{
    // Most Latin text leaves here without a table walk. U+4E00 passes this test, matches no range
    // and still gives false; U+05D0 matches the first range.
    if (scalar < 0x0590 || scalar > 0xFEFF) return false;
    for (const auto& [from, to] : rightToLeftRanges) {
        if (scalar >= from && scalar <= to) return true;
    }
    return false;
}

bool isLetterOrMark(char32_t scalar)
{
    // The categories are compared as bit masks, so one test covers every kind of letter and mark.
    // Digits, punctuation, symbols and spaces give zero, which is why a leading "12. " has no say
    // in the direction.
    const uint32_t mask = U_GC_L_MASK | U_GC_M_MASK;
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & mask) != 0;
}

const platform::RegularExpression& rightToLeftBlockPattern()
{
    // The attribute group needs leading white space, so "p" cannot match the start of "pre", nor
    // "li" that of "link". The group keeps that space.
    static const platform::RegularExpression pattern("<(blockquote|p|li|h[1-6])(\\s[^>]*)?>",
                                                     platform::RegularExpression::CaseInsensitive);
    return pattern;
}

// The text with every "<", one or more characters other than ">", and ">"
// removed (what "<[^>]+>" matches), without a pattern engine: this runs once
// per candidate tag.
std::string withoutTags(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t open = text.find('<'); open != std::string_view::npos; open = text.find('<', open + 1)) {
        if (open < copied) continue;
        const std::size_t close = text.find('>', open + 1);
        // With no ">" left, nothing further can be a tag; the rest is copied as it stands after
        // the loop.
        if (close == std::string_view::npos) break;
        if (close == open + 1) continue;  // "<>" is no tag; its "<" stays
        out.append(text.substr(copied, open - copied));
        copied = close + 1;
        open = close;
    }
    out.append(text.substr(copied));
    return out;
}

int graphemeBreakProperty(char32_t scalar)
{
    return u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

// Whether a scalar begins a grapheme cluster, given the scalar before it
// (none at the start), by the cluster rules that can apply to a letter or a
// mark: nothing joins a control, marks and joiners extend, a prepended
// character joins what follows, Hangul jamo join into syllables.
bool beginsCluster(std::optional<char32_t> previous, char32_t scalar)
{
    if (!previous) return true;
    const int before = graphemeBreakProperty(*previous);
    if (before == U_GCB_CONTROL || before == U_GCB_CR || before == U_GCB_LF) return true;
    const int current = graphemeBreakProperty(scalar);
    // This comes after the control test on purpose: a combining mark after a line feed begins a
    // cluster, while the same mark after a letter extends it.
    if (current == U_GCB_EXTEND || current == U_GCB_ZWJ || current == U_GCB_SPACING_MARK) return false;
    if (before == U_GCB_PREPEND) return current == U_GCB_CONTROL || current == U_GCB_CR || current == U_GCB_LF;
    // The three Hangul rules let a syllable grow only in the order L, V, T. U+1100 followed by
    // U+1161 stays one cluster, and so does a following U+11A8, but another L after that begins a
    // new one.
    if (before == U_GCB_L) return !(current == U_GCB_L || current == U_GCB_V || current == U_GCB_LV || current == U_GCB_LVT);
    if (before == U_GCB_LV || before == U_GCB_V) return !(current == U_GCB_V || current == U_GCB_T);
    if (before == U_GCB_LVT || before == U_GCB_T) return current != U_GCB_T;
    return true;
}

bool containsDirAttribute(std::string_view attributes)
{
    // The bound i + 4 keeps all four reads inside the view, so text shorter than "dir=" gives
    // false.
    for (std::size_t i = 0; i + 4 <= attributes.size(); ++i) {
        const auto lower = [&](std::size_t k) {
            const char c = attributes[i + k];
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(0) == 'd' && lower(1) == 'i' && lower(2) == 'r' && lower(3) == '=') return true;
    }
    return false;
}

}  // namespace

bool containsRightToLeftText(std::string_view markdown)
{
    char32_t previous = 0;
    for (std::size_t offset = 0; offset < markdown.size();) {
        // No ASCII letter is right-to-left; only "&#" can start one.
        const auto byte = static_cast<unsigned char>(markdown[offset]);
        if (byte < 0x80) {
            // True here only means "perhaps": "&#1488;" stands for a Hebrew letter, "&#65;" for a
            // Latin one, and both answer true because the number is not read.
            if (byte == '#' && previous == U'&') return true;
            previous = byte;
            ++offset;
            continue;
        }
        const char32_t scalar = platform::decodeUtf8(markdown, offset);
        if (isRightToLeftScalar(scalar)) return true;
        if (scalar == U'#' && previous == U'&') return true;
        previous = scalar;
    }
    return false;
}

bool isRightToLeftCharacter(std::string_view character)
{
    if (character.empty()) return false;
    std::size_t offset = 0;
    return isRightToLeftScalar(platform::decodeUtf8(character, offset));
}

std::string_view firstDirectionalCharacter(std::string_view text)
{
    std::optional<char32_t> previous;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t start = offset;
        const char32_t scalar = platform::decodeUtf8(text, offset);
        const bool begins = beginsCluster(previous, scalar);
        // Updated for skipped scalars as well, because the cluster test needs the real neighbour.
        // An accent on a digit therefore joins the digit and is not taken for the first mark.
        previous = scalar;
        if (!begins || !isLetterOrMark(scalar)) continue;
        std::size_t end = offset;
        // Extends the result over the joined scalars: "e" plus U+0301 comes back as one view of
        // three bytes. The view points into the text and must not outlive it.
        while (end < text.size()) {
            std::size_t next = end;
            const char32_t following = platform::decodeUtf8(text, next);
            if (beginsCluster(previous, following)) break;
            previous = following;
            end = next;
        }
        return text.substr(start, end - start);
    }
    return {};
}

namespace MarkdownHTML {

std::string addRightToLeftDirection(std::string_view html)
{
    const std::vector<platform::RegexMatch> matches = rightToLeftBlockPattern().allMatches(html);
    if (matches.empty()) return std::string(html);

    std::string out;
    out.reserve(html.size() + 64);
    std::size_t copied = 0;
    for (const platform::RegexMatch& match : matches) {
        const platform::TextRange& whole = match.range(0);
        out.append(html.substr(copied, whole.begin - copied));
        copied = whole.end;

        const std::string_view name = match.text(html, 1);
        const std::string_view attributes = match.text(html, 2);
        const std::string_view tag = html.substr(whole.begin, whole.length());
        if (containsDirAttribute(attributes)) {
            out.append(tag);
            continue;
        }
        const std::string_view following = html.substr(whole.end);
        // The slice bounds the work per tag. It is not cut at the block's own end tag, so an li
        // wrapping a p sees the inner text and both get the attribute.
        const std::string_view lookAhead = following.substr(0, platform::utf8OffsetFromUtf16(following, 300));
        const std::string visible = withoutTags(lookAhead);
        if (isRightToLeftCharacter(firstDirectionalCharacter(visible))) {
            out += '<';
            out.append(name);
            // The attributes bring their own leading space, so none is added between them and the
            // name.
            out.append(attributes);
            out += " dir=\"rtl\">";
        } else {
            out.append(tag);
        }
    }
    out.append(html.substr(copied));
    return out;
}

}  // namespace MarkdownHTML
}  // namespace sorvane::render
