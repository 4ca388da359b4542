#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace sorvane::platform {

/// The order a file manager shows names in: the user's locale, case
/// ignored, runs of digits compared by their value ("2 x" before "10 x").
/// One ICU collator; const use from several threads at once is safe, so one
/// instance may be shared. Ill-formed UTF-8 compares as U+FFFD.
class LocalizedStandardOrder {
public:
    LocalizedStandardOrder();
    ~LocalizedStandardOrder();
    LocalizedStandardOrder(const LocalizedStandardOrder&) = delete;
    LocalizedStandardOrder& operator=(const LocalizedStandardOrder&) = delete;

    /// The instance made on first use, for callers that need no locale of
    /// their own.
    static const LocalizedStandardOrder& shared();

    /// Negative, zero or positive as `a` sorts before, with or after `b`.
    /// Texts that differ only in case compare as equal.
    int compare(std::string_view a, std::string_view b) const;
    bool less(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }

    /// A byte string whose plain order is this order: comparing two keys
    /// gives the sign compare() gives for their texts. Worth it when one
    /// text takes part in many comparisons (sorting thousands of names).
    std::string sortKey(std::string_view text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sorvane::platform
