/*
 * Defines one value type for the failures of the workspace indexes: a variant over small structs,
 * one struct for each kind of failure. Code that fails builds a value through a static factory, or
 * returns a bare struct and lets it convert. Code that handles the failure asks with `is`, takes
 * the details with `as`, or visits `value()`. Two errors are equal when they hold the same case
 * with equal values.
 */
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace sorvane::workspace {

/// The failures of the workspace indexes, each with its English description.
/// Every SQLite failure is a `Database` value carrying SQLite's message and
/// primary result code.
class SearchError {
public:
    struct InvalidLibraryID { std::string id; bool operator==(const InvalidLibraryID&) const = default; };
    struct InvalidRecord { std::string id; std::string reason; bool operator==(const InvalidRecord&) const = default; };
    struct RecordTooLarge {
        std::string id;
        std::string field;
        std::int64_t limit = 0;
        std::int64_t actual = 0;
        bool operator==(const RecordTooLarge&) const = default;
    };
    struct QueryTooLong { std::int64_t limit = 0; std::int64_t actual = 0; bool operator==(const QueryTooLong&) const = default; };
    struct UnsupportedDatabaseVersion { std::int64_t version = 0; bool operator==(const UnsupportedDatabaseVersion&) const = default; };
    struct LibraryMismatch {
        std::string storedLibraryID;
        std::string requestedLibraryID;
        bool operator==(const LibraryMismatch&) const = default;
    };
    // A `code` of 0 is possible: preparing a text without a statement reports SQLITE_OK but yields
    // no statement. A non-zero code is therefore no test for failure.
    struct Database { std::string message; std::int32_t code = 0; bool operator==(const Database&) const = default; };
    // The cases without values still need their own comparison, because the variant can only be
    // compared if each alternative can.
    struct Fts5Unavailable { bool operator==(const Fts5Unavailable&) const = default; };
    struct Cancelled { bool operator==(const Cancelled&) const = default; };
    struct Closed { bool operator==(const Closed&) const = default; };

    using Value = std::variant<InvalidLibraryID, InvalidRecord, RecordTooLarge, QueryTooLong,
                               UnsupportedDatabaseVersion, LibraryMismatch, Database, Fts5Unavailable,
                               Cancelled, Closed>;

    // Left implicit so that a function returning `SearchError` can return a bare case struct, as
    // the factories below do. Without the constraint, this template would be a better match than
    // the copy constructor for a non-const `SearchError` and would fail to compile.
    template <class Case>
        requires std::is_constructible_v<Value, Case&&>
    SearchError(Case&& value) : value_(std::forward<Case>(value)) {}

    static SearchError invalidLibraryID(std::string id) { return InvalidLibraryID{std::move(id)}; }
    static SearchError invalidRecord(std::string id, std::string reason) { return InvalidRecord{std::move(id), std::move(reason)}; }
    // `limit` comes before `actual`; both have the same type, so swapped arguments compile and
    // only the text comes out wrong.
    static SearchError recordTooLarge(std::string id, std::string field, std::int64_t limit, std::int64_t actual)
    {
        return RecordTooLarge{std::move(id), std::move(field), limit, actual};
    }
    static SearchError queryTooLong(std::int64_t limit, std::int64_t actual) { return QueryTooLong{limit, actual}; }
    static SearchError unsupportedDatabaseVersion(std::int64_t version) { return UnsupportedDatabaseVersion{version}; }
    // The stored id goes first; both are strings, so the compiler does not catch a swap.
    static SearchError libraryMismatch(std::string stored, std::string requested)
    {
        return LibraryMismatch{std::move(stored), std::move(requested)};
    }
    static SearchError database(std::string message, std::int32_t code) { return Database{std::move(message), code}; }
    static SearchError fts5Unavailable() { return Fts5Unavailable{}; }
    static SearchError cancelled() { return Cancelled{}; }
    static SearchError closed() { return Closed{}; }

    const Value& value() const { return value_; }
    template <class Case> bool is() const { return std::holds_alternative<Case>(value_); }
    // Null when another case is held. The pointer leads into this object, so it is valid only
    // while the error lives and is not assigned to.
    template <class Case> const Case* as() const { return std::get_if<Case>(&value_); }

    /// The user-facing text, in English.
    std::string description() const;

    bool operator==(const SearchError&) const = default;

private:
    Value value_;
};

/// The error's plain textual form, its case name with its values:
/// `database(message: "disk I/O error", code: 10)`, `cancelled`.
std::string describe(const SearchError& error);

}  // namespace sorvane::workspace
