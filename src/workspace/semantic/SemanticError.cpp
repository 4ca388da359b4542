/*
 * Turns semantic errors into text and converts errors of the full-text and SQLite layers into
 * them. Both text functions visit the same variant: describe gives a compact form with case name
 * and values, description the sentence shown to users. The from overloads funnel foreign errors
 * into the database case, so callers handle one error type.
 */
#include "workspace/semantic/SemanticError.h"

#include "platform/text/CaseDescription.h"

#include <fmt/format.h>

namespace sorvane::workspace {

namespace {

// Merges several lambdas into one callable, so that overload resolution picks the one matching the
// case std::visit passes in.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the lambda types be deduced from the braces, since closure types have no name to write.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

std::string describe(const SemanticError& error)
{
    using D = platform::CaseDescription;
    // The lambdas must cover every case, so a case added to Value fails to compile here until it
    // gets one. std::visit also needs a single return type, hence std::string around the bare
    // literals.
    return std::visit(
        Overloaded{
            [](const SemanticError::ProviderUnavailable& e) { return D("providerUnavailable").text("reason", e.reason).str(); },
            [](const SemanticError::InvalidModelDescriptor& e) { return D("invalidModelDescriptor").text("reason", e.reason).str(); },
            [](const SemanticError::DimensionMismatch& e) {
                return D("dimensionMismatch").number("expected", e.expected).number("actual", e.actual).text("context", e.context).str();
            },
            [](const SemanticError::InvalidVector& e) { return D("invalidVector").text("reason", e.reason).str(); },
            [](const SemanticError::InvalidRecord& e) { return D("invalidRecord").text("id", e.id).text("reason", e.reason).str(); },
            [](const SemanticError::RecordTooLarge& e) {
                // Values follow the struct's field order, limit before actual, unlike the sentence
                // built in description().
                return D("recordTooLarge").text("id", e.id).text("field", e.field).number("limit", e.limit).number("actual", e.actual).str();
            },
            [](const SemanticError::QueryTooLong& e) { return D("queryTooLong").number("limit", e.limit).number("actual", e.actual).str(); },
            [](const SemanticError::UnsupportedDatabaseVersion& e) {
                return D("unsupportedDatabaseVersion").number("version", e.version).str();
            },
            [](const SemanticError::LibraryMismatch& e) {
                return D("libraryMismatch").text("storedLibraryID", e.storedLibraryID).text("requestedLibraryID", e.requestedLibraryID).str();
            },
            [](const SemanticError::ModelMismatch& e) {
                return D("modelMismatch").text("storedSummary", e.storedSummary).text("requestedSummary", e.requestedSummary).str();
            },
            [](const SemanticError::Database& e) { return D("database").text("message", e.message).number("code", e.code).str(); },
            [](const SemanticError::Superseded&) { return std::string("superseded"); },
            [](const SemanticError::Cancelled&) { return std::string("cancelled"); },
            [](const SemanticError::Closed&) { return std::string("closed"); },
        },
        error.value());
}

SemanticError SemanticError::from(const SearchError& error)
{
    // A SQLite failure keeps its own pair: message "disk full" with code 13 arrives as exactly
    // that.
    if (const auto* database = error.as<SearchError::Database>()) return SemanticError::database(database->message, database->code);
    // Other cases have no code to carry, so only their text survives.
    return SemanticError::database(error.description(), -1);
}

SemanticError SemanticError::from(const SearchOpenError& error)
{
    // An open error that wraps a search error takes the overload above, so a database code inside
    // it is not lost to -1.
    if (const auto* search = std::get_if<SearchError>(&error)) return from(*search);
    return SemanticError::database(describe(error), -1);
}

std::string SemanticError::description() const
{
    // Has its own set of lambdas, so a new case needs an entry here as well as in describe.
    return std::visit(
        Overloaded{
            [](const ProviderUnavailable& e) { return "The embedding provider is unavailable: " + e.reason; },
            [](const InvalidModelDescriptor& e) { return "Invalid embedding model descriptor: " + e.reason; },
            [](const DimensionMismatch& e) {
                return fmt::format("Embedding dimension mismatch ({}): expected {}, got {}.", e.context, e.expected, e.actual);
            },
            [](const InvalidVector& e) { return "Invalid embedding vector: " + e.reason; },
            [](const InvalidRecord& e) { return "Invalid semantic record " + e.id + ": " + e.reason; },
            // Both name the actual value before the limit they carry first.
            [](const RecordTooLarge& e) {
                // With limit 256 and actual 300 for field chunks of record r1, this reads "Record
                // r1 field chunks is 300, limit is 256."
                return fmt::format("Record {} field {} is {}, limit is {}.", e.id, e.field, e.actual, e.limit);
            },
            [](const QueryTooLong& e) { return fmt::format("Query is {} characters, limit is {}.", e.actual, e.limit); },
            [](const UnsupportedDatabaseVersion& e) {
                // The error carries only the version that was found, so the text can't name the
                // supported one.
                return fmt::format("Semantic index database schema version {} is newer than supported.", e.version);
            },
            [](const LibraryMismatch& e) {
                return "Semantic index database belongs to library '" + e.storedLibraryID + "', not '" +
                       e.requestedLibraryID + "'.";
            },
            [](const ModelMismatch& e) {
                return "Semantic index database was built for " + e.storedSummary + ", not " + e.requestedSummary + ".";
            },
            [](const Database& e) { return fmt::format("SQLite error ({}): {}", e.code, e.message); },
            [](const Superseded&) { return std::string("The semantic index was reconfigured while the operation was running."); },
            [](const Cancelled&) { return std::string("The semantic index operation was cancelled."); },
            [](const Closed&) { return std::string("The semantic index has been closed."); },
        },
        value_);
}

}  // namespace sorvane::workspace
