/*
 * Walks a parsed template tree and builds the output text, keeping expression values in
 * Python-like form. block() runs statements in order. Statements call eval(), which recurses
 * through expressions and hands operators, comparisons and slices to the free functions above the
 * class. Scopes form a stack that loops push and pop, while the output, the iteration count and
 * the current line are shared by the whole render. Evaluation errors start as a TemplateFault
 * without a position, and block() turns them into an EngineError naming the line.
 */
#include "workspace/models/engine/JinjaRenderer.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JinjaBuiltins.h"
#include "workspace/models/engine/JinjaText.h"

#include <cmath>
#include <limits>
#include <map>

namespace sorvane::workspace::engine::jinja {
namespace {

using Kind = Value::Kind;

// Carries only the message. The block() that is running adds the line number, so code down here
// needs no position.
[[noreturn]] void fault(const std::string& message) {
    throw TemplateFault(message);
}

// An undefined value holds its explanation in text, and that becomes the fault message. The same
// reference is handed back, so a result built on a temporary must be used or copied within the
// same full expression, as eval() does.
const Value& defined(const Value& value) {
    if (value.isUndefined()) fault(value.text);
    return value;
}


// Python's integer and float arithmetic, with integers that must stay in 64 bits.
Value arithmetic(const std::string& op, const Value& a, const Value& b) {
    // Integer paths need both operands integral; x and y are read only then. One float operand
    // moves the whole operation to p and q.
    const bool integral = a.isIntegral() && b.isIntegral();
    const std::int64_t x = a.asInt(), y = b.asInt();
    const double p = a.asDouble(), q = b.asDouble();
    std::int64_t r = 0;
    if (op == "+") {
        if (!integral) return Value::of(p + q);
        // Signed overflow is undefined behaviour in C++, so the builtin detects it and the
        // template gets a fault instead of a wrapped number.
        if (__builtin_add_overflow(x, y, &r)) fault("integer result out of range");
        return Value::of(r);
    }
    if (op == "-") {
        if (!integral) return Value::of(p - q);
        if (__builtin_sub_overflow(x, y, &r)) fault("integer result out of range");
        return Value::of(r);
    }
    if (op == "*") {
        if (!integral) return Value::of(p * q);
        if (__builtin_mul_overflow(x, y, &r)) fault("integer result out of range");
        return Value::of(r);
    }
    // True division gives a float even for two integers: 6 / 3 is 2.0.
    if (op == "/") {
        if (q == 0.0) fault("division by zero");
        return Value::of(p / q);
    }
    if (op == "//" || op == "%") {
        if (integral) {
            if (y == 0) fault("integer division or modulo by zero");
            // The one quotient that does not fit in 64 bits. It has to be caught before the
            // division below, for % as well as //, because C++ leaves both undefined here.
            if (x == std::numeric_limits<std::int64_t>::min() && y == -1) fault("integer result out of range");
            std::int64_t quotient = x / y, remainder = x % y;
            // C++ truncates toward zero while Python floors. For -7 and 2, C++ gives quotient -3
            // and remainder -1; the signs of remainder and divisor differ, so they become -4 and
            // 1. For 7 and -2 the results are -4 and -1.
            if (remainder != 0 && ((remainder < 0) != (y < 0))) {
                --quotient;
                remainder += y;
            }
            return Value::of(op == "//" ? quotient : remainder);
        }
        if (q == 0.0) fault("float division by zero");
        // The remainder is derived from the floored quotient so that both operators agree: -7.5 //
        // 2 is -4.0 and -7.5 % 2 is -7.5 + 8 = 0.5.
        const double quotient = std::floor(p / q);
        return Value::of(op == "//" ? quotient : p - quotient * q);
    }
    if (op == "**") {
        // A negative exponent skips this branch and goes to std::pow, so 2 ** -1 is 0.5.
        if (integral && y >= 0) {
            // Only 0, 1 and -1 survive more than 63 steps; answer those at once.
            if (x == 0 || x == 1) return Value::of(y == 0 ? std::int64_t(1) : x);
            if (x == -1) return Value::of(std::int64_t(y % 2 == 0 ? 1 : -1));
            std::int64_t result = 1;
            // The base is at least 2 in magnitude here, so a huge exponent cannot make this loop
            // long: the product overflows and faults within 64 steps. For example, 2 ** 63 faults
            // on the last of its 63 multiplications.
            for (std::int64_t i = 0; i < y; ++i) {
                if (__builtin_mul_overflow(result, x, &result)) fault("integer result out of range");
            }
            return Value::of(result);
        }
        return Value::of(std::pow(p, q));
    }
    fault("unsupported operator " + op);
}

// Repeats a string or a list; binary() passes no other kind. The size is tested before anything is
// built, and multiplied as doubles because the 64-bit product could itself overflow.
Value repeat(const Value& sequence, std::int64_t times, const TemplateLimits& limits) {
    if (times <= 0) return sequence.kind == Kind::String ? Value::of("") : Value::of(List{});
    if (sequence.kind == Kind::String) {
        if (double(sequence.text.size()) * double(times) > double(limits.maxOutputBytes)) {
            fault("the template builds a string over the output limit");
        }
        std::string out;
        for (std::int64_t i = 0; i < times; ++i) out += sequence.text;
        return Value::of(std::move(out));
    }
    // Lists are capped by the loop iteration limit, strings by the output byte limit.
    if (double(sequence.list->size()) * double(times) > double(limits.maxLoopIterations)) {
        fault("the template builds a list over the item limit");
    }
    List out;
    for (std::int64_t i = 0; i < times; ++i) out.insert(out.end(), sequence.list->begin(), sequence.list->end());
    return Value::of(std::move(out));
}

// Picks the operation by operand kinds, with numbers first and then strings and lists. A pair that
// matches no case ends in a fault worded like Python's TypeError.
Value binary(const std::string& op, const Value& left, const Value& right, const TemplateLimits& limits) {
    // Has to come before the defined() checks: concatenation leaves an undefined operand to str()
    // instead of faulting on it here.
    if (op == "~") return Value::of(left.str(limits.maxOutputBytes) + right.str(limits.maxOutputBytes));
    defined(left);
    defined(right);
    if (left.isNumber() && right.isNumber()) return arithmetic(op, left, right);
    if (op == "+" && left.kind == Kind::String && right.kind == Kind::String) return Value::of(left.text + right.text);
    if (op == "+" && left.kind == Kind::List && right.kind == Kind::List) {
        List out = *left.list;
        out.insert(out.end(), right.list->begin(), right.list->end());
        return Value::of(std::move(out));
    }
    if (op == "*" && (left.kind == Kind::String || left.kind == Kind::List) && right.isIntegral()) {
        return repeat(left, right.asInt(), limits);
    }
    // Multiplication works either way round, so 3 * "ab" gives "ababab" just like "ab" * 3.
    if (op == "*" && (right.kind == Kind::String || right.kind == Kind::List) && left.isIntegral()) {
        return repeat(right, left.asInt(), limits);
    }
    if (op == "+" && left.kind == Kind::String) {
        fault("can only concatenate str (not \"" + right.typeName() + "\") to str");
    }
    fault("unsupported operand type(s) for " + op + ": '" + left.typeName() + "' and '" + right.typeName() + "'");
}

// Membership depends on the container: substring for a string, key for a dict, equal element for a
// list or range. An undefined container holds nothing, while a number, for instance, is a fault.
bool contains(const Value& container, const Value& item) {
    switch (container.kind) {
    case Kind::Undefined:
        return false;
    case Kind::String:
        if (item.kind != Kind::String) fault("'in <string>' requires string as left operand, not " + item.typeName());
        return container.text.find(item.text) != std::string::npos;
    case Kind::Dict:
        // Dict keys are strings, so an item of another kind is simply absent and not an error.
        return item.kind == Kind::String && container.member(item.text).has_value();
    case Kind::List:
        for (const Value& element : *container.list) {
            if (equal(element, item)) return true;
        }
        return false;
    case Kind::Range:
        if (!item.isIntegral()) return false;
        for (const Value& element : iterate(container)) {
            if (equal(element, item)) return true;
        }
        return false;
    default:
        fault("argument of type '" + container.typeName() + "' is not iterable");
    }
}

bool ordered(const std::string& op, const Value& a, const Value& b) {
    defined(a);
    defined(b);
    int order = 0;
    if (a.isNumber() && b.isNumber()) {
        // Two integers are compared as integers, because doubles stop telling neighbours apart
        // above 2 to the 53rd.
        if (a.isIntegral() && b.isIntegral()) order = a.asInt() < b.asInt() ? -1 : a.asInt() > b.asInt() ? 1 : 0;
        else order = a.asDouble() < b.asDouble() ? -1 : a.asDouble() > b.asDouble() ? 1 : 0;
        // Neither test above holds for NaN, which leaves order at 0 and would make <= and >= true.
        // Every ordering against NaN has to be false.
        if (std::isnan(a.asDouble()) || std::isnan(b.asDouble())) return false;
    } else if (a.kind == Kind::String && b.kind == Kind::String) {
        // UTF-8 byte order is code point order, as Python compares.
        order = a.text.compare(b.text);
    } else {
        fault("'" + op + "' not supported between instances of '" + a.typeName() + "' and '" + b.typeName() + "'");
    }
    if (op == "<") return order < 0;
    if (op == "<=") return order <= 0;
    if (op == ">") return order > 0;
    return order >= 0;
}

// Python's slice of a length: the indices a[start:stop:step] visits.
std::vector<std::int64_t> sliceIndices(std::int64_t length, const Value* start, const Value* stop, const Value* step) {
    // An omitted bound arrives as a null pointer and an explicit none as a None value; both take
    // the fallback.
    const auto integer = [](const Value* v, std::int64_t fallback) {
        if (!v || v->kind == Kind::None) return fallback;
        if (!v->isIntegral()) fault("slice indices must be integers or None");
        return v->asInt();
    };
    const std::int64_t by = integer(step, 1);
    if (by == 0) fault("slice step cannot be zero");
    // Negative indices count from the end, then get clamped to the range the direction allows.
    // Going backwards the lower limit is -1, one before the first element, so that index 0 can
    // still be visited.
    const auto clamp = [&](std::int64_t i) {
        if (i < 0) i += length;
        if (by > 0) return std::clamp<std::int64_t>(i, 0, length);
        return std::clamp<std::int64_t>(i, -1, length - 1);
    };
    // With length 5, [-2:] starts at 3 and visits 3, 4. [::-1] starts at 4, stops before -1 and
    // visits 4, 3, 2, 1, 0. An omitted stop must not pass through clamp, which would read -1 as
    // the last element.
    const std::int64_t from = start && start->kind != Kind::None ? clamp(integer(start, 0)) : (by > 0 ? 0 : length - 1);
    const std::int64_t to = stop && stop->kind != Kind::None ? clamp(integer(stop, 0)) : (by > 0 ? length : -1);
    std::vector<std::int64_t> out;
    for (std::int64_t i = from; by > 0 ? i < to : i > to;) {
        out.push_back(i);
        // A step near the integer limit would wrap the next index round to one inside the text.
        if (__builtin_add_overflow(i, by, &i)) break;
    }
    return out;
}

// State of a single render. The variables and limits are held by reference and must outlive it,
// and run() moves the output away, so each instance serves one run.
class Renderer {
public:
    Renderer(const Value& variables, const TemplateLimits& limits) : variables_(variables), limits_(limits) {
        // The outermost scope. assign() writes to the back of the stack, so the stack may never be
        // empty.
        scopes_.emplace_back();
    }

