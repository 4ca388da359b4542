#pragma once

#include "workspace/search/SearchDatabase.h"
#include "workspace/search/SearchQuery.h"
#include "workspace/search/SearchStatement.h"
#include "workspace/semantic/SemanticChunk.h"
#include "workspace/semantic/SemanticEmbeddingModelDescriptor.h"
#include "workspace/semantic/SemanticError.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sorvane::workspace {

/// Chunk statements bind and read embedding BLOBs through the same statement
/// wrapper as every other statement of the file.
using SemanticBlobStatement = SearchStatement;

/// A value bound into a filter clause.
struct SearchSQLValue {
    std::variant<std::string, double> value;
    bool operator==(const SearchSQLValue&) const = default;
};

/// One stored document row.
struct SemanticStoredDocument {
    std::string id;
    std::string semanticHash;
    std::string relativePath;
    std::string title;
    std::string kindRaw;
    SearchTime modifiedAt;
    bool operator==(const SemanticStoredDocument&) const = default;
};

/// A chunk with its validated unit vector, ready to be stored.
struct SemanticPreparedChunk {
    SemanticChunk chunk;
    std::vector<float> vector;
};

/// The semantic index of one library for one embedding model: one SQLite file
/// "WorkspaceSemanticIndex/lib-<library>-<model>.sqlite" (16 hex digits of
/// SHA-256 each) with documents, chunks and half-precision vectors. Owned by
/// one actor and used on its executor only; every operation is synchronous,
/// fails with `SemanticError`, and leaves the file as it was when it fails.
class SemanticVectorStore {
public:
    struct ChunkMatch {
        struct Metadata {
            std::int64_t chunkIndex = 0;
            SemanticChunkKind kind = SemanticChunkKind::body;
            SearchField field = SearchField::body;
            std::vector<std::string> headingPath;
            std::string sourceText;
            std::int64_t sourceUTF16Offset = 0;
            std::int64_t sourceUTF16Length = 0;
            std::optional<double> startSecond;
            std::string relativePath;
            std::string title;
            std::string kindRaw;
            SearchTime modifiedAt;
            bool operator==(const Metadata&) const = default;
        };

        std::string documentID;
        std::int64_t chunkIndex = 0;
        SemanticChunkKind kind = SemanticChunkKind::body;
        SearchField field = SearchField::body;
        std::vector<std::string> headingPath;
        std::string sourceText;
        std::int64_t sourceUTF16Offset = 0;
        std::int64_t sourceUTF16Length = 0;
        std::optional<double> startSecond;
        float similarity = 0.0f;
        std::string relativePath;
        std::string title;
        std::string kindRaw;
        SearchTime modifiedAt;
        bool operator==(const ChunkMatch&) const = default;
    };

    struct ScanResult {
        std::vector<ChunkMatch> matches;
        /// Chunk rows compared (those of a wrong BLOB length included).
        std::int64_t evaluated = 0;
        /// More chunks qualified than the limit kept.
        bool truncated = false;
    };

    /// Opens or creates the file of `libraryID` (trimmed; 1 to 1024
    /// characters) and `descriptor` under `directory`/WorkspaceSemanticIndex.
    /// A new file gets its schema, metadata and version in one transaction; an
    /// existing one must match library and model, else it is refused and left
    /// as it is.
    static SemanticResult<std::unique_ptr<SemanticVectorStore>> open(const std::filesystem::path& directory,
                                                                      std::string_view libraryID,
                                                                      SemanticEmbeddingModelDescriptor descriptor,
                                                                      std::int64_t strategyVersion);

    /// The file a library and model are kept in (no check of the inputs
    /// beyond trimming the library id).
    static std::filesystem::path fileURL(const std::filesystem::path& directory, std::string_view trimmedLibraryID,
                                         const SemanticEmbeddingModelDescriptor& descriptor, std::int64_t strategyVersion);

    ~SemanticVectorStore();
    SemanticVectorStore(const SemanticVectorStore&) = delete;
    SemanticVectorStore& operator=(const SemanticVectorStore&) = delete;

