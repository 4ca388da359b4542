/*
 * Builds the tree of a template from the segments the lexer made. StatementParser walks the
 * segments in order and nests the bodies of if and for tags by recursion; for the tokens inside a
 * tag it wraps them in a Tokens cursor and runs an ExpressionParser, a recursive descent with one
 * method per precedence level. Both parsers count nesting in the same depth counter, so an
 * expression deep inside blocks has fewer levels left. Tree height is bounded separately, since
 * flat chains grow the tree without recursion. Syntax errors, unknown filters and unknown tests
 * are thrown here, before anything is rendered.
 */
#include "workspace/models/engine/JinjaParser.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JinjaBuiltins.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace sorvane::workspace::engine::jinja {
namespace {

// Being noreturn, it can also end a function that has to return a value, as primary() does.
[[noreturn]] void fail(int line, const std::string& message) {
    throw EngineError(EngineErrorCode::TemplateError, "chat template line " + std::to_string(line) + ": " + message);
}

// Counts one nesting level for as long as it lives. Blocks, "not" and each unary() call hold one,
// and as brackets are parsed inside unary(), every pair costs a level: {{ ((x)) }} at the top of a
// template reaches 4, one for the document and three for the expression.
class DepthGuard {
public:
    DepthGuard(int& depth, int limit, int line) : depth_(depth) {
        if (++depth_ > limit) {
            // The destructor does not run for an object whose constructor throws, so the count is
            // taken back here.
            --depth_;
            fail(line, "the template nests deeper than " + std::to_string(limit) + " levels");
        }
    }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

ExprPtr makeExpr(Expr::Kind kind, int line) {
    auto expr = std::make_unique<Expr>();
    expr->kind = kind;
    expr->line = line;
    return expr;
}

// The tokens of one tag, read left to right.
class Tokens {
public:
    // Only a reference to the token list is kept, so the segment must outlive the cursor.
    Tokens(const std::vector<Token>& tokens, int line) : tokens_(tokens), line_(line) {}

    bool atEnd() const { return at_ >= tokens_.size(); }
    const Token* peek(std::size_t ahead = 0) const {
        return at_ + ahead < tokens_.size() ? &tokens_[at_ + ahead] : nullptr;
    }
    // At the end of the tag this falls back to the line of the last token, so an error about
    // something absent still names a place in the tag.
    int line() const { return atEnd() ? (tokens_.empty() ? line_ : tokens_.back().line) : tokens_[at_].line; }
    const Token& take() {
        if (atEnd()) fail(line(), "unexpected end of tag");
        return tokens_[at_++];
    }
    bool isOperator(std::string_view op, std::size_t ahead = 0) const {
        const Token* t = peek(ahead);
        // The type is compared as well as the text, because a string literal ')' has the same text
        // as the bracket.
        return t && t->type == Token::Type::Operator && t->text == op;
    }
    bool isName(std::string_view name, std::size_t ahead = 0) const {
        const Token* t = peek(ahead);
        return t && t->type == Token::Type::Name && t->text == name;
    }
    bool skipOperator(std::string_view op) {
        if (!isOperator(op)) return false;
        ++at_;
        return true;
    }
    bool skipName(std::string_view name) {
        if (!isName(name)) return false;
        ++at_;
        return true;
    }
    void expectOperator(std::string_view op) {
        if (!skipOperator(op)) fail(line(), "expected '" + std::string(op) + "'" + found());
    }
    std::string expectName() {
        const Token* t = peek();
        if (!t || t->type != Token::Type::Name) fail(line(), "expected a name" + found());
        return take().text;
    }
    void expectEnd() {
        // found() yields ", found 'x'"; cutting off its first part leaves " 'x'", so the message
        // reads "unexpected 'x'".
        if (!atEnd()) fail(line(), "unexpected" + found().substr(std::string(", found").size()));
    }
    std::string found() const {
        if (atEnd()) return ", found the end of the tag";
        return ", found '" + peek()->text + "'";
    }

private:
    const std::vector<Token>& tokens_;
    std::size_t at_ = 0;
    int line_;
};

// Parses one expression from the cursor and leaves it on the first token that does not belong to
// it; callers check what follows. From loosest to tightest the levels are: inline if, or, and,
// not, comparison, + and -, ~, the products, **, and signs with filters and tests.
class ExpressionParser {
public:
    ExpressionParser(Tokens& tokens, int& depth, int maxDepth) : t_(tokens), depth_(depth), maxDepth_(maxDepth) {}

