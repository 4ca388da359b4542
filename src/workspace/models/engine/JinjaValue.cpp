/*
 * Builds template values and gives them Python's notions of truth, printing, equality and JSON.
 * Lists and dicts sit behind shared pointers to const data, so copying a value is cheap and one
 * item may appear in many places; a namespace's map is shared too, but mutable. Printing runs
 * through two recursive writers that append to a single string, so the length limit applies to the
 * whole text and not to each part. Oversized text raises TemplateFault, while input that nests too
 * deeply or has no JSON form raises EngineError.
 */
#include "workspace/models/engine/JinjaValue.h"

#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/JinjaBuiltins.h"
#include "workspace/models/engine/JinjaText.h"

#include <algorithm>
#include <cmath>

namespace sorvane::workspace::engine::jinja {

// The nesting count is one more than that of the deepest item: [] counts 1 and [[1], 2] counts 2.
// It has to be taken before the items are moved away.
Value Value::of(List items) {
    Value v = make(Kind::List);
    for (const auto& item : items) v.nesting = std::max(v.nesting, item.nesting);
    ++v.nesting;
    v.list = std::make_shared<const List>(std::move(items));
    return v;
}

// Entries are stored as given, with no check for repeated keys. Lookups and equality rely on the
// caller supplying each key once.
Value Value::of(Dict items) {
    Value v = make(Kind::Dict);
    for (const auto& [key, item] : items) v.nesting = std::max(v.nesting, item.nesting);
    ++v.nesting;
    v.dict = std::make_shared<const Dict>(std::move(items));
    return v;
}

// Copies of the result share one map, so a member set through one copy is seen through the others.
// The nesting count stays 0 whatever the members hold.
Value Value::ofNamespace(std::map<std::string, Value> members) {
    Value v = make(Kind::Namespace);
    v.space = std::make_shared<std::map<std::string, Value>>(std::move(members));
    return v;
}

// Only the three numbers are stored; items are worked out on demand. A zero step is not rejected
// here, and rangeLength reports such a range as empty.
Value Value::range(std::int64_t start, std::int64_t stop, std::int64_t step) {
    Value v = make(Kind::Range);
    v.rangeStart = start;
    v.rangeStop = stop;
    v.rangeStep = step;
    return v;
}

// The receiver goes on the heap because a Value cannot directly contain another Value. The
// method's name goes into text, which the printing code reads.
Value Value::method(Value receiver, std::string name) {
    Value v = make(Kind::Method);
    v.self = std::make_shared<const Value>(std::move(receiver));
    v.text = std::move(name);
    return v;
}

// Each step into an array or object uses up one level, and a scalar needs a level of its own: with
// maxDepth 1, [] converts but [1] throws. The test comes before any recursion, so deep input
// cannot exhaust the stack first.
Value Value::fromJson(const nlohmann::ordered_json& json, int maxDepth) {
    if (maxDepth <= 0) {
        throw EngineError(EngineErrorCode::TemplateError, "chat template input nests too deeply");
    }
    switch (json.type()) {
    case nlohmann::ordered_json::value_t::null:
        return none();
    case nlohmann::ordered_json::value_t::boolean:
        return of(json.get<bool>());
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
        return of(json.get<std::int64_t>());
    case nlohmann::ordered_json::value_t::number_float:
        return of(json.get<double>());
    case nlohmann::ordered_json::value_t::string:
        return of(json.get<std::string>());
    case nlohmann::ordered_json::value_t::array: {
        List items;
        items.reserve(json.size());
        for (const auto& item : json) {
            items.push_back(fromJson(item, maxDepth - 1));
        }
        return of(std::move(items));
    }
    case nlohmann::ordered_json::value_t::object: {
        Dict items;
        items.reserve(json.size());
        // ordered_json iterates in document order, which the resulting Dict keeps.
        for (const auto& [key, item] : json.items()) {
            items.emplace_back(key, fromJson(item, maxDepth - 1));
        }
        return of(std::move(items));
    }
    // Takes the JSON library's remaining types, binary and discarded, which have no template
    // counterpart.
    default:
        return none();
    }
}

// Divides the distance by the step and rounds up, by taking 1 off before the division and adding 1
// after. range(0, 10, 3) gives 9 / 3 + 1 = 4 items: 0, 3, 6, 9.
std::int64_t Value::rangeLength() const {
    if (kind != Kind::Range) return 0;
    // In unsigned arithmetic: the distance between the ends, and a step, may be past the int64 limit.
    const auto start = std::uint64_t(rangeStart), stop = std::uint64_t(rangeStop), step = std::uint64_t(rangeStep);
    // The ends are compared as signed numbers first, so the unsigned subtraction is known to give
    // a positive distance.
    if (rangeStep > 0 && rangeStart < rangeStop) return std::int64_t((stop - start - 1) / step + 1);
    // Negating in unsigned arithmetic gives the step's size even for the lowest int64, which has
    // no signed opposite. range(10, 0, -4) gives 9 / 4 + 1 = 3 items: 10, 6, 2.
    if (rangeStep < 0 && rangeStart > rangeStop) return std::int64_t((start - stop - 1) / (0 - step) + 1);
    return 0;
}

// Containers and strings are true when not empty, so the string "0" is true. NaN is true as well,
// since it differs from 0.0.
bool Value::truthy() const {
    switch (kind) {
    case Kind::Undefined:
    case Kind::None:
        return false;
    case Kind::Bool:
        return boolean;
    case Kind::Int:
        return integer != 0;
    case Kind::Float:
        return number != 0.0;
    case Kind::String:
        return !text.empty();
    case Kind::List:
        return !list->empty();
    case Kind::Dict:
        return !dict->empty();
    case Kind::Range:
        return rangeLength() > 0;
    case Kind::Namespace:
    case Kind::Method:
    case Kind::Function:
        return true;
    }
    return false;
}

// With start 10 and step -4, index 2 adds 2 * (2^64 - 4), which wraps round to 2. The index is not
// checked.
std::int64_t Value::rangeItem(std::int64_t index) const {
    // Wraps round in unsigned arithmetic to the item, which itself lies within the range.
    return std::int64_t(std::uint64_t(rangeStart) + std::uint64_t(index) * std::uint64_t(rangeStep));
}

// Strings come back bare here but quoted inside a list or dict, which goes through repr. The limit
// is not applied to a plain string, whose text already exists in full.
std::string Value::str(std::size_t limit) const {
    switch (kind) {
    case Kind::Undefined:
        return "";
    case Kind::String:
        return text;
    default:
        return repr(limit);
    }
}

namespace {

// Runs after text is appended, so the string may pass the limit by the last piece before this
// throws. A length equal to the limit is allowed.
void checkLength(const std::string& out, std::size_t limit) {
    if (out.size() > limit) throw TemplateFault("the template builds a string over the output limit");
}

// Appends to a shared buffer, so the length checked after a nested item includes everything
// written before it. A list that repeats one large item therefore stops at the first copy to pass
// the limit.
void writeRepr(const Value& value, std::size_t limit, std::string& out) {
    using Kind = Value::Kind;
    switch (value.kind) {
    case Kind::List:
        out += '[';
        for (std::size_t i = 0; i < value.list->size(); ++i) {
            if (i) out += ", ";
            writeRepr((*value.list)[i], limit, out);
        }
        out += ']';
        break;
    case Kind::Dict:
        out += '{';
        for (std::size_t i = 0; i < value.dict->size(); ++i) {
            if (i) out += ", ";
            out += pythonQuoted((*value.dict)[i].first) + ": ";
            writeRepr((*value.dict)[i].second, limit, out);
        }
        out += '}';
        break;
    case Kind::Namespace: {
        out += "<Namespace {";
        bool first = true;
        for (const auto& [key, member] : *value.space) {
            out += (first ? "" : ", ") + pythonQuoted(key) + ": ";
            writeRepr(member, limit, out);
            first = false;
        }
        out += "}>";
        break;
    }
    case Kind::Undefined:
        break;
    case Kind::None:
        out += "None";
        break;
    case Kind::Bool:
        out += value.boolean ? "True" : "False";
        break;
    case Kind::Int:
        out += std::to_string(value.integer);
        break;
    case Kind::Float:
        out += pythonFloat(value.number);
        break;
    case Kind::String:
        out += pythonQuoted(value.text);
        break;
    case Kind::Range:
        out += "range(" + std::to_string(value.rangeStart) + ", " + std::to_string(value.rangeStop);
        // A step of 1 is left out, as Python does: "range(0, 5)" but "range(0, 10, 2)".
        if (value.rangeStep != 1) out += ", " + std::to_string(value.rangeStep);
        out += ')';
        break;
    case Kind::Method:
    case Kind::Function:
        out += "<built-in method " + value.text + ">";
        break;
    }
    checkLength(out, limit);
}

}  // namespace

std::string Value::repr(std::size_t limit) const {
    std::string out;
    writeRepr(*this, limit, out);
    return out;
}

// A dict is a vector of pairs, so this scans it in order and the cost grows with its size. A key
// whose value is None still yields a value; only a missing key gives nullopt.
std::optional<Value> Value::member(const std::string& name) const {
    if (kind == Kind::Dict) {
        for (const auto& [key, value] : *dict) {
            if (key == name) {
                return value;
            }
        }
    } else if (kind == Kind::Namespace) {
        if (const auto where = space->find(name); where != space->end()) {
            return where->second;
        }
    }
    return std::nullopt;
}

std::string Value::typeName() const {
    switch (kind) {
    case Kind::Undefined: return "Undefined";
    case Kind::None: return "NoneType";
    case Kind::Bool: return "bool";
    case Kind::Int: return "int";
    case Kind::Float: return "float";
    case Kind::String: return "str";
    case Kind::List: return "list";
    case Kind::Dict: return "dict";
    case Kind::Namespace: return "Namespace";
    case Kind::Method: return "builtin_function_or_method";
    case Kind::Function: return "function";
    case Kind::Range: return "range";
    }
    return "object";
}

namespace {

// The level is the depth of the value being written: its items are indented one level further, and
// its closing bracket lines up with the level itself.
void writeJson(const Value& value, int indent, int level, std::size_t limit, std::string& out) {
    using Kind = Value::Kind;
    // Must be called only when indent is 0 or more, because the cast would turn a negative one
    // into a huge count. An indent of 0 still breaks lines but adds no spaces.
    const auto newline = [&](int depth) {
        out += '\n';
        out.append(std::size_t(indent) * std::size_t(depth), ' ');
    };
    switch (value.kind) {
    case Kind::None:
        out += "null";
        return;
    case Kind::Bool:
        out += value.boolean ? "true" : "false";
        return;
    case Kind::Int:
        out += std::to_string(value.integer);
        return;
    case Kind::Float:
        // Python's json.dumps writes these bare words by default, although standard JSON has no
        // such numbers.
        if (std::isnan(value.number)) out += "NaN";
        else if (std::isinf(value.number)) out += value.number > 0 ? "Infinity" : "-Infinity";
        else out += pythonFloat(value.number);
        return;
    case Kind::String:
        out += jsonQuoted(value.text);
        return;
    case Kind::List: {
        // Returning early keeps an empty list as "[]" when indenting, with no line break between
        // the brackets.
        if (value.list->empty()) {
            out += "[]";
            return;
        }
        out += '[';
        for (std::size_t i = 0; i < value.list->size(); ++i) {
            // When indenting, a line break follows the comma, so the space is dropped to avoid
            // trailing blanks.
            if (i) out += indent >= 0 ? "," : ", ";
            if (indent >= 0) newline(level + 1);
            writeJson((*value.list)[i], indent, level + 1, limit, out);
            // Checking after each item stops a list that repeats a shared item before the whole
            // text is built.
            checkLength(out, limit);
        }
        if (indent >= 0) newline(level);
        out += ']';
        return;
    }
    case Kind::Dict: {
        if (value.dict->empty()) {
            out += "{}";
            return;
        }
        out += '{';
        for (std::size_t i = 0; i < value.dict->size(); ++i) {
            if (i) out += indent >= 0 ? "," : ", ";
            if (indent >= 0) newline(level + 1);
            out += jsonQuoted((*value.dict)[i].first) + ": ";
            writeJson((*value.dict)[i].second, indent, level + 1, limit, out);
            checkLength(out, limit);
        }
        if (indent >= 0) newline(level);
        out += '}';
        return;
    }
    // Undefined, namespaces, methods, functions and ranges end up here. One of them anywhere
    // inside a list or dict fails the whole conversion.
    default:
        throw EngineError(EngineErrorCode::TemplateError,
                          "Object of type " + value.typeName() + " is not JSON serializable");
    }
}

}  // namespace

std::string Value::json(int indent, std::size_t limit) const {
    std::string out;
    writeJson(*this, indent, 0, limit, out);
    // Catches what the checks inside the writer do not cover: a scalar at the top level, and the
    // closing bracket added after the last item. With limit 2, [1] passes inside at "[1" and fails
    // here.
    checkLength(out, limit);
    return out;
}

// Numbers are settled first and across kinds, so True, 1 and 1.0 are all equal. Other values must
// be of the same kind, and lists and dicts are compared item by item.
bool equal(const Value& a, const Value& b) {
    using Kind = Value::Kind;
    if (a.isNumber() && b.isNumber()) {
        // Comparing as integers keeps large values apart that would round to the same double, such
        // as 2^53 and 2^53 + 1.
        if (a.isIntegral() && b.isIntegral()) {
            return a.asInt() == b.asInt();
        }
        return a.asDouble() == b.asDouble();
    }
    if (a.kind != b.kind) {
        return false;
    }
    switch (a.kind) {
    case Kind::Undefined:
    case Kind::None:
        return true;
    case Kind::String:
        return a.text == b.text;
    case Kind::List:
        if (a.list->size() != b.list->size()) return false;
        for (std::size_t i = 0; i < a.list->size(); ++i) {
            if (!equal((*a.list)[i], (*b.list)[i])) return false;
        }
        return true;
    case Kind::Dict:
        // Order does not matter for dicts. With equal sizes and unique keys, finding each key of
        // one in the other is enough, and no second pass is needed.
        if (a.dict->size() != b.dict->size()) return false;
        for (const auto& [key, value] : *a.dict) {
            const auto other = b.member(key);
            if (!other || !equal(value, *other)) return false;
        }
        return true;
    case Kind::Range:
        // Length, start and step fix the items, so the stop is not compared: range(0, 3, 2) equals
        // range(0, 4, 2), both being 0, 2. Empty ranges are equal whatever their numbers.
        return a.rangeLength() == b.rangeLength() &&
               (a.rangeLength() == 0 || (a.rangeStart == b.rangeStart && a.rangeStep == b.rangeStep));
    case Kind::Namespace:
        // Compares identity: two namespaces with the same members are different unless they share
        // one map.
        return a.space == b.space;
    default:
        return false;
    }
}

}  // namespace sorvane::workspace::engine::jinja
