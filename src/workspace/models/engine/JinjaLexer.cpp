/*
 * Cuts a chat template into text, output and statement segments, and the inside of each tag into
 * tokens. lexTemplate() looks for the next tag opening, trims the text before it, and hands the
 * inside of an output or statement tag to a TagLexer, which reads up to the closing pair and
 * reports where it stopped. Position, line number and two whitespace flags carry over from a tag
 * to the text behind it, so the steps of the main loop depend on their order. Comment tags are
 * skipped and leave no segment. Bad input ends the work with an exception that names the line.
 */
#include "workspace/models/engine/JinjaLexer.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JinjaText.h"

#include <array>
#include <charconv>
#include <cstdlib>

namespace sorvane::workspace::engine::jinja {
namespace {

[[noreturn]] void fail(int line, const std::string& message) {
    throw EngineError(EngineErrorCode::TemplateError, "chat template line " + std::to_string(line) + ": " + message);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Turns "\r\n" and a lone "\r" into "\n", so "a\r\nb\rc" becomes "a\nb\nc". It is applied to text
// segments after trimming; the tag lexer works on the raw source.
std::string normaliseNewlines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

int countLines(std::string_view text) {
    int lines = 0;
    for (char c : text) {
        if (c == '\n') ++lines;
    }
    return lines;
}

void appendHex(std::string& out, std::string_view digits, int line) {
    std::uint32_t point = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), point, 16);
    // from_chars stops at the first character that is no hex digit, so the end pointer is compared
    // too: "4g" would otherwise pass as 4. Values above 0x10FFFF, the last Unicode code point, are
    // refused as well; only the eight-digit form can reach them.
    if (result.ptr != digits.data() + digits.size() || point > 0x10FFFF) {
        fail(line, "bad escape in a string literal");
    }
    out += utf8(std::u32string(1, char32_t(point)));
}

// Python's reading of the escapes in a string literal; unknown escapes stay as written.
std::string unescape(std::string_view body, int line) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        // A backslash with nothing after it is copied as it stands, which keeps the read of the
        // next character in range.
        if (body[i] != '\\' || i + 1 == body.size()) {
            out += body[i];
            continue;
        }
        const char c = body[++i];
        switch (c) {
        case '\n': break;
        case '\\': out += '\\'; break;
        case '\'': out += '\''; break;
        case '"': out += '"'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'v': out += '\v'; break;
        case 'x':
        case 'u':
        case 'U': {
            const std::size_t width = c == 'x' ? 2 : c == 'u' ? 4 : 8;
            // Here i is on the letter, so the last digit sits at i + width and must lie inside the
            // body. For \x41, i is 1, the width 2 and the size 4, so the last digit is at index 3
            // and passes.
            if (i + width >= body.size()) fail(line, "truncated escape in a string literal");
            appendHex(out, body.substr(i + 1, width), line);
            i += width;
            break;
        }
        default:
            // Octal escapes take one to three digits. For \101 the value goes 1, then 8, then 65,
            // which is "A".
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                for (int k = 0; k < 2 && i + 1 < body.size() && body[i + 1] >= '0' && body[i + 1] <= '7'; ++k) {
                    value = value * 8 + (body[++i] - '0');
                }
                out += utf8(std::u32string(1, char32_t(value)));
            } else {
                out += '\\';
                out += c;
            }
        }
    }
    return out;
}

// Tokenizes the inside of one tag, starting just after the opening pair and its optional sign. The
// kind is the second character of the opening, '{' for output or '%' for a statement, and decides
// which closing pair is looked for. Only a view is held, so the source must outlive the lexer.
class TagLexer {
public:
    TagLexer(std::string_view source, std::size_t pos, int line, char kind)
        : source_(source), pos_(pos), line_(line), kind_(kind) {}

    // Reads tokens up to the closing tag; returns the position after it.
    std::size_t run(std::vector<Token>& tokens, bool& stripAfter, bool& keepNewline) {
        const char closer = kind_ == '{' ? '}' : '%';
        while (true) {
            while (pos_ < source_.size() && isSpace(source_[pos_])) {
                if (source_[pos_] == '\n') ++line_;
                ++pos_;
            }
            if (pos_ >= source_.size()) {
                fail(line_, kind_ == '{' ? "unexpected end of template, expected '}}'"
                                         : "unexpected end of template, expected '%}'");
            }
            // The closing pair counts only outside brackets. In {{ {'a': {'b': 1}} }} the first
            // two closing braces end the dicts, and the tag ends at the last two.
            if (open_.empty()) {
                const auto rest = source_.substr(pos_);
                const std::string end{closer, '}'};
                if (rest.starts_with(end)) {
                    return pos_ + 2;
                }
                // A sign before the closing pair is tested here, before next() could take it for
                // an operator. A '+' has this role only in statement tags. At a plain closing pair
                // neither flag is written, so the caller has to pass both in as false.
                if (rest.size() > 2 && (rest[0] == '-' || (rest[0] == '+' && kind_ == '%')) &&
                    rest.substr(1).starts_with(end)) {
                    stripAfter = rest[0] == '-';
                    keepNewline = rest[0] == '+';
                    return pos_ + 3;
                }
            }
            tokens.push_back(next());
        }
    }