    ExprPtr expression() {
        // `a if b else c if d else e` groups to the right; the conditionals waiting for
        // their else branch are kept here rather than on the stack, as a long chain of
        // them would overflow it before its height was known.
        std::vector<ExprPtr> awaitingElse;
        ExprPtr value = orExpr();
        while (t_.skipName("if")) {
            auto conditional = makeExpr(Expr::Kind::Conditional, value->line);
            // In a conditional, a is the result when the condition b holds and c the one when it
            // does not. For "a if b else c if d else e" the list holds (a, b) and then (c, d) when
            // e is read; the loop below gives e to the second and that whole node to the first.
            conditional->b = orExpr();
            conditional->a = std::move(value);
            if (t_.skipName("else")) {
                awaitingElse.push_back(std::move(conditional));
                value = orExpr();
                continue;
            }
            // Without an else, c stays null and the node is complete at once; it may in turn
            // become the value of a following "if".
            value = finish(std::move(conditional));
        }
        while (!awaitingElse.empty()) {
            ExprPtr conditional = std::move(awaitingElse.back());
            awaitingElse.pop_back();
            conditional->c = std::move(value);
            value = finish(std::move(conditional));
        }
        return value;
    }

    ExprPtr orExpr() {
        ExprPtr left = andExpr();
        while (t_.isName("or")) {
            auto node = makeExpr(Expr::Kind::Or, t_.take().line);
            node->a = std::move(left);
            node->b = andExpr();
            left = finish(std::move(node));
        }
        return left;
    }

private:
    // Chains such as a + b + c or a.b.c grow the tree without recursing in the
    // parser; rendering and freeing it recurse, so its height is bounded too.
    ExprPtr finish(ExprPtr node) {
        int below = 0;
        for (const Expr* child : {node->a.get(), node->b.get(), node->c.get()}) {
            if (child) below = std::max(below, child->height);
        }
        for (const auto& item : node->items) {
            // Slices store null for a part left out.
            if (item) below = std::max(below, item->height);
        }
        for (const auto& [key, item] : node->keywords) below = std::max(below, item->height);
        node->height = below + 1;
        if (node->height > 4 * maxDepth_) {
            fail(node->line, "the expression nests deeper than " + std::to_string(4 * maxDepth_) + " levels");
        }
        return node;
    }

    ExprPtr andExpr() {
        ExprPtr left = notExpr();
        while (t_.isName("and")) {
            auto node = makeExpr(Expr::Kind::And, t_.take().line);
            node->a = std::move(left);
            node->b = notExpr();
            left = finish(std::move(node));
        }
        return left;
    }

    // Binds looser than comparison, so "not a == b" negates the whole comparison. It recurses for
    // each further "not", hence the depth guard.
    ExprPtr notExpr() {
        if (t_.isName("not")) {
            DepthGuard guard(depth_, maxDepth_, t_.line());
            auto node = makeExpr(Expr::Kind::Not, t_.take().line);
            node->a = notExpr();
            return finish(std::move(node));
        }
        return compare();
    }

    // Gathers a chain into one node with one more item than operators: "1 < x <= 5" gives the
    // items 1, x, 5 and the operators "<", "<=". With no operator the single operand is returned
    // without a wrapping node.
    ExprPtr compare() {
        ExprPtr first = math1();
        ExprPtr chain;
        while (true) {
            std::string op;
            for (const char* candidate : {"==", "!=", "<", "<=", ">", ">="}) {
                if (t_.isOperator(candidate)) op = candidate;
            }
            if (!op.empty()) {
                t_.take();
            } else if (t_.isName("in")) {
                t_.take();
                op = "in";
            } else if (t_.isName("not") && t_.isName("in", 1)) {
                t_.take();
                t_.take();
                op = "not in";
            } else {
                break;
            }
            if (!chain) {
                chain = makeExpr(Expr::Kind::Compare, first->line);
                chain->items.push_back(std::move(first));
            }
            chain->ops.push_back(op);
            chain->items.push_back(math1());
        }
        return chain ? finish(std::move(chain)) : std::move(first);
    }

