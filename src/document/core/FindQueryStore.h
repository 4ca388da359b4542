#pragma once

#include <sigc++/signal.h>

#include <string>

namespace sorvane::document {

/// The text last searched for in any window of this process, kept in
/// memory: a new find bar starts from it and the find bars of other windows
/// follow it. It stands in for a shared find pasteboard, which this desktop
/// lacks; queries never go to the clipboard, which every other program can
/// read. Main thread only.
class FindQueryStore {
public:
    /// The one store of the process; never destroyed.
    static FindQueryStore& shared();

    FindQueryStore() = default;
    FindQueryStore(const FindQueryStore&) = delete;
    FindQueryStore& operator=(const FindQueryStore&) = delete;

    /// Empty until a first query is stored.
    const std::string& query() const { return query_; }
    /// Stores `query` (the empty query too); signalChanged is emitted only
    /// when the text differs from the stored one.
    void setQuery(std::string query);
    sigc::signal<void()>& signalChanged() { return changed_; }

private:
    std::string query_;
    sigc::signal<void()> changed_;
};

}  // namespace sorvane::document
