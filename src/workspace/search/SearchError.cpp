/*
 * Turns a `SearchError` into text in two forms, each by visiting the variant inside the error with
 * a function object. `description()` goes through `Describe` and gives an English sentence for
 * people; the free `describe` goes through `CaseOf` and gives the case name with its labelled
 * values. Both visitors have one overload per alternative and no catch-all, so a new alternative
 * in `SearchError::Value` does not compile here until both handle it.
 */
#include "workspace/search/SearchError.h"

#include "platform/text/CaseDescription.h"

#include <fmt/format.h>

namespace sorvane::workspace {

namespace {

struct Describe {
    std::string operator()(const SearchError::InvalidLibraryID& e) const
    {
        // An empty id is written as `<empty>`, as the sentence would otherwise stop after the
        // colon.
        return "Invalid library id: " + (e.id.empty() ? std::string("<empty>") : e.id);
    }
    std::string operator()(const SearchError::InvalidRecord& e) const
    {
        return "Invalid search record " + e.id + ": " + e.reason;
    }
    std::string operator()(const SearchError::RecordTooLarge& e) const
    {
        // The actual length comes before the limit, the reverse of the struct's order: id `r1`,
        // field `title`, limit 1000 and actual 1200 give "Record r1 field title is 1200
        // characters, limit is 1000."
        return fmt::format("Record {} field {} is {} characters, limit is {}.", e.id, e.field, e.actual, e.limit);
    }
    std::string operator()(const SearchError::QueryTooLong& e) const
    {
        return fmt::format("Query is {} characters, limit is {}.", e.actual, e.limit);
    }
    std::string operator()(const SearchError::UnsupportedDatabaseVersion& e) const
    {
        return fmt::format("Search index database schema version {} is newer than supported.", e.version);
    }
    std::string operator()(const SearchError::LibraryMismatch& e) const
    {
        return "Search index database belongs to library '" + e.storedLibraryID + "', not '" + e.requestedLibraryID + "'.";
    }
    std::string operator()(const SearchError::Database& e) const
    {
        // A statement run after close gives "SQLite error (21): database closed".
        return fmt::format("SQLite error ({}): {}", e.code, e.message);
    }
    std::string operator()(const SearchError::Fts5Unavailable&) const
    {
        return "The system SQLite library does not have FTS5 enabled.";
    }
    std::string operator()(const SearchError::Cancelled&) const { return "The search index operation was cancelled."; }
    std::string operator()(const SearchError::Closed&) const { return "The search index has been closed."; }
};

// Values keep the field order of their struct, and an empty id stays empty here, unlike in
// `Describe`. Cases without values return their bare name and need no builder.
struct CaseOf {
    using D = platform::CaseDescription;
    std::string operator()(const SearchError::InvalidLibraryID& e) const { return D("invalidLibraryID").text("id", e.id).str(); }
    std::string operator()(const SearchError::InvalidRecord& e) const
    {
        return D("invalidRecord").text("id", e.id).text("reason", e.reason).str();
    }
    std::string operator()(const SearchError::RecordTooLarge& e) const
    {
        return D("recordTooLarge").text("id", e.id).text("field", e.field).number("limit", e.limit).number("actual", e.actual).str();
    }
    std::string operator()(const SearchError::QueryTooLong& e) const
    {
        return D("queryTooLong").number("limit", e.limit).number("actual", e.actual).str();
    }
    std::string operator()(const SearchError::UnsupportedDatabaseVersion& e) const
    {
        return D("unsupportedDatabaseVersion").number("version", e.version).str();
    }
    std::string operator()(const SearchError::LibraryMismatch& e) const
    {
        return D("libraryMismatch").text("storedLibraryID", e.storedLibraryID).text("requestedLibraryID", e.requestedLibraryID).str();
    }
    std::string operator()(const SearchError::Database& e) const
    {
        return D("database").text("message", e.message).number("code", e.code).str();
    }
    std::string operator()(const SearchError::Fts5Unavailable&) const { return "fts5Unavailable"; }
    std::string operator()(const SearchError::Cancelled&) const { return "cancelled"; }
    std::string operator()(const SearchError::Closed&) const { return "closed"; }
};

}  // namespace

std::string describe(const SearchError& error)
{
    // A free function outside the class, so it reads the variant through `value()`.
    return std::visit(CaseOf{}, error.value());
}

std::string SearchError::description() const
{
    return std::visit(Describe{}, value_);
}

}  // namespace sorvane::workspace