    // Shared loop for the binary operators; next parses the operands at the next tighter level.
    // Each result becomes the left side of the following operator, so 8 - 3 - 2 is (8 - 3) - 2 =
    // 3.
    ExprPtr binaryLevel(std::initializer_list<const char*> ops, ExprPtr (ExpressionParser::*next)()) {
        ExprPtr left = (this->*next)();
        while (true) {
            const char* matched = nullptr;
            for (const char* op : ops) {
                if (t_.isOperator(op)) matched = op;
            }
            if (!matched) return left;
            auto node = makeExpr(Expr::Kind::Binary, t_.take().line);
            node->name = matched;
            node->a = std::move(left);
            node->b = (this->*next)();
            left = finish(std::move(node));
        }
    }

    ExprPtr math1() { return binaryLevel({"+", "-"}, &ExpressionParser::concat); }
    // Sits between sums and products: 1 + 2 ~ 3 * 4 groups as 1 + (2 ~ (3 * 4)).
    ExprPtr concat() { return binaryLevel({"~"}, &ExpressionParser::math2); }
    ExprPtr math2() { return binaryLevel({"*", "/", "//", "%"}, &ExpressionParser::power); }
    // Groups to the left like the other levels, so 2 ** 3 ** 2 is (2 ** 3) ** 2 = 64. Signs bind
    // tighter: -2 ** 2 is (-2) ** 2.
    ExprPtr power() { return binaryLevel({"**"}, &ExpressionParser::unaryWithFilters); }
    ExprPtr unaryWithFilters() { return unary(true); }

    ExprPtr unary(bool withFilters) {
        DepthGuard guard(depth_, maxDepth_, t_.line());
        ExprPtr node;
        if (t_.isOperator("-") || t_.isOperator("+")) {
            const Token& sign = t_.take();
            node = makeExpr(Expr::Kind::Unary, sign.line);
            node->name = sign.text;
            // The operand is read without filters, so that a filter applies to the signed value:
            // -x|abs is (-x)|abs. The outer call then picks up the filters.
            node->a = unary(false);
            node = finish(std::move(node));
        } else {
            node = postfix(primary());
        }
        return withFilters ? filters(std::move(node)) : std::move(node);
    }

    // Takes one literal, name or bracketed group. Its callers feed the result to postfix(), which
    // adds members, subscripts and calls.
    ExprPtr primary() {
        const Token& token = t_.take();
        switch (token.type) {
        case Token::Type::Name: {
            const auto& n = token.text;
            auto node = makeExpr(Expr::Kind::Literal, token.line);
            if (n == "true" || n == "True") node->literal = Value::of(true);
            else if (n == "false" || n == "False") node->literal = Value::of(false);
            else if (n == "none" || n == "None") node->literal = Value::none();
            else {
                node->kind = Expr::Kind::Name;
                node->name = n;
            }
            return node;
        }
        case Token::Type::String: {
            std::string text = token.text;
            while (t_.peek() && t_.peek()->type == Token::Type::String) text += t_.take().text;
            auto node = makeExpr(Expr::Kind::Literal, token.line);
            node->literal = Value::of(std::move(text));
            return node;
        }
        case Token::Type::Integer: {
            auto node = makeExpr(Expr::Kind::Literal, token.line);
            node->literal = Value::of(token.integer);
            return node;
        }
        case Token::Type::Float: {
            auto node = makeExpr(Expr::Kind::Literal, token.line);
            node->literal = Value::of(token.number);
            return node;
        }
        case Token::Type::Operator:
            break;
        }
        if (token.text == "(") {
            if (t_.skipOperator(")")) return makeExpr(Expr::Kind::Tuple, token.line);
            ExprPtr inner = expression();
            // Only a comma makes a tuple: (a) is just a, while (a,) is a tuple of one. The loop
            // below accepts a trailing comma by looking for the closing bracket after each one.
            if (!t_.isOperator(",")) {
                t_.expectOperator(")");
                return inner;
            }
            auto tuple = makeExpr(Expr::Kind::Tuple, token.line);
            tuple->items.push_back(std::move(inner));
            while (t_.skipOperator(",") && !t_.isOperator(")")) tuple->items.push_back(expression());
            t_.expectOperator(")");
            return finish(std::move(tuple));
        }
        if (token.text == "[") {
            auto list = makeExpr(Expr::Kind::List, token.line);
            while (!t_.isOperator("]")) {
                list->items.push_back(expression());
                if (!t_.skipOperator(",")) break;
            }
            t_.expectOperator("]");
            return finish(std::move(list));
        }
        if (token.text == "{") {
            auto dict = makeExpr(Expr::Kind::Dict, token.line);
            while (!t_.isOperator("}")) {
                // Keys and values alternate in items: {'a': 1, 'b': 2} is stored as 'a', 1, 'b',
                // 2, so the count is even.
                dict->items.push_back(expression());
                t_.expectOperator(":");
                dict->items.push_back(expression());
                if (!t_.skipOperator(",")) break;
            }
            t_.expectOperator("}");
            return finish(std::move(dict));
        }
        fail(token.line, "unexpected '" + token.text + "'");
    }

