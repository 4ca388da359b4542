#include "workspace/semantic/SemanticError.h"

#include <fmt/format.h>

namespace sorvane::workspace {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

SemanticError SemanticError::from(const SearchError& error)
{
    if (const auto* database = error.as<SearchError::Database>()) return SemanticError::database(database->message, database->code);
    return SemanticError::database(error.description(), -1);
}

SemanticError SemanticError::from(const SearchOpenError& error)
{
    if (const auto* search = std::get_if<SearchError>(&error)) return from(*search);
    return SemanticError::database(describe(error), -1);
}

std::string SemanticError::description() const
{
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
                return fmt::format("Record {} field {} is {}, limit is {}.", e.id, e.field, e.actual, e.limit);
            },
            [](const QueryTooLong& e) { return fmt::format("Query is {} characters, limit is {}.", e.actual, e.limit); },
            [](const UnsupportedDatabaseVersion& e) {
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