    std::string run(const Body& body) {
        block(body);
        return std::move(out_);
    }

private:
    void block(const Body& body) {
        for (const auto& node : body) {
            // Set before the statement runs, so that faults and the output limit error can name
            // it. Nested blocks overwrite it with their own lines.
            line_ = node->line;
            try {
                statement(*node);
            } catch (const TemplateFault& error) {
                throw EngineError(EngineErrorCode::TemplateError,
                                  "chat template line " + std::to_string(line_) + ": " + error.what());
            }
        }
    }

    void emit(const std::string& text) {
        // Output of exactly the limit is allowed. This throws EngineError directly, with the line
        // already in the message, instead of going through fault().
        if (out_.size() + text.size() > limits_.maxOutputBytes) {
            throw EngineError(EngineErrorCode::TemplateError,
                              "chat template line " + std::to_string(line_) + ": the output is over its limit of " +
                                  std::to_string(limits_.maxOutputBytes) + " bytes");
        }
        out_ += text;
    }

    void statement(const Node& node) {
        switch (node.kind) {
        case Node::Kind::Text:
            emit(node.text);
            return;
        case Node::Kind::Output:
            emit(eval(*node.expr).str(limits_.maxOutputBytes));
            return;
        case Node::Kind::If:
            // The first truthy branch wins and later conditions are not evaluated. No scope is
            // pushed, so a set inside an if stays visible after it.
            for (const auto& [condition, body] : node.branches) {
                if (eval(*condition).truthy()) {
                    block(body);
                    return;
                }
            }
            block(node.otherwise);
            return;
        case Node::Kind::For:
            loop(node);
            return;
        case Node::Kind::Set:
            assign(node);
            return;
        }
    }