    ExprPtr postfix(ExprPtr node) {
        while (true) {
            if (t_.isOperator(".")) {
                const int line = t_.take().line;
                const Token& member = t_.take();
                // A number after the dot is a subscript: a.0 builds the same kind of node as a[0].
                if (member.type == Token::Type::Integer) {
                    auto item = makeExpr(Expr::Kind::Item, line);
                    item->a = std::move(node);
                    item->b = makeExpr(Expr::Kind::Literal, line);
                    item->b->literal = Value::of(member.integer);
                    node = finish(std::move(item));
                    continue;
                }
                if (member.type != Token::Type::Name) fail(line, "expected a name after '.'");
                auto attribute = makeExpr(Expr::Kind::Attribute, line);
                attribute->a = std::move(node);
                attribute->name = member.text;
                node = finish(std::move(attribute));
            } else if (t_.isOperator("[")) {
                node = subscript(std::move(node));
            } else if (t_.isOperator("(")) {
                node = call(std::move(node));
            } else {
                return node;
            }
        }
    }

    // The part index counts the colons seen so far. In x[1:5] the 1 goes to part 0 and the 5 to
    // part 1; in x[::2] only part 2 is set. A second expression without a colon between finds its
    // part taken and is refused, as is a third colon.
    ExprPtr subscript(ExprPtr subject) {
        const int line = t_.take().line;
        ExprPtr parts[3];
        int part = 0;
        bool slice = false;
        while (true) {
            if (t_.isOperator(":")) {
                t_.take();
                slice = true;
                if (++part > 2) fail(line, "too many ':' in a slice");
                continue;
            }
            if (t_.isOperator("]")) break;
            if (parts[part]) fail(t_.line(), "expected ']'" + t_.found());
            parts[part] = expression();
        }
        t_.expectOperator("]");
        if (!slice) {
            if (!parts[0]) fail(line, "expected a subscript");
            auto item = makeExpr(Expr::Kind::Item, line);
            item->a = std::move(subject);
            item->b = std::move(parts[0]);
            return finish(std::move(item));
        }
        auto node = makeExpr(Expr::Kind::Slice, line);
        node->a = std::move(subject);
        // All three parts are stored, null ones included, so a part is known by its position.
        for (auto& p : parts) node->items.push_back(std::move(p));
        return finish(std::move(node));
    }

    void arguments(Expr& node) {
        t_.expectOperator("(");
        while (!t_.isOperator(")")) {
            const Token* t = t_.peek();
            // A name is a keyword only when a single "=" follows. "==" is a token of its own, so
            // f(a == 1) passes a comparison as a positional argument.
            if (t && t->type == Token::Type::Name && t_.isOperator("=", 1)) {
                std::string key = t_.take().text;
                t_.take();
                node.keywords.emplace_back(std::move(key), expression());
            } else {
                if (!node.keywords.empty()) fail(t_.line(), "positional argument after a keyword argument");
                node.items.push_back(expression());
            }
            if (!t_.skipOperator(",")) break;
        }
        t_.expectOperator(")");
    }

    ExprPtr call(ExprPtr callee) {
        auto node = makeExpr(Expr::Kind::Call, t_.line());
        node->a = std::move(callee);
        arguments(*node);
        return finish(std::move(node));
    }

