#pragma once

#include <string>
#include <variant>

namespace sorvane::document {

/// Where the preview scrolls once a newly shown document has laid out: to
/// the element a name points at (an id or a heading's slug), or to a
/// document y in view points.
struct NavigationScrollTarget {
    struct Anchor {
        std::string name;
        bool operator==(const Anchor&) const = default;
    };
    struct Position {
        double y = 0;
        bool operator==(const Position&) const = default;
    };

    std::variant<Anchor, Position> value;

    static NavigationScrollTarget anchor(std::string name) { return {Anchor{std::move(name)}}; }
    static NavigationScrollTarget position(double y) { return {Position{y}}; }

    bool operator==(const NavigationScrollTarget&) const = default;
};

}  // namespace sorvane::document