    // One count serves all loops of the render and is not reset. An unfiltered loop of 100 around
    // another of 100 uses 100 + 10000 = 10100.
    void countIteration() {
        if (++iterations_ > limits_.maxLoopIterations) {
            fault("the template loops more than " + std::to_string(limits_.maxLoopIterations) + " times");
        }
    }

    void bind(std::map<std::string, Value>& scope, const std::vector<std::string>& targets, const Value& item) {
        // A single target takes the item whole, even when it is a list. Several targets need a
        // list of exactly that length: k, v accepts ["a", 1] but faults on three elements.
        if (targets.size() == 1) {
            scope[targets[0]] = item;
            return;
        }
        if (item.kind != Kind::List || item.list->size() != targets.size()) {
            fault("cannot unpack " + item.typeName() + " into " + std::to_string(targets.size()) + " names");
        }
        for (std::size_t i = 0; i < targets.size(); ++i) scope[targets[i]] = (*item.list)[i];
    }

    void loop(const Node& node) {
        const Value sequence = eval(*node.expr);
        // Counted before the items are made: a long string would otherwise become
        // millions of values before the first pass found the limit.
        if (sequence.kind == Kind::String && iterations_ + itemCount(sequence) > limits_.maxLoopIterations) {
            fault("the template loops more than " + std::to_string(limits_.maxLoopIterations) + " times");
        }
        List items = iterate(sequence);
        // The filter runs over all items before the body starts, so that length, last and nextitem
        // describe the kept items only. Each item gets a temporary scope with just the targets;
        // the name loop still means an enclosing loop here. Both passes count: 10 items with 4
        // kept use 14 iterations.
        if (node.filter) {
            List kept;
            for (const Value& item : items) {
                countIteration();
                scopes_.emplace_back();
                bind(scopes_.back(), node.targets, item);
                const bool keep = eval(*node.filter).truthy();
                scopes_.pop_back();
                if (keep) kept.push_back(item);
            }
            items = std::move(kept);
        }
        const auto count = std::int64_t(items.size());
        for (std::int64_t i = 0; i < count; ++i) {
            countIteration();
            Dict loopInfo{
                {"index", Value::of(i + 1)},
                {"index0", Value::of(i)},
                {"revindex", Value::of(count - i)},
                {"revindex0", Value::of(count - i - 1)},
                {"first", Value::of(i == 0)},
                {"last", Value::of(i == count - 1)},
                {"length", Value::of(count)},
                {"previtem", i > 0 ? items[i - 1] : Value::undefined("there is no previous item")},
                {"nextitem", i + 1 < count ? items[i + 1] : Value::undefined("there is no next item")},
            };
            // A fresh scope for each pass, so a set in the body is gone at the next one. Keeping a
            // value across passes takes a namespace. The targets are bound after loop, so a target
            // of that name replaces it.
            scopes_.emplace_back();
            scopes_.back()["loop"] = Value::of(std::move(loopInfo));
            bind(scopes_.back(), node.targets, items[i]);
            block(node.body);
            scopes_.pop_back();
        }
        // Also taken when the filter rejected every item. It runs in the surrounding scope,
        // without loop or the targets.
        if (count == 0) block(node.otherwise);
    }

