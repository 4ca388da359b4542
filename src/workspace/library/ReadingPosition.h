#pragma once

namespace sorvane::workspace {

/// A reader's vertical scroll position in one document. Both values are
/// finite. A plain value.
struct ReadingPosition {
    double offset = 0;
    /// The largest scroll offset the document had when `offset` was taken.
    double maximum = 0;

    /// The offset to restore this position at in a document whose largest
    /// offset is now `maximum`: the same offset when the size changed by
    /// less than 2, else the same proportion of the new size; always within
    /// 0 ... max(maximum, 0), and 0 when any value is not finite.
    double restoredOffset(double maximum) const;

    bool operator==(const ReadingPosition&) const = default;
};

}  // namespace sorvane::workspace
