/*
 * Models a failure as a closed set of case structs held in a variant, and builds the semantic
 * layer's result types on it. Code raises an error through a named factory, whose case struct the
 * implicit constructor turns into a SemanticError. Callers test the case with is and as, or
 * compare whole errors. Errors of the full-text layer are converted by from, and semanticResult
 * applies that to a whole result while keeping the value.
 */
#pragma once

#include "workspace/search/SearchDatabase.h"
#include "workspace/search/SearchError.h"
#include "workspace/search/SearchResult.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace sorvane::workspace {

/// The one failure type of the semantic index, each case with its English
/// message. SQLite failures keep SQLite's message and primary result code;
/// failures without a code carry -1.
class SemanticError {
public:
    // description() appends the reason to a fixed English lead-in, so it should read on from a
    // colon.
    struct ProviderUnavailable { std::string reason; bool operator==(const ProviderUnavailable&) const = default; };
    struct InvalidModelDescriptor { std::string reason; bool operator==(const InvalidModelDescriptor&) const = default; };
    // The message puts context in parentheses: context "query", expected 384 and actual 768 read
    // "Embedding dimension mismatch (query): expected 384, got 768."
    struct DimensionMismatch {
        std::int64_t expected = 0;
        std::int64_t actual = 0;
        std::string context;
        bool operator==(const DimensionMismatch&) const = default;
    };
    struct InvalidVector { std::string reason; bool operator==(const InvalidVector&) const = default; };
    struct InvalidRecord { std::string id; std::string reason; bool operator==(const InvalidRecord&) const = default; };
    // field names what went over, such as "chunks" when a record gives too many of them.
    struct RecordTooLarge {
        std::string id;
        std::string field;
        std::int64_t limit = 0;
        std::int64_t actual = 0;
        bool operator==(const RecordTooLarge&) const = default;
    };
    struct QueryTooLong { std::int64_t limit = 0; std::int64_t actual = 0; bool operator==(const QueryTooLong&) const = default; };
    struct UnsupportedDatabaseVersion { std::int64_t version = 0; bool operator==(const UnsupportedDatabaseVersion&) const = default; };
    // Stored is what the database belongs to, requested what the caller asked for; both are plain
    // strings, so swapping them still compiles.
    struct LibraryMismatch {
        std::string storedLibraryID;
        std::string requestedLibraryID;
        bool operator==(const LibraryMismatch&) const = default;
    };
    struct ModelMismatch {
        std::string storedSummary;
        std::string requestedSummary;
        bool operator==(const ModelMismatch&) const = default;
    };
    struct Database { std::string message; std::int32_t code = 0; bool operator==(const Database&) const = default; };
    // This case and the two below carry no data, so two errors of the same case are equal.
    struct Superseded { bool operator==(const Superseded&) const = default; };
    struct Cancelled { bool operator==(const Cancelled&) const = default; };
    struct Closed { bool operator==(const Closed&) const = default; };

    using Value = std::variant<ProviderUnavailable, InvalidModelDescriptor, DimensionMismatch, InvalidVector,
                               InvalidRecord, RecordTooLarge, QueryTooLong, UnsupportedDatabaseVersion,
                               LibraryMismatch, ModelMismatch, Database, Superseded, Cancelled, Closed>;

    // Implicit, so a bare case struct can be returned where a SemanticError is expected, as the
    // factories do. The constraint rejects a SemanticError argument, which leaves copying a
    // non-const error to the copy constructor; unconstrained, this template would match better and
    // fail to compile.
    template <class Case>
        requires std::is_constructible_v<Value, Case&&>
    SemanticError(Case&& value) : value_(std::forward<Case>(value)) {}

    static SemanticError providerUnavailable(std::string reason) { return ProviderUnavailable{std::move(reason)}; }
    static SemanticError invalidModelDescriptor(std::string reason) { return InvalidModelDescriptor{std::move(reason)}; }
    static SemanticError dimensionMismatch(std::int64_t expected, std::int64_t actual, std::string context)
    {
        return DimensionMismatch{expected, actual, std::move(context)};
    }
    static SemanticError invalidVector(std::string reason) { return InvalidVector{std::move(reason)}; }
    static SemanticError invalidRecord(std::string id, std::string reason) { return InvalidRecord{std::move(id), std::move(reason)}; }
    // limit comes before actual, and swapping the two integers compiles silently.
    static SemanticError recordTooLarge(std::string id, std::string field, std::int64_t limit, std::int64_t actual)
    {
        return RecordTooLarge{std::move(id), std::move(field), limit, actual};
    }
    static SemanticError queryTooLong(std::int64_t limit, std::int64_t actual) { return QueryTooLong{limit, actual}; }
    static SemanticError unsupportedDatabaseVersion(std::int64_t version) { return UnsupportedDatabaseVersion{version}; }
    static SemanticError libraryMismatch(std::string stored, std::string requested)
    {
        return LibraryMismatch{std::move(stored), std::move(requested)};
    }
    static SemanticError modelMismatch(std::string stored, std::string requested)
    {
        return ModelMismatch{std::move(stored), std::move(requested)};
    }
    static SemanticError database(std::string message, std::int32_t code) { return Database{std::move(message), code}; }
    static SemanticError superseded() { return Superseded{}; }
    static SemanticError cancelled() { return Cancelled{}; }
    static SemanticError closed() { return Closed{}; }

    /// A full-text layer failure: its database case keeps message and code,
    /// every other case becomes a database failure with its description, -1.
    static SemanticError from(const SearchError& error);
    /// An open failure of the shared SQLite layer, folder creation included.
    static SemanticError from(const SearchOpenError& error);
    // Passes the error through, so conversion code can call from without knowing whether the error
    // is already semantic.
    static SemanticError from(SemanticError error) { return error; }
    /// Any other failure, by its description.
    static SemanticError fromDescription(std::string description) { return database(std::move(description), -1); }

    const Value& value() const { return value_; }
    template <class Case> bool is() const { return std::holds_alternative<Case>(value_); }
    // Null when another case is held. The pointer leads into this object and must not outlive it.
    template <class Case> const Case* as() const { return std::get_if<Case>(&value_); }

    /// The user-facing message, in English.
    std::string description() const;

    // Equal means the same case with equal fields, message texts and codes included.
    bool operator==(const SemanticError&) const = default;

private:
    Value value_;
};

/// The error's plain textual form, its case name with its values:
/// `queryTooLong(limit: 512, actual: 513)`, `superseded`.
std::string describe(const SemanticError& error);

template <class T>
using SemanticResult = SearchResult<T, SemanticError>;
using SemanticStatus = SearchResult<void, SemanticError>;

/// Converts a full-text layer result, keeping the value.
template <class T>
SemanticResult<T> semanticResult(SearchResult<T> result)
{
    if (!result) return SemanticError::from(result.error());
    // The parameter is the function's own, so its value can be moved out instead of copied.
    return std::move(result).value();
}
inline SemanticStatus semanticResult(SearchStatus status)
{
    // There is no value to carry over, so success is a default-constructed status.
    if (!status) return SemanticError::from(status.error());
    return {};
}

}  // namespace sorvane::workspace