    // Searches lists and dicts at any depth, since a namespace wrapped in either would be shared
    // just the same.
    static bool holdsNamespace(const Value& value) {
        if (value.kind == Kind::Namespace) return true;
        if (value.kind == Kind::List) {
            for (const Value& item : *value.list) {
                if (holdsNamespace(item)) return true;
            }
        }
        if (value.kind == Kind::Dict) {
            for (const auto& [key, item] : *value.dict) {
                if (holdsNamespace(item)) return true;
            }
        }
        return false;
    }

    void assign(const Node& node) {
        Value value = eval(*node.expr);
        if (!node.attributeTarget) {
            scopes_.back()[node.targets[0]] = std::move(value);
            return;
        }
        // The lookup returns a copy of the value, but its space pointer leads to the shared
        // attributes. The write below therefore reaches a namespace created outside the current
        // loop.
        const Value target = lookup(node.targets[0]);
        if (target.kind != Kind::Namespace) fault("cannot assign attribute on non-namespace object");
        // A namespace inside a namespace could close a loop of shared owners.
        if (holdsNamespace(value)) fault("a namespace attribute cannot hold a namespace");
        (*target.space)[node.targets[1]] = std::move(value);
    }

    // Searches from the innermost scope outwards, then the caller's variables, then the built-in
    // functions, so a template or caller may redefine range. An unknown name is not a fault yet;
    // it becomes one where defined() is applied.
    Value lookup(const std::string& name) const {
        for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
            if (const auto found = scope->find(name); found != scope->end()) return found->second;
        }
        if (auto found = variables_.member(name)) return *found;
        if (name == "range" || name == "namespace" || name == "raise_exception") return Value::function(name);
        return Value::undefined("'" + name + "' is undefined");
    }