    /// Closes the connection; later operations fail with "database closed" (21).
    void close();

    const std::string& libraryID() const { return libraryID_; }
    const SemanticEmbeddingModelDescriptor& descriptor() const { return descriptor_; }
    std::int64_t strategyVersion() const { return strategyVersion_; }
    const std::filesystem::path& url() const { return url_; }

    // ---- Rows ------------------------------------------------------------

    /// Every document row, in SQLite's order.
    SemanticResult<std::vector<SemanticStoredDocument>> allDocuments();
    /// The id of every document row, in SQLite's order.
    SemanticResult<std::vector<std::string>> documentIDs();
    /// Replaces a document and all its chunks in one transaction.
    SemanticStatus replaceDocument(const std::string& id, const std::string& relativePath, const std::string& title,
                                   const std::string& kindRaw, SearchTime modifiedAt, const std::string& semanticHash,
                                   const std::vector<SemanticPreparedChunk>& chunks);
    /// Rewrites path, title, kind and date of one row; no row is no failure.
    SemanticStatus updateMetadata(const std::string& id, const std::string& relativePath, const std::string& title,
                                  const std::string& kindRaw, SearchTime modifiedAt);
    /// Deletes the given documents with their chunks; the number that existed.
    SemanticResult<std::int64_t> deleteDocuments(const std::vector<std::string>& ids);
    /// Deletes every row; chunk row ids keep growing afterwards.
    SemanticStatus removeAll();
    SemanticResult<std::int64_t> documentCount();
    SemanticResult<std::int64_t> chunkCount();

    /// Compares `query` (of the model's dimension, unit length) with every
    /// chunk the filter lets through. With `bestChunkPerDocument` false keeps
    /// the best `limit` chunks; with true the best chunk of each document.
    /// Sorted by similarity, highest first.
    SemanticResult<ScanResult> scanChunks(const std::vector<float>& query, const std::optional<SearchFilter>& filter,
                                          std::int64_t limit, bool bestChunkPerDocument, float minimumSimilarity);

    /// Reports the first of: orphan chunks, documents without chunks, chunks
    /// of a wrong BLOB length, and with `deep` a non-finite or zero vector.
    SemanticStatus checkIntegrity(bool deep);

    /// The clause after the scan's join for `filter`, numbering parameters
    /// from `firstParameter` and appending their values in order.
    static std::string filterSQL(const std::optional<SearchFilter>& filter, int firstParameter,
                                 std::vector<SearchSQLValue>& bindings);

private:
    SemanticVectorStore(std::shared_ptr<SearchDatabase> database, std::string libraryID,
                        SemanticEmbeddingModelDescriptor descriptor, std::int64_t strategyVersion,
                        std::filesystem::path url);

    SemanticStatus prepareSchema();
    SemanticStatus createSchema();
    SemanticStatus checkMetadata();
    SemanticResult<std::optional<std::string>> metadataValue(const std::string& key);
    SemanticResult<SemanticBlobStatement> prepare(const std::string& sql);
    SemanticStatus execute(const std::string& sql);
    SemanticStatus rollback(SemanticError error);
    SemanticResult<std::map<std::int64_t, ChunkMatch::Metadata>> chunkMetadata(const std::vector<std::int64_t>& rowIDs);
    SemanticStatus validateEmbeddings();
    std::size_t blobBytes() const { return static_cast<std::size_t>(descriptor_.dimension) * 2; }

    std::shared_ptr<SearchDatabase> database_;
    std::string libraryID_;
    SemanticEmbeddingModelDescriptor descriptor_;
    std::int64_t strategyVersion_;
    std::filesystem::path url_;
};

namespace detail {
/// Test seam: called after each statement of the schema creation with its
/// 0-based position, so a test can stop a process half way.
void setSchemaStepHookForTesting(void (*hook)(int step));
}  // namespace detail

}  // namespace sorvane::workspace