    ExprPtr filters(ExprPtr node) {
        while (true) {
            if (t_.isOperator("|")) {
                const int line = t_.take().line;
                auto filter = makeExpr(Expr::Kind::Filter, line);
                filter->name = t_.expectName();
                // Checked while parsing, so an unknown filter fails even in a branch that would
                // not be rendered.
                if (!isFilterName(filter->name)) fail(line, "no filter named '" + filter->name + "'");
                // The value so far becomes the input of the new filter; x|f|g is therefore g
                // applied to the result of f.
                filter->a = std::move(node);
                if (t_.isOperator("(")) arguments(*filter);
                node = finish(std::move(filter));
            } else if (t_.isName("is")) {
                const int line = t_.take().line;
                auto test = makeExpr(Expr::Kind::Test, line);
                test->negated = t_.skipName("not");
                test->name = t_.expectName();
                if (!isTestName(test->name)) fail(line, "no test named '" + test->name + "'");
                test->a = std::move(node);
                if (t_.isOperator("(")) {
                    // A test may take one argument without brackets, but only if it starts with a
                    // number or string. A name there, such as "and" or "else", is left for the
                    // outer levels.
                    arguments(*test);
                } else if (const Token* next = t_.peek();
                           next && (next->type == Token::Type::Integer || next->type == Token::Type::Float ||
                                    next->type == Token::Type::String)) {
                    test->items.push_back(postfix(primary()));
                }
                node = finish(std::move(test));
            } else if (t_.isOperator("(")) {
                // Brackets after a filter or test that already has its arguments call the result:
                // in x|f(1)(2) the second pair is a call on the filtered value.
                node = call(std::move(node));
            } else {
                return node;
            }
        }
    }

    Tokens& t_;
    int& depth_;
    int maxDepth_;
};

// Turns the segment list into nested bodies. at_ is the one position shared by all levels of the
// recursion, and depth_ is shared with the expression parsers it starts. It refers to the segments
// without owning them.
class StatementParser {
public:
    StatementParser(const std::vector<Segment>& segments, int maxDepth) : segments_(segments), maxDepth_(maxDepth) {}

    Body document() {
        std::string ender;
        Body body = block({}, ender, 1);
        return body;
    }

private:
    static std::string tagName(const Segment& segment) {
        const Token& first = segment.tokens.front();
        // A tag that starts with something other than a name yields an empty string, which matches
        // no tag and ends in the "unknown tag" error.
        return first.type == Token::Type::Name ? first.text : std::string();
    }

    // Reads statements up to a tag named in `enders`, which it consumes and names in `ender`.
    Body block(std::initializer_list<std::string_view> enders, std::string& ender, int openedAt) {
        DepthGuard guard(depth_, maxDepth_, openedAt);
        Body body;
        while (at_ < segments_.size()) {
            const Segment& segment = segments_[at_];
            if (segment.kind == Segment::Kind::Text) {
                auto node = std::make_unique<Node>();
                node->kind = Node::Kind::Text;
                node->line = segment.line;
                node->text = segment.text;
                body.push_back(std::move(node));
                ++at_;
                continue;
            }
            if (segment.kind == Segment::Kind::Output) {
                Tokens tokens(segment.tokens, segment.line);
                // Starts at the depth of the enclosing blocks, so block and expression nesting
                // draw on the same limit.
                ExpressionParser expressions(tokens, depth_, maxDepth_);
                auto node = std::make_unique<Node>();
                node->kind = Node::Kind::Output;
                node->line = segment.line;
                node->expr = expressions.expression();
                tokens.expectEnd();
                body.push_back(std::move(node));
                ++at_;
                continue;
            }
            const std::string name = tagName(segment);
            if (std::find(enders.begin(), enders.end(), name) != enders.end()) {
                // The position stays on the ending tag, so that closingTag() can read the rest of
                // it and move on. Each caller that passes enders has to call closingTag() next.
                ender = name;
                return body;
            }
            // Moves past the opening tag before its statement is parsed, because the nested
            // block() goes on from at_.
            ++at_;
            if (name == "if") {
                body.push_back(ifStatement(segment));
            } else if (name == "for") {
                body.push_back(forStatement(segment));
            } else if (name == "set") {
                body.push_back(setStatement(segment));
            } else if (name == "elif" || name == "else" || name == "endif" || name == "endfor") {
                fail(segment.line, "unexpected '" + name + "'");
            } else {
                fail(segment.line, "unknown tag '" + (name.empty() ? segment.tokens.front().text : name) + "'");
            }
        }
        if (enders.size() != 0) {
            // The last ender is the one named in the message, so callers list the tag that closes
            // the statement, "endif" or "endfor", at the end. The error points to the line that
            // opened the block.
            fail(openedAt, "unexpected end of template, expected '" + std::string(*(enders.end() - 1)) + "'");
        }
        return body;
    }

    // The tag that ended a block: its tokens after the name.
    Tokens closingTag(int& line) {
        const Segment& segment = segments_[at_++];
        line = segment.line;
        Tokens tokens(segment.tokens, segment.line);
        tokens.take();
        return tokens;
    }