    // Evaluates positional arguments first, left to right, then the keyword ones.
    void arguments(const Expr& expr, List& args, Dict& keywords) {
        for (const auto& item : expr.items) args.push_back(eval(*item));
        for (const auto& [key, item] : expr.keywords) keywords.emplace_back(key, eval(*item));
    }

    // Evaluates one expression recursively. Undefined values may travel through it: attribute,
    // item, slice and unary access reject them with defined(), while tests, filters, truth checks
    // and equality receive them as they are.
    Value eval(const Expr& expr) {
        switch (expr.kind) {
        case Expr::Kind::Literal:
            return expr.literal;
        case Expr::Kind::Name:
            return lookup(expr.name);
        case Expr::Kind::List:
        case Expr::Kind::Tuple: {
            List items;
            for (const auto& item : expr.items) items.push_back(eval(*item));
            Value out = Value::of(std::move(items));
            checkSize(out, limits_);
            return out;
        }
        case Expr::Kind::Dict: {
            Dict items;
            // Items alternate between key and value. A repeated key keeps its first position and
            // takes the last value: {"a": 1, "b": 2, "a": 3} gives a = 3, then b = 2.
            for (std::size_t i = 0; i + 1 < expr.items.size(); i += 2) {
                const Value key = eval(*expr.items[i]);
                if (key.kind != Kind::String) fault("dict keys must be strings");
                Value value = eval(*expr.items[i + 1]);
                auto existing = std::find_if(items.begin(), items.end(), [&](const auto& e) { return e.first == key.text; });
                if (existing != items.end()) existing->second = std::move(value);
                else items.emplace_back(key.text, std::move(value));
            }
            Value out = Value::of(std::move(items));
            checkSize(out, limits_);
            return out;
        }
        case Expr::Kind::Attribute:
            return attribute(defined(eval(*expr.a)), expr.name);
        case Expr::Kind::Item:
            return item(defined(eval(*expr.a)), eval(*expr.b));
        case Expr::Kind::Slice:
            return slice(defined(eval(*expr.a)), expr);
        case Expr::Kind::Call: {
            const Value callee = eval(*expr.a);
            List args;
            Dict keywords;
            arguments(expr, args, keywords);
            Value out = call(callee, args, keywords, limits_);
            checkSize(out, limits_);
            return out;
        }
        case Expr::Kind::Filter: {
            const Value subject = eval(*expr.a);
            List args;
            Dict keywords;
            arguments(expr, args, keywords);
            return applyFilter(expr.name, subject, args, keywords, limits_);
        }
        case Expr::Kind::Test: {
            const Value subject = eval(*expr.a);
            List args;
            Dict keywords;
            arguments(expr, args, keywords);
            // Comparing with negated flips the result for "is not" and leaves it alone for "is".
            return Value::of(applyTest(expr.name, subject, args) != expr.negated);
        }
        case Expr::Kind::Unary: {
            const Value operand = defined(eval(*expr.a));
            if (!operand.isNumber()) fault("bad operand type for unary " + expr.name + ": '" + operand.typeName() + "'");
            // A bool counts as a number here, so +true gives the integer 1 and -true gives -1.
            if (expr.name == "+") return operand.kind == Kind::Bool ? Value::of(operand.asInt()) : operand;
            if (operand.kind == Kind::Float) return Value::of(-operand.number);
            // The lowest 64-bit integer has no positive counterpart, so negating it would
            // overflow.
            if (operand.asInt() == std::numeric_limits<std::int64_t>::min()) fault("integer result out of range");
            return Value::of(-operand.asInt());
        }
        case Expr::Kind::Not:
            return Value::of(!eval(*expr.a).truthy());
        case Expr::Kind::Binary: {
            const Value left = eval(*expr.a);
            const Value right = eval(*expr.b);
            Value out = binary(expr.name, left, right, limits_);
            checkSize(out, limits_);
            return out;
        }
        // Like Python, And and Or yield one of the operands, not a bool, and skip the right one
        // when the left decides: 0 or 5 is 5.
        case Expr::Kind::And: {
            Value left = eval(*expr.a);
            return left.truthy() ? eval(*expr.b) : left;
        }
        case Expr::Kind::Or: {
            Value left = eval(*expr.a);
            return left.truthy() ? left : eval(*expr.b);
        }
        // A chain such as 1 < x < 9 has three items and two ops. Each right operand becomes the
        // next left one, so x is evaluated once, and the first failing pair ends the chain before
        // later items are evaluated.
        case Expr::Kind::Compare: {
            Value left = eval(*expr.items[0]);
            for (std::size_t i = 0; i < expr.ops.size(); ++i) {
                Value right = eval(*expr.items[i + 1]);
                const std::string& op = expr.ops[i];
                bool holds = false;
                if (op == "==") holds = equal(left, right);
                else if (op == "!=") holds = !equal(left, right);
                else if (op == "in") holds = contains(right, left);
                else if (op == "not in") holds = !contains(right, left);
                else holds = ordered(op, left, right);
                if (!holds) return Value::of(false);
                left = std::move(right);
            }
            return Value::of(true);
        }
        case Expr::Kind::Conditional:
            // b is the condition, a the value when it is truthy and c the optional else. Only the
            // chosen side is evaluated.
            if (eval(*expr.b).truthy()) return eval(*expr.a);
            return expr.c ? eval(*expr.c) : Value::undefined("the conditional expression had no else branch");
        }
        return Value{};
    }