    int line() const { return line_; }

private:
    Token next() {
        Token token;
        token.line = line_;
        const char c = source_[pos_];
        if (isNameStart(c)) {
            const auto start = pos_;
            while (pos_ < source_.size() && (isNameStart(source_[pos_]) || isDigit(source_[pos_]))) ++pos_;
            token.type = Token::Type::Name;
            token.text = std::string(source_.substr(start, pos_ - start));
            return token;
        }
        if (isDigit(c)) {
            return number();
        }
        if (c == '\'' || c == '"') {
            return string(c);
        }
        // Two-character operators are tried first; otherwise "**" would come out as two "*"
        // tokens.
        static constexpr std::array<std::string_view, 6> twoChar{"//", "**", "==", "!=", "<=", ">="};
        for (auto op : twoChar) {
            if (source_.substr(pos_).starts_with(op)) {
                pos_ += 2;
                token.type = Token::Type::Operator;
                token.text = std::string(op);
                return token;
            }
        }
        static constexpr std::string_view oneChar = "+-*/%~<>=.,:|()[]{}";
        if (oneChar.find(c) == std::string_view::npos) {
            fail(line_, std::string("unexpected char '") + c + "'");
        }
        if (c == '(' || c == '[' || c == '{') {
            open_.push_back(c);
        } else if (c == ')' || c == ']' || c == '}') {
            const char expected = c == ')' ? '(' : c == ']' ? '[' : '{';
            // A closer must match the most recent opener, so "(1]" fails at the "]". This also
            // keeps open_ in step with the nesting, on which run() relies to find the end of the
            // tag.
            if (open_.empty() || open_.back() != expected) {
                fail(line_, std::string("unexpected '") + c + "'");
            }
            open_.pop_back();
        }
        ++pos_;
        token.type = Token::Type::Operator;
        token.text = std::string(1, c);
        return token;
    }

    Token number() {
        Token token;
        token.line = line_;
        std::string digits;
        const auto readDigits = [&] {
            // An underscore belongs to the number only when a digit follows: 1_000 reads as 1000,
            // while in "1_" the underscore is left for the next token.
            while (pos_ < source_.size() && (isDigit(source_[pos_]) ||
                                            (source_[pos_] == '_' && pos_ + 1 < source_.size() && isDigit(source_[pos_ + 1])))) {
                if (source_[pos_] != '_') digits += source_[pos_];
                ++pos_;
            }
        };
        readDigits();
        bool isFloat = false;
        if (pos_ + 1 < source_.size() && source_[pos_] == '.' && isDigit(source_[pos_ + 1])) {
            isFloat = true;
            digits += source_[pos_++];
            readDigits();
        }
        if (pos_ < source_.size() && (source_[pos_] == 'e' || source_[pos_] == 'E')) {
            std::size_t look = pos_ + 1;
            if (look < source_.size() && (source_[look] == '+' || source_[look] == '-')) ++look;
            // The exponent is looked at ahead and taken only if it has a digit. "1e-5" is one
            // float, but "1e" gives the integer 1 followed by the name "e".
            if (look < source_.size() && isDigit(source_[look])) {
                isFloat = true;
                digits += 'e';
                digits.append(source_.substr(pos_ + 1, look - pos_ - 1));
                pos_ = look;
                readDigits();
            }
        }
        if (isFloat) {
            token.type = Token::Type::Float;
            token.number = std::strtod(digits.c_str(), nullptr);
        } else {
            token.type = Token::Type::Integer;
            const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), token.integer);
            // The sign is a separate token, so the largest literal is 9223372036854775807, even
            // behind a minus.
            if (result.ec != std::errc{}) fail(line_, "integer literal too large");
        }
        return token;
    }

    Token string(char quote) {
        Token token;
        token.line = line_;
        token.type = Token::Type::String;
        const auto start = ++pos_;
        while (pos_ < source_.size() && source_[pos_] != quote) {
            // Steps over the backslash so that an escaped quote does not end the literal. An
            // escaped newline is still counted by the next line. If the source ends in a
            // backslash, pos_ passes the end, which the >= check below covers.
            if (source_[pos_] == '\\') ++pos_;
            if (pos_ < source_.size() && source_[pos_] == '\n') ++line_;
            ++pos_;
        }
        if (pos_ >= source_.size()) {
            fail(token.line, "unterminated string");
        }
        token.text = unescape(source_.substr(start, pos_ - start), token.line);
        ++pos_;
        return token;
    }

    std::string_view source_;
    std::size_t pos_;
    int line_;
    char kind_;
    std::vector<char> open_;
};

}  // namespace

