/*
 * Implements what a template expression can call: string and dict methods, range, namespace,
 * raise_exception, filters and tests. A method call takes two steps: attribute binds the name to
 * its subject, and call later dispatches on the bound value to stringMethod or dictMethod. Filters
 * and tests are chosen by name in applyFilter and applyTest, and those names must agree with the
 * lists behind isFilterName and isTestName. Errors leave as TemplateFault, except raise_exception,
 * which throws EngineError directly. Work that could grow with the template's input is measured
 * against TemplateLimits.
 */
#include "workspace/models/engine/JinjaBuiltins.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JinjaText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace sorvane::workspace::engine::jinja {
namespace {

using Kind = Value::Kind;

[[noreturn]] void fault(const std::string& message) {
    throw TemplateFault(message);
}

// Each name here needs a branch in applyFilter; one without it would pass isFilterName and then
// fault there as unknown.
constexpr std::array<std::string_view, 13> kFilters{"length", "count", "tojson", "string", "trim",  "join", "default",
                                                    "d",      "first", "last",   "upper",  "lower", "list"};
constexpr std::array<std::string_view, 17> kTests{"defined", "undefined", "none",     "true",     "false",  "boolean",
                                                  "string",  "number",    "integer",  "float",    "mapping", "iterable",
                                                  "sequence", "odd",      "even",     "divisibleby", "callable"};

// Finds an argument by position first and by keyword second, so a positional value wins over a
// keyword of the same meaning. Null means it was not given. The pointer leads into args or
// keywords and lasts only as long as they do.
const Value* argument(const List& args, const Dict& keywords, std::size_t position, std::string_view name) {
    if (position < args.size()) return &args[position];
    for (const auto& [key, value] : keywords) {
        if (key == name) return &value;
    }
    return nullptr;
}

// Counts positional arguments only; keywords are looked up separately through argument().
void checkArity(const std::string& name, const List& args, std::size_t most) {
    if (args.size() > most) {
        fault(name + "() takes at most " + std::to_string(most) + " arguments (" + std::to_string(args.size()) +
              " given)");
    }
}

const std::string& needString(const Value& value, const std::string& what) {
    if (value.kind != Kind::String) fault(what + " must be str, not " + value.typeName());
    return value.text;
}

// Gives an empty set when no characters are named, which strip tells apart from an empty string
// argument by its own whitespace flag.
std::u32string stripSet(const Value* chars) {
    if (!chars || chars->kind == Kind::None) return {};
    return codePoints(needString(*chars, "strip arg"));
}

// Works on code points so that a multi-byte character is removed whole. The argument is a set of
// characters, not a prefix or suffix: stripping "ab" from "abcba" leaves "c".
std::string strip(const std::string& text, const Value* chars, bool left, bool right) {
    const std::u32string points = codePoints(text);
    const std::u32string set = stripSet(chars);
    const bool whitespace = !chars || chars->kind == Kind::None;
    const auto strippable = [&](char32_t p) {
        return whitespace ? isPythonSpace(p) : set.find(p) != std::u32string::npos;
    };
    std::size_t begin = 0, end = points.size();
    if (left) {
        while (begin < end && strippable(points[begin])) ++begin;
    }
    if (right) {
        while (end > begin && strippable(points[end - 1])) --end;
    }
    return utf8(std::u32string_view(points).substr(begin, end - begin));
}

Value split(const std::string& text, const Value* separator, const Value* maxSplit) {
    // Any negative value means no limit on the number of splits.
    std::int64_t most = -1;
    if (maxSplit) {
        if (!maxSplit->isIntegral()) fault("maxsplit must be an integer");
        most = maxSplit->asInt();
    }
    List parts;
    // Without a separator, a run of whitespace counts as one and the ends give no empty parts: "
    // a  b " becomes "a" and "b".
    if (!separator || separator->kind == Kind::None) {
        const std::u32string points = codePoints(text);
        std::size_t i = 0;
        while (true) {
            while (i < points.size() && isPythonSpace(points[i])) ++i;
            if (i >= points.size()) break;
            // Once the limit is reached the rest is kept as it stands, trailing whitespace
            // included: "a b c " with maxsplit 1 gives "a" and "b c ".
            if (most >= 0 && std::int64_t(parts.size()) == most) {
                parts.push_back(Value::of(utf8(std::u32string_view(points).substr(i))));
                break;
            }
            const std::size_t start = i;
            while (i < points.size() && !isPythonSpace(points[i])) ++i;
            parts.push_back(Value::of(utf8(std::u32string_view(points).substr(start, i - start))));
        }
        return Value::of(std::move(parts));
    }
    const std::string& sep = needString(*separator, "separator");
    // An empty separator would match at start every time without moving it, and the loop would not
    // end.
    if (sep.empty()) fault("empty separator");
    std::size_t start = 0;
    while (true) {
        const auto found = text.find(sep, start);
        // The text after the last split becomes the final part, so there is always at least one.
        // Neighbouring separators give empty parts: "a,,b" becomes "a", "" and "b", and with
        // maxsplit 1 it becomes "a" and ",b".
        if (found == std::string::npos || (most >= 0 && std::int64_t(parts.size()) == most)) {
            parts.push_back(Value::of(text.substr(start)));
            break;
        }
        parts.push_back(Value::of(text.substr(start, found - start)));
        start = found + sep.size();
    }
    return Value::of(std::move(parts));
}

// A list of candidates succeeds on the first match and an empty list fails. A candidate that is
// not a string faults only if it is reached before a match.
bool affix(const std::string& text, const Value& candidates, bool prefix) {
    const auto matches = [&](const Value& candidate) {
        const std::string& s = needString(candidate, prefix ? "startswith arg" : "endswith arg");
        return prefix ? text.starts_with(s) : text.ends_with(s);
    };
    if (candidates.kind == Kind::List) {
        return std::any_of(candidates.list->begin(), candidates.list->end(), matches);
    }
    return matches(candidates);
}

// Full Unicode case mapping in the root locale, as Python's str.upper() and
// str.lower() do ("ß" becomes "SS").
std::string caseChanged(const std::string& text, bool upper) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    if (upper) {
        // With a Turkish default locale, "i" would otherwise become a dotted capital.
        unicode.toUpper(icu::Locale::getRoot());
    } else {
        unicode.toLower(icu::Locale::getRoot());
    }
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

std::string replace(const std::string& text, const std::string& from, const std::string& to, std::int64_t count,
                    const TemplateLimits& limits) {
    std::string out;
    // An empty pattern would be found at start again and again without advancing.
    if (from.empty()) {
        fault("replace() with an empty pattern is not supported");
    }
    std::size_t start = 0;
    std::int64_t done = 0;
    // A negative count replaces every occurrence, and zero returns the text unchanged.
    while (count < 0 || done < count) {
        const auto found = text.find(from, start);
        if (found == std::string::npos) break;
        out.append(text, start, found - start);
        out += to;
        // Checked after each replacement, so a short pattern with a long substitute is stopped
        // while it grows rather than once the whole result is in memory.
        if (out.size() > limits.maxOutputBytes) fault("the template builds a string over the output limit");
        start = found + from.size();
        ++done;
    }
    out.append(text, start, std::string::npos);
    return out;
}

// The items of a value a filter walks, refused past the item limit before any is made.
List boundedItems(const Value& value, const TemplateLimits& limits) {
    // Only strings are counted here, because iterate makes a separate Value for every character. A
    // list or dict already holds its items, and a range from a template was held to kMaxRange when
    // it was made.
    if (value.kind == Kind::String && itemCount(value) > limits.maxLoopIterations) {
        fault("the template walks a string of more than " + std::to_string(limits.maxLoopIterations) + " characters");
    }
    return iterate(value);
}

std::string join(const Value& items, const std::string& separator, const TemplateLimits& limits) {
    std::string out;
    bool first = true;
    for (const Value& item : boundedItems(items, limits)) {
        if (!first) out += separator;
        // Items that are not strings are turned into text here, which the join filter relies on;
        // the string method rejects them before it gets this far.
        out += item.str(limits.maxOutputBytes);
        if (out.size() > limits.maxOutputBytes) fault("the template builds a string over the output limit");
        first = false;
    }
    return out;
}

// Expects self to be a string, which call checks before coming here. Each branch tests its
// positional count first, then reads optional arguments by position or keyword.
Value stringMethod(const Value& self, const std::string& name, const List& args, const Dict& keywords,
                   const TemplateLimits& limits) {
    const std::string& text = self.text;
    if (name == "startswith" || name == "endswith") {
        checkArity(name, args, 1);
        if (args.empty()) fault(name + "() takes at least 1 argument (0 given)");
        return Value::of(affix(text, args[0], name == "startswith"));
    }
    if (name == "strip" || name == "lstrip" || name == "rstrip") {
        checkArity(name, args, 1);
        // The left end is stripped unless the name is rstrip and the right end unless it is
        // lstrip, so strip does both.
        return Value::of(strip(text, argument(args, keywords, 0, "chars"), name != "rstrip", name != "lstrip"));
    }
    if (name == "split") {
        checkArity(name, args, 2);
        return split(text, argument(args, keywords, 0, "sep"), argument(args, keywords, 1, "maxsplit"));
    }
    if (name == "upper" || name == "lower") {
        checkArity(name, args, 0);
        return Value::of(caseChanged(text, name == "upper"));
    }
    if (name == "replace") {
        checkArity(name, args, 3);
        // The pattern and its substitute are read by position only; a missing count stays -1 and
        // replaces everything.
        if (args.size() < 2) fault("replace() takes at least 2 arguments");
        std::int64_t count = -1;
        if (args.size() == 3) {
            if (!args[2].isIntegral()) fault("replace() count must be an integer");
            count = args[2].asInt();
        }
        return Value::of(replace(text, needString(args[0], "replace arg"), needString(args[1], "replace arg"), count,
                                 limits));
    }
    if (name == "join") {
        checkArity(name, args, 1);
        if (args.empty()) fault("join() takes exactly one argument (0 given)");
        // As in Python, str.join refuses items that are not strings. The check has to precede the
        // shared join, which would convert them.
        for (const Value& item : boundedItems(args[0], limits)) {
            if (item.kind != Kind::String) fault("sequence item: expected str instance, " + item.typeName() + " found");
        }
        // The subject is the separator and the argument holds the items, the reverse of the join
        // filter.
        return Value::of(join(args[0], text, limits));
    }
    fault("'str' object has no attribute '" + name + "'");
}

Value dictMethod(const Value& self, const std::string& name, const List& args, const Dict& keywords) {
    if (name == "items" || name == "keys" || name == "values") {
        checkArity(name, args, 0);
        List out;
        for (const auto& [key, value] : *self.dict) {
            // Each entry becomes a two-element list of key and value, in the dict's own order.
            if (name == "items") out.push_back(Value::of(List{Value::of(key), value}));
            else if (name == "keys") out.push_back(Value::of(key));
            else out.push_back(value);
        }
        return Value::of(std::move(out));
    }
    if (name == "get") {
        checkArity(name, args, 2);
        const Value* key = argument(args, keywords, 0, "key");
        if (!key) fault("get() takes at least 1 argument (0 given)");
        // Dict keys are strings, so a key of another kind cannot be present and falls through to
        // the default instead of faulting.
        if (key->kind == Kind::String) {
            if (auto found = self.member(key->text)) return *found;
        }
        const Value* fallback = argument(args, keywords, 1, "default");
        return fallback ? *fallback : Value::none();
    }
    fault("'dict' object has no attribute '" + name + "'");
}

// These names must match the branches of stringMethod: attribute binds only what is listed, so a
// method missing here could not be called.
bool isStringMethod(const std::string& name) {
    static constexpr std::array<std::string_view, 10> names{"startswith", "endswith", "strip", "lstrip", "rstrip",
                                                            "split",      "upper",    "lower", "replace", "join"};
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isDictMethod(const std::string& name) {
    return name == "items" || name == "keys" || name == "values" || name == "get";
}

Value range(const List& args) {
    if (args.empty() || args.size() > 3) fault("range expected 1 to 3 arguments, got " + std::to_string(args.size()));
    for (const Value& arg : args) {
        if (!arg.isIntegral()) fault("'" + arg.typeName() + "' object cannot be interpreted as an integer");
    }
    // A single argument is the stop and the start is then 0, so range(5) counts from 0; the step
    // is 1 unless a third argument is given.
    const std::int64_t start = args.size() == 1 ? 0 : args[0].asInt();
    const std::int64_t stop = args.size() == 1 ? args[0].asInt() : args[1].asInt();
    const std::int64_t step = args.size() == 3 ? args[2].asInt() : 1;
    if (step == 0) fault("range() arg 3 must not be zero");
    // Bounds far past kMaxRange would overflow the length arithmetic.
    if (std::abs(double(stop) - double(start)) / std::abs(double(step)) > double(kMaxRange)) {
        fault("Range too big. The sandbox blocks ranges larger than MAX_RANGE (" + std::to_string(kMaxRange) + ").");
    }
    return Value::range(start, stop, step);
}

}  // namespace

// A string is counted in code points, not bytes, so "é" as one code point has length 1 although it
// takes two bytes. Undefined counts as 0, and kinds without a length fault.
std::int64_t itemCount(const Value& value) {
    switch (value.kind) {
    case Kind::Undefined: return 0;
    case Kind::String: return std::int64_t(codePoints(value.text).size());
    case Kind::List: return std::int64_t(value.list->size());
    case Kind::Dict: return std::int64_t(value.dict->size());
    case Kind::Range: return value.rangeLength();
    default: fault("object of type '" + value.typeName() + "' has no len()");
    }
}


// Judges a finished value by its own size and the nesting depth it carries, without visiting its
// elements. Callers that build strings or lists use it on the result.
void checkSize(const Value& value, const TemplateLimits& limits) {
    if (value.kind == Kind::String && value.text.size() > limits.maxOutputBytes) {
        fault("the template builds a string over the output limit");
    }
    if (value.kind == Kind::List && std::int64_t(value.list->size()) > limits.maxLoopIterations) {
        fault("the template builds a list over the item limit");
    }
    if (value.nesting > limits.maxDepth) {
        fault("the template nests lists and dicts deeper than " + std::to_string(limits.maxDepth) + " levels");
    }
}

bool isFilterName(std::string_view name) {
    return std::find(kFilters.begin(), kFilters.end(), name) != kFilters.end();
}

bool isTestName(std::string_view name) {
    return std::find(kTests.begin(), kTests.end(), name) != kTests.end();
}

// Returns the items as a new list: the elements of a list, the keys of a dict, the characters of a
// string, the numbers of a range. Undefined gives no items, so walking a missing variable does
// nothing. It applies no limit itself; the filters go through boundedItems for that.
List iterate(const Value& value) {
    switch (value.kind) {
    case Kind::Undefined:
        return {};
    case Kind::List:
        return *value.list;
    case Kind::Dict: {
        List keys;
        for (const auto& [key, item] : *value.dict) keys.push_back(Value::of(key));
        return keys;
    }
    case Kind::String: {
        List characters;
        for (char32_t p : codePoints(value.text)) characters.push_back(Value::of(utf8(std::u32string(1, p))));
        return characters;
    }
    case Kind::Range: {
        List numbers;
        const std::int64_t n = value.rangeLength();
        for (std::int64_t i = 0; i < n; ++i) numbers.push_back(Value::of(value.rangeItem(i)));
        return numbers;
    }
    default:
        fault("'" + value.typeName() + "' object is not iterable");
    }
}

Value attribute(const Value& subject, const std::string& name) {
    // Method names are tried before members, so a dict with a key called "items" still yields the
    // method under that name.
    if (subject.kind == Kind::String && isStringMethod(name)) return Value::method(subject, name);
    if (subject.kind == Kind::Dict && isDictMethod(name)) return Value::method(subject, name);
    // Names with a leading underscore are not looked up and come out as undefined, even when the
    // subject has such a member.
    if (!name.starts_with('_')) {
        if (auto found = subject.member(name)) return *found;
    }
    // A missing attribute is not an error yet: the undefined value can still be tested or given a
    // default, and the message surfaces only when something needs a real value.
    return Value::undefined("'" + subject.typeName() + " object' has no attribute '" + name + "'");
}

// Dispatches first on the kind of callee and then on its text, which holds the function or method
// name. Whatever matches no branch ends at the faults at the bottom.
Value call(const Value& callee, const List& args, const Dict& keywords, const TemplateLimits& limits) {
    if (callee.kind == Kind::Function) {
        if (callee.text == "range") {
            if (!keywords.empty()) fault("range() takes no keyword arguments");
            return range(args);
        }
        if (callee.text == "namespace") {
            std::map<std::string, Value> members;
            if (args.size() > 1) fault("namespace() takes at most one positional argument");
            if (args.size() == 1) {
                if (args[0].kind != Kind::Dict) fault("namespace() takes a dict");
                for (const auto& [key, value] : *args[0].dict) members[key] = value;
            }
            // Keywords are written after the dict's entries and so override them: namespace({"a":
            // 1}, a=2) holds a = 2.
            for (const auto& [key, value] : keywords) members[key] = value;
            return Value::ofNamespace(std::move(members));
        }
        if (callee.text == "raise_exception") {
            // Thrown as EngineError rather than TemplateFault because this is the template's own
            // message, not a fault in it. Without an argument the message is empty.
            throw EngineError(EngineErrorCode::TemplateError,
                              args.empty() ? std::string() : args[0].str(limits.maxOutputBytes));
        }
    }
    if (callee.kind == Kind::Method) {
        const Value& self = *callee.self;
        if (self.kind == Kind::String) return stringMethod(self, callee.text, args, keywords, limits);
        if (self.kind == Kind::Dict) return dictMethod(self, callee.text, args, keywords);
    }
    // An undefined callee reports the text it carries, which says more than a complaint that it is
    // not callable.
    if (callee.isUndefined()) fault(callee.text);
    fault("'" + callee.typeName() + "' object is not callable");
}

Value applyFilter(const std::string& name, const Value& subject, const List& args, const Dict& keywords,
                  const TemplateLimits& limits) {
    // Handled before the undefined check below, because an undefined subject is its main case.
    // With a true second argument, falsy subjects are replaced too: "" with default("x") stays "",
    // while default("x", true) gives "x".
    if (name == "default" || name == "d") {
        const Value* fallback = argument(args, keywords, 0, "default_value");
        const Value* boolean = argument(args, keywords, 1, "boolean");
        const bool useFallback = subject.isUndefined() || (boolean && boolean->truthy() && !subject.truthy());
        return useFallback ? (fallback ? *fallback : Value::of("")) : subject;
    }
    // The filters named here accept undefined; length then gives 0 and list gives an empty list.
    // Any other filter faults with the message the value carries.
    if (subject.isUndefined() && name != "length" && name != "count" && name != "list" && name != "string") {
        fault(subject.text);
    }
    if (name == "length" || name == "count") return Value::of(itemCount(subject));
    if (name == "string") return Value::of(subject.str(limits.maxOutputBytes));
    if (name == "tojson") {
        const Value* indent = argument(args, keywords, 0, "indent");
        if (indent && indent->kind != Kind::None && !indent->isIntegral()) fault("tojson indent must be an integer");
        // -1 stands for no indent argument, or none. Given values are clamped to 0 through 64
        // before narrowing to int, so 100 becomes 64 and -3 becomes 0.
        const int spaces = indent && indent->isIntegral() ? int(std::clamp<std::int64_t>(indent->asInt(), 0, 64)) : -1;
        Value out = Value::of(subject.json(spaces, limits.maxOutputBytes));
        checkSize(out, limits);
        return out;
    }
    if (name == "trim") {
        // Subjects that are not strings are turned into text first, so trim, like upper and lower,
        // accepts any defined value.
        return Value::of(strip(subject.str(limits.maxOutputBytes), argument(args, keywords, 0, "chars"), true, true));
    }
    if (name == "upper" || name == "lower") {
        return Value::of(caseChanged(subject.str(limits.maxOutputBytes), name == "upper"));
    }
    if (name == "join") {
        const Value* separator = argument(args, keywords, 0, "d");
        return Value::of(join(subject, separator ? separator->str(limits.maxOutputBytes) : std::string(), limits));
    }
    if (name == "list") {
        // The item limit is applied twice on purpose: boundedItems refuses a long string before
        // its characters are made, and checkSize covers lists that came from other kinds.
        Value out = Value::of(boundedItems(subject, limits));
        checkSize(out, limits);
        return out;
    }
    if (name == "first" || name == "last") {
        const List items = boundedItems(subject, limits);
        // An empty sequence gives undefined instead of a fault, so a template can still follow
        // with default. For a dict, the items are its keys.
        if (items.empty()) return Value::undefined("No " + name + " item, sequence was empty.");
        return name == "first" ? items.front() : items.back();
    }
    fault("no filter named '" + name + "'");
}

bool applyTest(const std::string& name, const Value& subject, const List& args) {
    if (name == "defined") return !subject.isUndefined();
    if (name == "undefined") return subject.isUndefined();
    if (name == "none") return subject.kind == Kind::None;
    if (name == "true") return subject.kind == Kind::Bool && subject.boolean;
    if (name == "false") return subject.kind == Kind::Bool && !subject.boolean;
    if (name == "boolean") return subject.kind == Kind::Bool;
    if (name == "string") return subject.kind == Kind::String;
    if (name == "number") return subject.isNumber();
    if (name == "integer") return subject.kind == Kind::Int;
    if (name == "float") return subject.kind == Kind::Float;
    if (name == "mapping") return subject.kind == Kind::Dict;
    // Undefined counts as iterable, in step with iterate, which gives it no items, but it is not a
    // sequence.
    if (name == "iterable") {
        return subject.kind == Kind::String || subject.kind == Kind::List || subject.kind == Kind::Dict ||
               subject.kind == Kind::Range || subject.kind == Kind::Undefined;
    }
    if (name == "sequence") {
        return subject.kind == Kind::String || subject.kind == Kind::List || subject.kind == Kind::Dict ||
               subject.kind == Kind::Range;
    }
    if (name == "callable") return subject.kind == Kind::Function || subject.kind == Kind::Method;
    if (name == "odd" || name == "even" || name == "divisibleby") {
        if (!subject.isIntegral()) fault("the '" + name + "' test needs an integer");
        // odd and even are the same computation as divisibleby with the divisor fixed at 2.
        std::int64_t divisor = 2;
        if (name == "divisibleby") {
            if (args.size() != 1 || !args[0].isIntegral()) fault("divisibleby needs one integer argument");
            divisor = args[0].asInt();
            // Must come before the remainder below, since integer division by zero is undefined in
            // C++.
            if (divisor == 0) fault("integer division or modulo by zero");
        }
        // Python's sign of the remainder, without the overflow of the smallest integer % -1.
        std::int64_t remainder = divisor == -1 ? 0 : subject.asInt() % divisor;
        // C++ gives the remainder the sign of the dividend: -3 % 2 is -1, which becomes 1 here.
        // Without this step the comparison with 1 would say that -3 is not odd.
        if (remainder != 0 && (remainder < 0) != (divisor < 0)) remainder += divisor;
        return name == "odd" ? remainder == 1 : remainder == 0;
    }
    fault("no test named '" + name + "'");
}

}  // namespace sorvane::workspace::engine::jinja
