#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sorvane::workspace::engine::jinja {

struct Value;
using List = std::vector<Value>;
using Dict = std::vector<std::pair<std::string, Value>>;  // keeps insertion order, as Python dicts do

/// A template value: the JSON-like data a chat template sees, plus the few
/// objects templates make themselves (namespaces, bound methods, ranges).
/// Lists and dicts are shared and never change once made; a namespace is the
/// one mutable object, changed only through `set ns.name = ...`.
struct Value {
    static constexpr std::size_t kUnbounded = std::size_t(-1);

    enum class Kind { Undefined, None, Bool, Int, Float, String, List, Dict, Namespace, Method, Function, Range };

    Kind kind = Kind::Undefined;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0.0;
    std::string text;                             // String; the name of a Method, Function or Undefined
    std::shared_ptr<const List> list;             // List
    std::shared_ptr<const Dict> dict;             // Dict
    std::shared_ptr<std::map<std::string, Value>> space;  // Namespace
    std::shared_ptr<const Value> self;            // Method: the receiver
    std::int64_t rangeStart = 0, rangeStop = 0, rangeStep = 1;
    int nesting = 0;                              // levels of lists and dicts inside, this one included

    static Value undefined(std::string name) { Value v; v.text = std::move(name); return v; }
    static Value none() { return make(Kind::None); }
    static Value of(bool b) { Value v = make(Kind::Bool); v.boolean = b; return v; }
    static Value of(std::int64_t i) { Value v = make(Kind::Int); v.integer = i; return v; }
    static Value of(double d) { Value v = make(Kind::Float); v.number = d; return v; }
    static Value of(std::string s) { Value v = make(Kind::String); v.text = std::move(s); return v; }
    static Value of(const char* s) { return of(std::string(s)); }
    static Value of(List items);
    static Value of(Dict items);
    static Value ofNamespace(std::map<std::string, Value> members);
    static Value range(std::int64_t start, std::int64_t stop, std::int64_t step);
    static Value function(std::string name) { Value v = make(Kind::Function); v.text = std::move(name); return v; }
    static Value method(Value receiver, std::string name);
    /// Throws EngineError(TemplateError) past `maxDepth` levels of nesting.
    static Value fromJson(const nlohmann::ordered_json& json, int maxDepth = 64);

    bool isUndefined() const { return kind == Kind::Undefined; }
    bool isNumber() const { return kind == Kind::Int || kind == Kind::Float || kind == Kind::Bool; }
    bool isIntegral() const { return kind == Kind::Int || kind == Kind::Bool; }
    std::int64_t asInt() const { return kind == Kind::Bool ? std::int64_t(boolean) : integer; }
    double asDouble() const { return kind == Kind::Float ? number : double(asInt()); }
    bool truthy() const;
    /// What printing the value gives, as Python's str() would. A list or dict whose text
    /// would pass `limit` bytes throws TemplateFault: a list that shares one item many
    /// times is small in memory but not when printed.
    std::string str(std::size_t limit = kUnbounded) const;
    /// Python's repr(), used inside lists and dicts; `limit` as for str().
    std::string repr(std::size_t limit = kUnbounded) const;
    /// A dict's entry or a namespace's member; nullopt when absent.
    std::optional<Value> member(const std::string& name) const;
    /// The range's length; 0 for every other kind.
    std::int64_t rangeLength() const;
    /// The range's number at `index`, which must be below rangeLength().
    std::int64_t rangeItem(std::int64_t index) const;
    /// Python's json.dumps with ensure_ascii off; `indent` below 0 writes one line.
    /// Throws EngineError(TemplateError) for values JSON cannot hold, and TemplateFault
    /// when the text would pass `limit` bytes.
    std::string json(int indent = -1, std::size_t limit = kUnbounded) const;

    /// The Python type name, for error texts.
    std::string typeName() const;

private:
    static Value make(Kind kind) { Value v; v.kind = kind; return v; }
};

/// Python's == between two values.
bool equal(const Value& a, const Value& b);

}  // namespace sorvane::workspace::engine::jinja