    // A key named in a fault text; one too long to print is named by its type.
    std::string keyText(const Value& key) const {
        // A fault while wording the message must not end the render, because the caller is only
        // building an undefined value.
        try {
            return key.repr(limits_.maxOutputBytes);
        } catch (const TemplateFault&) {
            return "of type " + key.typeName();
        }
    }

    // Subscript access. A missing key or an index out of range gives an undefined value with an
    // explanation, so the template can still test for it.
    Value item(const Value& subject, const Value& key) const {
        if (subject.kind == Kind::Dict || subject.kind == Kind::Namespace) {
            if (key.kind == Kind::String) {
                // Stored keys come before attributes, so an entry is found even when an attribute
                // shares its name.
                if (auto found = subject.member(key.text)) return *found;
                return attribute(subject, key.text);
            }
            return Value::undefined("'" + subject.typeName() + " object' has no element " + keyText(key));
        }
        if ((subject.kind == Kind::List || subject.kind == Kind::String || subject.kind == Kind::Range) &&
            key.isIntegral()) {
            std::int64_t index = key.asInt();
            if (subject.kind == Kind::List) {
                const auto size = std::int64_t(subject.list->size());
                if (index < 0) index += size;
                if (index < 0 || index >= size) return Value::undefined("list object has no element " + key.repr());
                return (*subject.list)[std::size_t(index)];
            }
            if (subject.kind == Kind::Range) {
                const std::int64_t size = subject.rangeLength();
                if (index < 0) index += size;
                if (index < 0 || index >= size) return Value::undefined("range object has no element " + key.repr());
                return Value::of(subject.rangeItem(index));
            }
            // Indexing counts code points, not bytes: "héllo"[1] is "é", although that takes two
            // bytes in UTF-8. Negative indices count from the end, so [-1] is "o".
            const std::u32string points = codePoints(subject.text);
            const auto size = std::int64_t(points.size());
            if (index < 0) index += size;
            if (index < 0 || index >= size) return Value::undefined("str object has no element " + key.repr());
            return Value::of(utf8(std::u32string(1, points[std::size_t(index)])));
        }
        if (key.kind == Kind::String) return attribute(subject, key.text);
        return Value::undefined("'" + subject.typeName() + " object' has no element " + keyText(key));
    }

