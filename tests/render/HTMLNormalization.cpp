/*
 * Turns article HTML into one canonical string, so that renderings which differ only in accepted
 * ways compare equal. The input is cut into tags and text runs, a pass with a stack of open
 * elements drops or rewrites tags, and a last pass joins, decodes and trims the text and writes
 * everything out. A dropped element stays on the stack under a marked name, so that its closing
 * tag goes too. The result is for comparison and not for a browser, as decoded characters are not
 * escaped again.
 */
#include "HTMLNormalization.h"

#include "platform/text/Utf8.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>
#include <vector>

namespace sorvane::render::test {
namespace {

// Either a tag or a text run, told apart by isTag. Text stays encoded until the last pass, while
// attribute values are decoded as they are read.
struct Token {
    bool isTag = false;
    bool closing = false;
    std::string name;                                        // tags
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;                                        // text, or a raw comment/declaration
};

// White space beside these tags is trimmed in the last pass. Inline tags and br are not listed, so
// a space next to them still counts as a difference.
const std::set<std::string> blockTags = {"p",  "li", "ul", "ol", "blockquote", "table", "thead", "tbody", "tr",
                                         "th", "td", "h1", "h2", "h3", "h4",         "h5",    "h6",    "hr",
                                         "pre", "div"};
// These have no closing tag and must stay off the stack. Otherwise a br in a list item would
// remain the top entry, and the next p would no longer be seen as standing directly in the li.
const std::set<std::string> voidTags = {"br", "hr", "img", "input", "meta", "link", "wbr"};

std::string lower(std::string_view s)
{
    std::string out(s);
    // The cast matters where char is signed: the bytes of non-ASCII UTF-8 would be negative there,
    // which tolower does not allow.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Decodes four named entities and numeric ones in decimal or hexadecimal. Everything else keeps
// its ampersand and is copied as it stands. For #x41 the part after the x is read in base 16 as
// 65, which writes A.
std::string decodeEntities(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const std::size_t semi = s.find(';', i);
        // A semicolon more than ten bytes on is taken as part of the running text, so the
        // ampersand is an ordinary character.
        if (semi == std::string_view::npos || semi - i > 10) {
            out += s[i];
            continue;
        }
        const std::string_view name = s.substr(i + 1, semi - i - 1);
        // Zero also means that nothing was recognised, so a numeric reference to character 0 stays
        // as written.
        char32_t c = 0;
        if (name == "amp") c = '&';
        else if (name == "lt") c = '<';
        else if (name == "gt") c = '>';
        else if (name == "quot") c = '"';
        else if (name.size() > 1 && name[0] == '#') {
            // stoul throws when no digits follow or the number does not fit its type. In both
            // cases the reference stays text.
            try {
                c = static_cast<char32_t>(name[1] == 'x' || name[1] == 'X' ? std::stoul(std::string(name.substr(2)), nullptr, 16)
                                                                           : std::stoul(std::string(name.substr(1))));
            } catch (...) {
                c = 0;
            }
        }
        if (c == 0) {
            out += s[i];
            continue;
        }
        platform::appendUtf8(out, c);
        // Moves to the semicolon, and the loop's own step then goes past it.
        i = semi;
    }
    return out;
}

// Makes encoded and plain spellings of an address equal, for example %C3%A9 and the two bytes of
// é. An escape cut short at the end is copied as it is. The text is read once, so %2541 gives %41
// and not A.
std::string percentDecode(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Smart punctuation back to what it was typed as.
std::string plainPunctuation(std::string_view s)
{
    std::string out(s);
    const std::pair<std::string_view, std::string_view> map[] = {
        {"\xE2\x80\x98", "'"}, {"\xE2\x80\x99", "'"}, {"\xE2\x80\x9C", "\""}, {"\xE2\x80\x9D", "\""},
        {"\xE2\x80\x94", "---"}, {"\xE2\x80\x93", "--"}, {"\xE2\x80\xA6", "..."}};
    for (const auto& [from, to] : map) {
        // Searching goes on behind the replacement, so what was just written is not looked at
        // again.
        for (std::size_t at = out.find(from); at != std::string::npos; at = out.find(from, at + to.size())) {
            out.replace(at, from.size(), to);
        }
    }
    return out;
}

// Reads the input once from left to right. A less-than sign opens a tag only before a letter, or
// before a slash and a letter, so comments, declarations and a lone sign remain text.
std::vector<Token> tokenize(std::string_view html)
{
    std::vector<Token> tokens;
    std::string text;
    // Has to run before a tag is pushed and once at the end, or text and tags would change places.
    // The clear is needed because a moved-from string has no promised content.
    const auto flushText = [&] {
        if (text.empty()) return;
        Token t;
        t.text = std::move(text);
        tokens.push_back(std::move(t));
        text.clear();
    };
    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        const bool tagStart = c == '<' && i + 1 < html.size() &&
                              (std::isalpha(static_cast<unsigned char>(html[i + 1])) ||
                               (html[i + 1] == '/' && i + 2 < html.size() &&
                                std::isalpha(static_cast<unsigned char>(html[i + 2]))));
        if (!tagStart) {
            text += c;
            ++i;
            continue;
        }
        // Find the end of the tag, honouring quoted attribute values.
        std::size_t j = i + 1;
        char quote = 0;
        for (; j < html.size(); ++j) {
            if (quote) {
                if (html[j] == quote) quote = 0;
            } else if (html[j] == '"' || html[j] == '\'') {
                quote = html[j];
            } else if (html[j] == '>') {
                break;
            }
        }
        // The tag never ends, so the rest of the input counts as text. It joins what was gathered
        // before and leaves with the final flush.
        if (j >= html.size()) {
            text.append(html.substr(i));
            break;
        }
        flushText();
        Token t;
        t.isTag = true;
        std::string_view inside = html.substr(i + 1, j - i - 1);
        if (inside.starts_with('/')) {
            t.closing = true;
            inside.remove_prefix(1);
        }
        // The name ends at white space or a slash, so a br written with a slash right behind it
        // still gives br.
        std::size_t k = 0;
        while (k < inside.size() && !std::isspace(static_cast<unsigned char>(inside[k])) && inside[k] != '/') ++k;
        t.name = lower(inside.substr(0, k));
        while (k < inside.size()) {
            while (k < inside.size() && (std::isspace(static_cast<unsigned char>(inside[k])) || inside[k] == '/')) ++k;
            const std::size_t nameStart = k;
            while (k < inside.size() && !std::isspace(static_cast<unsigned char>(inside[k])) && inside[k] != '=' &&
                   inside[k] != '/')
                ++k;
            // Nothing was read, either because the tag is at its end or because a stray equals
            // sign stands here. Going on would loop for ever on that sign.
            if (k == nameStart) break;
            std::string name = lower(inside.substr(nameStart, k - nameStart));
            // Stays empty for an attribute without a value, so a bare disabled and one with an
            // empty value come out alike.
            std::string value;
            if (k < inside.size() && inside[k] == '=') {
                ++k;
                if (k < inside.size() && (inside[k] == '"' || inside[k] == '\'')) {
                    const char q = inside[k];
                    const std::size_t end = inside.find(q, k + 1);
                    // If the closing quote is not found, end is npos and the length is far too
                    // large. substr then cuts it to what is left, and the next line moves k to the
                    // end.
                    value = std::string(inside.substr(k + 1, end - k - 1));
                    k = end == std::string_view::npos ? inside.size() : end + 1;
                } else {
                    const std::size_t start = k;
                    while (k < inside.size() && !std::isspace(static_cast<unsigned char>(inside[k]))) ++k;
                    value = std::string(inside.substr(start, k - start));
                }
            }
            t.attributes.emplace_back(std::move(name), decodeEntities(value));
        }
        tokens.push_back(std::move(t));
        i = j + 1;
    }
    flushText();
    return tokens;
}

// Returns the first value under that name. A missing attribute and an empty one look the same to
// the caller. The name must be given in lower case, as tokenize stores it.
std::string attribute(const Token& t, std::string_view name)
{
    for (const auto& [n, v] : t.attributes) {
        if (n == name) return v;
    }
    return {};
}

}  // namespace

std::string normalizeArticleHTML(std::string_view html)
{
    // Blank-line markers go with their line feed.
    static constexpr std::string_view marker = "<div class=\"md-source-blank-line\" aria-hidden=\"true\"></div>\n";
    std::string unmarked(html);
    // After an erase the search starts at the same place, since the next marker may now begin
    // there.
    for (std::size_t at = unmarked.find(marker); at != std::string::npos; at = unmarked.find(marker, at)) {
        unmarked.erase(at, marker.size());
    }
    std::vector<Token> tokens = tokenize(unmarked);
    std::vector<Token> kept;
    std::vector<std::string> stack;  // open element names; "-" for a dropped element
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        Token t = std::move(tokens[i]);
        if (!t.isTag) {
            kept.push_back(std::move(t));
            continue;
        }
        if (t.closing) {
            // Searches from the innermost open element outwards, for a kept or a dropped one of
            // this name.
            auto it = std::find_if(stack.rbegin(), stack.rend(),
                                   [&](const std::string& n) { return n == t.name || n == "-" + t.name; });
            // A closing tag that matches no open element is kept, so it counts in the comparison.
            if (it == stack.rend()) {
                kept.push_back(std::move(t));
                continue;
            }
            const bool dropped = it->starts_with('-');
            // Removes the match and everything opened after it, such as an li left open when its
            // ul ends. For a reverse iterator, base points one past its element, so next is needed
            // to take the match out as well. The flag is read before this, as the erase makes the
            // iterator invalid.
            stack.erase(std::next(it).base(), stack.end());
            if (!dropped) kept.push_back(std::move(t));
            continue;
        }
        const std::string cls = attribute(t, "class");
        // Catches a marker that has no line feed behind it and so was not cut out above.
        if (t.name == "div" && cls == "md-source-blank-line") {
            stack.push_back("-div");
            continue;
        }
        if (t.name == "span" && cls == "md-inline-tab") {
            // The span holds one tab entity; it stands for a tab.
            if (i + 2 < tokens.size() && !tokens[i + 1].isTag && tokens[i + 2].isTag && tokens[i + 2].closing) {
                Token tab;
                tab.text = "\t";
                kept.push_back(std::move(tab));
                i += 2;
                continue;
            }
        }
        // Highlighter markup inside code stands for its text.
        if (t.name == "span" && cls.starts_with("hljs")) {
            // Only the tag goes. Its text is kept and is joined with its neighbours later.
            stack.push_back("-span");
            continue;
        }
        // The top of the stack is the innermost open element, so a p in a quote inside the item is
        // kept. Every p standing directly in the item is dropped, which makes tight and loose
        // items equal.
        if (t.name == "p" && !stack.empty() && stack.back() == "li") {
            stack.push_back("-p");
            continue;
        }
        std::vector<std::pair<std::string, std::string>> attributes;
        for (auto& [name, value] : t.attributes) {
            if (name.starts_with("data-")) continue;
            if (name == "class" && (t.name == "code" || t.name == "li" || t.name == "input")) continue;
            if (name == "title" && t.name == "a") continue;
            // Only ids with this prefix are dropped, so any other heading id still has to match.
            if (name == "id" && t.name.size() == 2 && t.name[0] == 'h' && value.starts_with("md-heading-")) continue;
            // Makes an image with an empty address equal to one that has no address at all.
            if (name == "src" && t.name == "img" && value.empty()) continue;
            if (name == "href" || name == "src") value = percentDecode(value);
            if (name == "alt") value = plainPunctuation(value);
            attributes.emplace_back(std::move(name), std::move(value));
        }
        // Sorted by name and then by value, so the order of writing does not count.
        std::sort(attributes.begin(), attributes.end());
        t.attributes = std::move(attributes);
        const bool selfClosed = voidTags.count(t.name) > 0;
        if (!selfClosed) stack.push_back(t.name);
        kept.push_back(std::move(t));
    }

