#pragma once

#include <memory>
#include <string_view>

namespace sorvane::workspace::detail {

/// The order a file manager shows names in: the user's locale, case
/// ignored, runs of digits compared by value ("2 x" before "10 x").
/// Not safe for concurrent use; make one per scan.
class NameCollator {
public:
    NameCollator();
    ~NameCollator();
    NameCollator(const NameCollator&) = delete;
    NameCollator& operator=(const NameCollator&) = delete;

    /// True when `a` sorts strictly before `b`. Ill-formed UTF-8 compares as U+FFFD.
    bool less(std::string_view a, std::string_view b) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sorvane::workspace::detail