    std::unique_ptr<Node> ifStatement(const Segment& opening) {
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::If;
        node->line = opening.line;
        Tokens tokens(opening.tokens, opening.line);
        tokens.take();
        ExprPtr condition = ExpressionParser(tokens, depth_, maxDepth_).expression();
        tokens.expectEnd();
        // Each turn reads one body and the tag that ended it. For if a, elif b, else, endif the
        // branches are (a, first body) and (b, second body), in source order, and the else body
        // goes to otherwise.
        while (true) {
            std::string ender;
            Body body = block({"elif", "else", "endif"}, ender, opening.line);
            node->branches.emplace_back(std::move(condition), std::move(body));
            int line = 0;
            Tokens rest = closingTag(line);
            if (ender == "elif") {
                condition = ExpressionParser(rest, depth_, maxDepth_).expression();
                rest.expectEnd();
                continue;
            }
            rest.expectEnd();
            if (ender == "else") {
                // Only "endif" may end this block, so a second "else" or a late "elif" is refused
                // as unexpected. If the end is absent, the error names the line of the "else".
                node->otherwise = block({"endif"}, ender, line);
                closingTag(line).expectEnd();
            }
            return node;
        }
    }

    std::unique_ptr<Node> forStatement(const Segment& opening) {
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::For;
        node->line = opening.line;
        Tokens tokens(opening.tokens, opening.line);
        tokens.take();
        const bool parenthesised = tokens.skipOperator("(");
        do {
            // Targets are read as plain names, since an expression would take the "in" for the
            // membership operator. "for k, v in" and "for (k, v) in" give the same two targets.
            node->targets.push_back(tokens.expectName());
        } while (tokens.skipOperator(","));
        if (parenthesised) tokens.expectOperator(")");
        if (!tokens.skipName("in")) fail(tokens.line(), "expected 'in'" + tokens.found());
        ExpressionParser expressions(tokens, depth_, maxDepth_);
        // Stops below the inline if: expression() would take the "if" in "for x in xs if x.ok" as
        // a conditional instead of leaving it for the loop filter.
        node->expr = expressions.orExpr();
        if (tokens.skipName("if")) node->filter = expressions.expression();
        if (tokens.isName("recursive")) fail(tokens.line(), "recursive loops are not supported");
        tokens.expectEnd();
        std::string ender;
        node->body = block({"else", "endfor"}, ender, opening.line);
        int line = 0;
        closingTag(line).expectEnd();
        // A loop can have an else body too, and only "endfor" may close it.
        if (ender == "else") {
            node->otherwise = block({"endfor"}, ender, line);
            closingTag(line).expectEnd();
        }
        return node;
    }

    std::unique_ptr<Node> setStatement(const Segment& opening) {
        auto node = std::make_unique<Node>();
        node->kind = Node::Kind::Set;
        node->line = opening.line;
        Tokens tokens(opening.tokens, opening.line);
        tokens.take();
        node->targets.push_back(tokens.expectName());
        if (tokens.skipOperator(".")) {
            // At most one dot is accepted: "set ns.x = 1" stores the targets ns and x and sets
            // attributeTarget, while "set a.b.c = 1" fails where "=" is expected.
            node->targets.push_back(tokens.expectName());
            node->attributeTarget = true;
        }
        if (!tokens.isOperator("=")) fail(tokens.line(), "expected '='" + tokens.found());
        tokens.take();
        // Reads a single expression, so a tuple needs its brackets: "set x = 1, 2" fails at the
        // comma in the check for the end of the tag.
        node->expr = ExpressionParser(tokens, depth_, maxDepth_).expression();
        tokens.expectEnd();
        return node;
    }

    const std::vector<Segment>& segments_;
    std::size_t at_ = 0;
    // Returns to its earlier value when a guard goes out of scope, so neighbouring blocks do not
    // add up; only open ones count.
    int depth_ = 0;
    int maxDepth_;
};

}  // namespace

// Expects segments as lexTemplate() makes them, with at least one token in each output and
// statement. maxDepth bounds the nesting directly, and four times that value bounds the height of
// a single expression tree.
Body parseTemplate(const std::vector<Segment>& segments, int maxDepth) {
    return StatementParser(segments, maxDepth).document();
}

}  // namespace sorvane::workspace::engine::jinja
