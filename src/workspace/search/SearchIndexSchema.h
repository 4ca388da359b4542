#pragma once

#include "workspace/search/SearchDatabase.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// The schema version of a current index file (`PRAGMA user_version`).
inline constexpr int kSearchIndexSchemaVersion = 3;

/// The characters besides letters, digits and other symbols that the
/// full-text table's tokenizer keeps inside a token, so that every emoji key
/// (with its joiners, selectors, keycap mark or tags) stays one token.
std::string searchTokenCharacters();

/// <directory>/WorkspaceSearchIndex/library-<first 24 hex digits of the
/// SHA-256 of the trimmed id>.sqlite
std::filesystem::path searchIndexFileURL(const std::filesystem::path& directory, std::string_view libraryID);

/// Creates, checks or migrates the schema of an open index file for the
/// (trimmed) library id. Creation and migration each run in one transaction,
/// so a failure leaves the file as it was.
SearchStatus prepareSchema(SearchDatabase& database, const std::string& libraryID);
SearchStatus createSchema(SearchDatabase& database, const std::string& libraryID);
SearchStatus verifyLibraryID(SearchDatabase& database, const std::string& libraryID);
SearchStatus migrateToVersion2(SearchDatabase& database);
/// Writes the full-text table again with the current tokenizers, which keep
/// emoji.
SearchStatus migrateToVersion3(SearchDatabase& database);
/// Whether `search_records` exists; errors count as no.
bool recordsTableExists(SearchDatabase& database);

}  // namespace sorvane::workspace