    // Expects three entries in expr.items, for start, stop and step, with null for an omitted one.
    // The bounds point into parts, which stays in place until the indices are computed. Slicing a
    // range gives a list.
    Value slice(const Value& subject, const Expr& expr) {
        Value parts[3];
        const Value* bounds[3] = {nullptr, nullptr, nullptr};
        for (int i = 0; i < 3; ++i) {
            if (expr.items[i]) {
                parts[i] = eval(*expr.items[i]);
                bounds[i] = &parts[i];
            }
        }
        if (subject.kind == Kind::String) {
            const std::u32string points = codePoints(subject.text);
            std::u32string out;
            for (auto i : sliceIndices(std::int64_t(points.size()), bounds[0], bounds[1], bounds[2])) out += points[i];
            return Value::of(utf8(out));
        }
        if (subject.kind == Kind::List || subject.kind == Kind::Range) {
            const List items = iterate(subject);
            List out;
            for (auto i : sliceIndices(std::int64_t(items.size()), bounds[0], bounds[1], bounds[2])) {
                out.push_back(items[std::size_t(i)]);
            }
            return Value::of(std::move(out));
        }
        fault("'" + subject.typeName() + "' object is not subscriptable");
    }

    const Value& variables_;
    const TemplateLimits& limits_;
    // Innermost scope last. Each loop pass pushes one and pops it again; an exception skips the
    // pop, which is harmless only because it also ends the render.
    std::vector<std::map<std::string, Value>> scopes_;
    std::string out_;
    std::int64_t iterations_ = 0;
    int line_ = 1;
};

}  // namespace

// The Renderer lives only within this expression, so the references it keeps to the arguments stay
// valid throughout.
std::string renderTemplate(const Body& body, const Value& variables, const TemplateLimits& limits) {
    return Renderer(variables, limits).run(body);
}

}  // namespace sorvane::workspace::engine::jinja