    // Merge neighbouring texts, decode them, and trim white space next to
    // block tags (outside pre).
    std::vector<Token> merged;
    // Dropped tags leave texts side by side. After this loop a text has only tags or the edges of
    // the input as neighbours, which the trimming below relies on.
    for (auto& t : kept) {
        if (!t.isTag && !merged.empty() && !merged.back().isTag) {
            merged.back().text += t.text;
        } else {
            merged.push_back(std::move(t));
        }
    }
    std::string out;
    // Depth of open pre elements. Above zero the white space is content and stays.
    int pre = 0;
    for (std::size_t i = 0; i < merged.size(); ++i) {
        const Token& t = merged[i];
        if (t.isTag) {
            if (t.name == "pre") pre += t.closing ? -1 : 1;
            out += '<';
            if (t.closing) out += '/';
            out += t.name;
            for (const auto& [name, value] : t.attributes) {
                out += ' ';
                out += name;
                out += "=\"";
                out += value;
                out += '"';
            }
            out += '>';
            continue;
        }
        // Entities must be decoded first: numeric reference 8217 becomes a curly apostrophe, and
        // only then can it turn into the plain one.
        std::string text = plainPunctuation(decodeEntities(t.text));
        if (pre == 0) {
            const bool blockBefore = i > 0 && merged[i - 1].isTag && blockTags.count(merged[i - 1].name);
            const bool blockAfter = i + 1 < merged.size() && merged[i + 1].isTag && blockTags.count(merged[i + 1].name);
            // For text that is all white space the search gives npos, and the erase then removes
            // everything. The line feed between two paragraphs vanishes this way.
            if (blockBefore || i == 0) text.erase(0, text.find_first_not_of(" \t\n"));
            if (blockAfter || i + 1 == merged.size()) {
                const std::size_t last = text.find_last_not_of(" \t\n");
                text.erase(last == std::string::npos ? 0 : last + 1);
            }
        }
        out += text;
    }
    return out;
}

}  // namespace sorvane::render::test