std::vector<Segment> lexTemplate(std::string_view source) {
    if (source.ends_with("\r\n")) {
        source.remove_suffix(2);
    } else if (source.ends_with('\n') || source.ends_with('\r')) {
        source.remove_suffix(1);
    }
    std::vector<Segment> segments;
    std::size_t pos = 0;
    int line = 1;
    bool lineStarting = true;
    bool stripLeading = false;  // the previous tag ended with '-'
    while (pos <= source.size()) {
        std::size_t tag = pos;
        while (true) {
            tag = source.find('{', tag);
            // A brace that is the last character cannot open a tag and stays text; the test also
            // keeps the read of the following character in range.
            if (tag == std::string_view::npos || tag + 1 >= source.size()) {
                tag = std::string_view::npos;
                break;
            }
            const char kind = source[tag + 1];
            if (kind == '{' || kind == '%' || kind == '#') break;
            ++tag;
        }
        std::string_view data = source.substr(pos, tag == std::string_view::npos ? source.size() - pos : tag - pos);
        if (stripLeading) {
            if (!data.empty() && isSpace(data.front())) {
                char last = '\0';
                while (!data.empty() && isSpace(data.front())) {
                    last = data.front();
                    if (last == '\n') ++line;
                    data.remove_prefix(1);
                }
                // What follows now starts a line only if the last character stripped was a
                // newline. The newlines removed were counted above, so dataLine is the line of the
                // first character kept.
                lineStarting = last == '\n';
            }
            stripLeading = false;
        }
        const int dataLine = line;
        line += countLines(data);
        if (tag == std::string_view::npos) {
            if (!data.empty()) segments.push_back({Segment::Kind::Text, normaliseNewlines(data), {}, dataLine});
            break;
        }
        const char kind = source[tag + 1];
        const char modifier = tag + 2 < source.size() ? source[tag + 2] : '\0';
        if (modifier == '-') {
            while (!data.empty() && isSpace(data.back())) data.remove_suffix(1);
        } else if (modifier != '+' && kind != '{') {
            const auto lastNewline = data.rfind('\n');
            const std::size_t lineStart = lastNewline == std::string_view::npos ? 0 : lastNewline + 1;
            // Blanks before a statement or comment tag go only when they reach back to a line
            // start. In "a\n  {% if x %}" the text becomes "a\n", but in "a {% if x %}" the space
            // stays. Without a newline in this piece, lineStarting tells whether the piece itself
            // began a line.
            if (lineStart > 0 || lineStarting) {
                const auto rest = data.substr(lineStart);
                bool blank = !rest.empty();
                for (char c : rest) blank = blank && isSpace(c);
                if (blank) data = data.substr(0, lineStart);
            }
        }
        if (!data.empty()) segments.push_back({Segment::Kind::Text, normaliseNewlines(data), {}, dataLine});
        std::size_t inner = tag + 2 + ((modifier == '-' || modifier == '+') ? 1 : 0);
        bool keepNewline = false;
        if (kind == '#') {
            const auto close = source.find("#}", inner);
            if (close == std::string_view::npos) fail(line, "missing end of comment tag");
            line += countLines(source.substr(tag, close - tag));
            // The sign must lie after inner: in {#-#} the only '-' belongs to the opening and does
            // not strip the text behind the comment too.
            const char before = close > inner ? source[close - 1] : '\0';
            stripLeading = before == '-';
            keepNewline = before == '+';
            pos = close + 2;
        } else {
            TagLexer lexer(source, inner, line, kind);
            Segment segment{kind == '{' ? Segment::Kind::Output : Segment::Kind::Statement, {}, {}, line};
            pos = lexer.run(segment.tokens, stripLeading, keepNewline);
            line = lexer.line();
            // Guarantees that output and statement segments hold at least one token; the parser
            // reads the first one without checking.
            if (segment.tokens.empty()) fail(segment.line, kind == '{' ? "expected an expression" : "expected a tag name");
            segments.push_back(std::move(segment));
        }
        // Block and comment tags swallow the newline right after them.
        if (kind != '{' && !stripLeading && !keepNewline && pos < source.size()) {
            if (source[pos] == '\n') {
                ++pos;
                ++line;
            } else if (source[pos] == '\r') {
                pos += (pos + 1 < source.size() && source[pos + 1] == '\n') ? 2 : 1;
                ++line;
            }
        }
        // Evaluated after the newline was swallowed, so text following a block tag at the end of
        // its line counts as starting a line.
        lineStarting = pos > 0 && (source[pos - 1] == '\n' || source[pos - 1] == '\r');
        if (pos >= source.size()) break;
    }
    return segments;
}

}  // namespace sorvane::workspace::engine::jinja
