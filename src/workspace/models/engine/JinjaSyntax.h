#pragma once

#include "workspace/models/engine/JinjaValue.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sorvane::workspace::engine::jinja {

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

/// An expression of a parsed template. One node type keeps the tree small; which
/// fields a node uses depends on its kind.
struct Expr {
    enum class Kind {
        Literal,      // literal
        Name,         // name
        List,         // items
        Tuple,        // items
        Dict,         // items: key, value, key, value, ...
        Attribute,    // a.name
        Item,         // a[b]
        Slice,        // a[items[0]:items[1]:items[2]], each possibly null
        Call,         // a(items, keywords)
        Filter,       // a | name(items, keywords)
        Test,         // a is [not] name(items)
        Unary,        // name ("-", "+") applied to a
        Not,          // not a
        Binary,       // a name b, name one of + - * / // % ** ~
        And,          // a and b
        Or,           // a or b
        Compare,      // items[0] ops[0] items[1] ops[1] items[2] ...
        Conditional,  // a if b else c (c may be null)
    };

    Kind kind = Kind::Literal;
    int line = 1;
    Value literal;
    std::string name;
    ExprPtr a, b, c;
    std::vector<ExprPtr> items;
    std::vector<std::string> ops;
    std::vector<std::pair<std::string, ExprPtr>> keywords;
    bool negated = false;
    int height = 1;  // levels of expressions below and including this one
};

struct Node;
using Body = std::vector<std::unique_ptr<Node>>;

/// A statement of a parsed template.
struct Node {
    enum class Kind {
        Text,    // text
        Output,  // {{ expr }}
        If,      // branches (condition, body), then otherwise
        For,     // for targets in expr [if filter]: body, else otherwise
        Set,     // set targets = expr; targets is [name] or [namespace, attribute]
    };

    Kind kind = Kind::Text;
    int line = 1;
    std::string text;
    ExprPtr expr;
    ExprPtr filter;
    std::vector<std::pair<ExprPtr, Body>> branches;
    Body body;
    Body otherwise;
    std::vector<std::string> targets;
    bool attributeTarget = false;
};

}  // namespace sorvane::workspace::engine::jinja
