#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace::engine::jinja {

struct Token {
    enum class Type { Name, String, Integer, Float, Operator };
    Type type = Type::Name;
    std::string text;  // the name, the operator, or a string literal's value
    std::int64_t integer = 0;
    double number = 0.0;
    int line = 1;
};

/// One piece of a template: literal text, an `{{ expression }}` or a `{% statement %}`.
struct Segment {
    enum class Kind { Text, Output, Statement };
    Kind kind = Kind::Text;
    std::string text;
    std::vector<Token> tokens;
    int line = 1;
};

/// Splits a template the way Jinja does with `trim_blocks` and `lstrip_blocks` on:
/// the newline after a block or comment tag is dropped, spaces and tabs before one
/// at the start of a line are dropped, `-` strips all whitespace on its side and
/// `+` keeps it. One newline at the very end of the source is dropped, and line
/// ends in text read as "\n". Throws EngineError(TemplateError) naming the line.
std::vector<Segment> lexTemplate(std::string_view source);

}  // namespace sorvane::workspace::engine::jinja
