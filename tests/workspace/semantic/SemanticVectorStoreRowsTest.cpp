/*
 * Checks what a store does with rows: scanning by similarity, filtering, replacing, deleting and
 * reporting damage. The fixture opens one four-dimensional store per test, and put() fills it with
 * documents whose vectors have a chosen similarity to a fixed query, so expected scores can be
 * written down directly. Results are read back through the store or with the sqlite3 program, and
 * damage is planted through a second connection. The last test has a separate sqlite3 process hold
 * the write lock to make a write fail.
 */
#include "SemanticStoreTestSupport.h"

#include "support/ProgramRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

// Handed to posix_spawn so that sqlite3 runs with this process's environment.
extern char** environ;

namespace sorvane::workspace::test {
namespace {

// A unit vector whose dot product with e0 is `similarity`.
std::vector<float> withSimilarity(float similarity)
{
    // For 0.6 the second component is the root of 1 - 0.36, which is 0.8, and 0.36 + 0.64 gives
    // length 1. The argument must lie between -1 and 1, or the root is NaN.
    return {similarity, std::sqrt(1.0f - similarity * similarity), 0.0f, 0.0f};
}

// Along the first axis, so a chunk's similarity is simply its first component.
const std::vector<float> kQuery{1.0f, 0.0f, 0.0f, 0.0f};

class SemanticStoreRowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        auto opened = SemanticVectorStore::open(dir.path(), "lib", testDescriptor(), 1);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // store without checking it.
        ASSERT_TRUE(opened.ok()) << opened.error().description();
        store = std::move(*opened);
    }

    void put(const std::string& id, std::vector<SemanticPreparedChunk> chunks, std::string path = {},
             SearchRecordKind kind = SearchRecordKind::document, double modified = 1000.0)
    {
        // The path, title and hash all derive from the id, which lets tests state them without
        // passing them in. A path is given just where the folder matters.
        if (path.empty()) path = id + ".md";
        auto status = store->replaceDocument(id, path, "Title " + id, std::string(rawValue(kind)),
                                             searchTimeFromSeconds(modified), "hash-" + id, chunks);
        ASSERT_TRUE(status.ok()) << status.error().description();
    }

    std::vector<float> similarities(const SemanticVectorStore::ScanResult& result)
    {
        std::vector<float> out;
        // Embeddings are stored as 16-bit floats, so 0.9 comes back as about 0.8999. Rounding to
        // two places makes it comparable with the literal.
        for (const auto& match : result.matches) out.push_back(std::round(match.similarity * 100.0f) / 100.0f);
        return out;
    }

    std::vector<std::string> documentsMatching(const SearchFilter& filter)
    {
        // The per-document mode yields one match per document and does not apply the limit of 0.
        // The threshold of -1 admits any unit vector, so the filter alone decides the result.
        auto scan = store->scanChunks(kQuery, filter, 0, true, -1.0f);
        EXPECT_TRUE(scan.ok());
        std::vector<std::string> ids;
        for (const auto& match : scan->matches) ids.push_back(match.documentID);
        // The matches come in scan order, and the test documents often tie. Sorting by id makes
        // the lists comparable.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    sorvane::test::TempDir dir;
    std::unique_ptr<SemanticVectorStore> store;
};

TEST_F(SemanticStoreRowsTest, TopScanKeepsTheBestChunks)
{
    put("a", {preparedChunk(withSimilarity(0.9f)), preparedChunk(withSimilarity(0.5f))});
    put("b", {preparedChunk(withSimilarity(0.7f)), preparedChunk(withSimilarity(0.8f))});

    // The best two come from different documents, 0.9 from "a" and 0.8 from "b", so this mode
    // ranks chunks and not documents. All four are evaluated, and two are dropped.
    auto two = store->scanChunks(kQuery, std::nullopt, 2, false, 0.0f);
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(similarities(*two), (std::vector<float>{0.9f, 0.8f}));
    EXPECT_TRUE(two->truncated);
    EXPECT_EQ(two->evaluated, 4);

    // A limit equal to the number of chunks drops nothing, so the result is not marked truncated.
    auto four = store->scanChunks(kQuery, std::nullopt, 4, false, 0.0f);
    EXPECT_EQ(similarities(*four), (std::vector<float>{0.9f, 0.8f, 0.7f, 0.5f}));
    EXPECT_FALSE(four->truncated);

    // A limit of 0 returns nothing here, but chunks were left out, so the result still counts as
    // truncated.
    auto none = store->scanChunks(kQuery, std::nullopt, 0, false, 0.0f);
    EXPECT_TRUE(none->matches.empty());
    EXPECT_TRUE(none->truncated);

    const auto& best = two->matches.front();
    EXPECT_EQ(best.documentID, "a");
    EXPECT_EQ(best.chunkIndex, 0);
    EXPECT_EQ(best.title, "Title a");
    EXPECT_EQ(best.relativePath, "a.md");
    EXPECT_EQ(best.kindRaw, "document");
    EXPECT_EQ(best.modifiedAt, searchTimeFromSeconds(1000.0));
}

TEST_F(SemanticStoreRowsTest, PerDocumentScanTakesTheSmallerRowIDOnTies)
{
    // Both chunks score 0.6, so the score cannot choose between them; "first" is inserted first
    // and has the smaller row id.
    put("a", {preparedChunk(withSimilarity(0.6f), "first"), preparedChunk(withSimilarity(0.6f), "second")});
    put("b", {preparedChunk(withSimilarity(0.8f))});
    // One match per document comes back, best first: 0.8 for "b", then 0.6 for "a". The unused
    // chunk of "a" does not make the scan truncated.
    auto scan = store->scanChunks(kQuery, std::nullopt, 0, true, 0.0f);
    ASSERT_TRUE(scan.ok());
    ASSERT_EQ(scan->matches.size(), 2u);
    EXPECT_EQ(scan->matches[0].documentID, "b");
    EXPECT_EQ(scan->matches[1].sourceText, "first");
    EXPECT_FALSE(scan->truncated);
}

TEST_F(SemanticStoreRowsTest, ShortBlobsAndNegativeProductsAreNeverReturned)
{
    put("a", {preparedChunk(withSimilarity(0.5f)), preparedChunk({-1.0f, 0.0f, 0.0f, 0.0f})});
    // The blob has 6 bytes, while four components of 2 bytes each need 8. It is inserted from
    // outside because the tests' own helpers build full-length vectors.
    rawExecute(store->url(),
               "INSERT INTO semantic_chunks (document_id, chunk_index, kind, field, source_text, source_utf16_offset,"
               " source_utf16_length, embedding) VALUES ('a', 2, 'body', 'body', 'short', 0, 5, x'003C003C003C')");
    auto scan = store->scanChunks(kQuery, std::nullopt, 10, false, 0.0f);
    ASSERT_TRUE(scan.ok());
    // The count covers the three rows looked at, including the short blob and the chunk scoring
    // -1. Just the 0.5 chunk becomes a match.
    EXPECT_EQ(scan->evaluated, 3);
    EXPECT_EQ(similarities(*scan), std::vector<float>{0.5f});
    auto integrity = store->checkIntegrity(false);
    ASSERT_FALSE(integrity.ok());
    // The integrity check names the short blob even without its deeper mode; the negative vector
    // is not a fault.
    EXPECT_EQ(integrity.error(), SemanticError::database("1 chunks with wrong blob length", 11));
}

TEST_F(SemanticStoreRowsTest, FilterClauseText)
{
    SearchFilter filter;
    // The kinds are bound as image, then video, whatever order they are listed in here, so the
    // clause text stays stable.
    filter.kinds = std::set<SearchRecordKind>{SearchRecordKind::video, SearchRecordKind::image};
    filter.pathPrefix = " notes ";
    filter.modifiedAfter = searchTimeFromSeconds(10.0);
    filter.modifiedBefore = searchTimeFromSeconds(20.0);
    std::vector<SearchSQLValue> bindings;
    EXPECT_EQ(SemanticVectorStore::filterSQL(filter, 1, bindings),
              " WHERE d.kind IN (?1, ?2) AND (d.relative_path = ?3 OR substr(d.relative_path, 1, length(?3) + 1) = ?4) AND "
              "d.modified_at >= ?5 AND d.modified_at <= ?6");
    // The bindings follow the placeholder numbers. The prefix is trimmed and bound twice: ?3 is
    // "notes" for the document at that very path, and ?4 is "notes/" for those below it. The
    // substr takes length 5 + 1 characters, so "notes/x" matches and "notesbook" does not.
    EXPECT_EQ(bindings, (std::vector<SearchSQLValue>{{"image"}, {"video"}, {"notes"}, {"notes/"}, {10.0}, {20.0}}));

    struct Case {
        SearchFilter filter;
        std::string clause;
    };
    SearchFilter beforeOnly;
    beforeOnly.modifiedBefore = searchTimeFromSeconds(5.0);
    // A blank prefix and an empty set of kinds mean no restriction, so no WHERE appears. An empty
    // set does not mean that nothing matches.
    SearchFilter blanks;
    blanks.pathPrefix = "  ";
    blanks.kinds = std::set<SearchRecordKind>{};
    SearchFilter escaped;
    // Backslash, percent and underscore are LIKE's special characters. The clause compares with =
    // and substr, so they need no escaping and are bound as they stand.
    escaped.pathPrefix = "a\\%_";
    for (const auto& c : {Case{beforeOnly, " WHERE d.modified_at <= ?1"}, Case{blanks, ""},
                          Case{escaped, " WHERE (d.relative_path = ?1 OR substr(d.relative_path, 1, length(?1) + 1) = ?2)"}}) {
        std::vector<SearchSQLValue> values;
        EXPECT_EQ(SemanticVectorStore::filterSQL(c.filter, 1, values), c.clause);
    }
    std::vector<SearchSQLValue> values;
    SemanticVectorStore::filterSQL(escaped, 1, values);
    EXPECT_EQ(values[1], SearchSQLValue{"a\\%_/"});
    EXPECT_EQ(SemanticVectorStore::filterSQL(std::nullopt, 1, values), "");
}

TEST_F(SemanticStoreRowsTest, FiltersSelectDocuments)
{
    put("self", {preparedChunk(withSimilarity(0.5f))}, "a_b");
    put("below", {preparedChunk(withSimilarity(0.5f))}, "a_b/x");
    // Would match the prefix "a_b" if the underscore were taken as a wildcard.
    put("lookalike", {preparedChunk(withSimilarity(0.5f))}, "axb/c");
    put("upper", {preparedChunk(withSimilarity(0.5f))}, "A_B/y.md", SearchRecordKind::video, 3000.0);

    SearchFilter prefix;
    prefix.pathPrefix = "a_b";
    // Folder names differing only in case are different folders.
    EXPECT_EQ(documentsMatching(prefix), (std::vector<std::string>{"below", "self"}));
    prefix.pathPrefix = "A_B";
    EXPECT_EQ(documentsMatching(prefix), std::vector<std::string>{"upper"});

    SearchFilter kinds;
    kinds.kinds = std::set<SearchRecordKind>{SearchRecordKind::video};
    EXPECT_EQ(documentsMatching(kinds), std::vector<std::string>{"upper"});

    SearchFilter dates;
    // Both bounds are the exact time of three documents, so this passes just if each bound
    // includes its own value. The fourth, at 3000, falls outside.
    dates.modifiedAfter = searchTimeFromSeconds(1000.0);
    dates.modifiedBefore = searchTimeFromSeconds(1000.0);
    EXPECT_EQ(documentsMatching(dates), (std::vector<std::string>{"below", "lookalike", "self"}));
}

TEST_F(SemanticStoreRowsTest, ChunkRowsReadBack)
{
    SemanticPreparedChunk withPath = preparedChunk(withSimilarity(0.9f), "\u00e9", {"Guide", "Set/up"});
    withPath.chunk.kind = SemanticChunkKind::segment;
    withPath.chunk.startSecond = 2.5;
    withPath.chunk.sourceUTF16Offset = 7;
    // Neither chunk sets a UTF-16 length, so the stored one must follow from the text: the
    // accented letter is 1 unit and the emoji is a surrogate pair, 2 units.
    put("a", {withPath, preparedChunk(withSimilarity(0.8f), "\U0001F600")});
    // The third column shows that an empty heading path is stored as NULL, not as an empty JSON
    // list.
    EXPECT_EQ(sqlite3Output(store->url(),
                            "SELECT chunk_index, kind, heading_path_json IS NULL, source_utf16_length FROM semantic_chunks"),
              "0|segment|0|1\n1|body|1|2\n");

    auto scan = store->scanChunks(kQuery, std::nullopt, 10, false, 0.0f);
    ASSERT_EQ(scan->matches.size(), 2u);
    // The slash in "Set/up" must survive, so the path is kept as separate parts and not joined
    // with slashes.
    EXPECT_EQ(scan->matches[0].headingPath, (std::vector<std::string>{"Guide", "Set/up"}));
    EXPECT_EQ(scan->matches[0].kind, SemanticChunkKind::segment);
    EXPECT_EQ(scan->matches[0].startSecond, 2.5);
    EXPECT_EQ(scan->matches[0].sourceUTF16Offset, 7);
    EXPECT_TRUE(scan->matches[1].headingPath.empty());
    EXPECT_EQ(scan->matches[1].startSecond, std::nullopt);

    // Hits both rows. Broken JSON reads as an empty heading path, and an unknown kind or field
    // reads as body; the first row was a segment before, so its change to body is the fallback at
    // work. A damaged row must not make the scan fail.
    rawExecute(store->url(), "UPDATE semantic_chunks SET heading_path_json = '[broken', kind = 'Body', field = 'headline'");
    scan = store->scanChunks(kQuery, std::nullopt, 10, false, 0.0f);
    for (const auto& match : scan->matches) {
        EXPECT_TRUE(match.headingPath.empty());
        EXPECT_EQ(match.kind, SemanticChunkKind::body);
        EXPECT_EQ(match.field, SearchField::body);
    }
}

TEST_F(SemanticStoreRowsTest, ReplaceDeleteAndRemoveAll)
{
    // The chunk table is declared AUTOINCREMENT, so SQLite does not hand out a row id again after
    // its row is deleted. That lets the ids show which inserts took place.
    auto rowIDs = [&] { return sqlite3Output(store->url(), "SELECT group_concat(rowid) FROM semantic_chunks"); };
    put("a", {preparedChunk(withSimilarity(0.9f)), preparedChunk(withSimilarity(0.8f))});
    put("a", {preparedChunk(withSimilarity(0.7f))});
    // The first put took rows 1 and 2. The second removed both and inserted row 3, rather than
    // updating in place.
    EXPECT_EQ(rowIDs(), "3\n");
    // The join has no condition, but with one row in each table it gives one line.
    EXPECT_EQ(sqlite3Output(store->url(), "SELECT chunk_index, chunk_count FROM semantic_chunks JOIN semantic_documents"),
              "0|1\n");

    put("b", {preparedChunk(withSimilarity(0.5f))});
    put("c", {preparedChunk(withSimilarity(0.5f))});
    auto documents = store->allDocuments();
    ASSERT_TRUE(documents.ok());
    ASSERT_EQ(documents->size(), 3u);
    EXPECT_EQ((*documents)[0], (SemanticStoredDocument{"a", "hash-a", "a.md", "Title a", "document", searchTimeFromSeconds(1000.0)}));

    ASSERT_TRUE(store->updateMetadata("b", "moved.md", "New", "image", searchTimeFromSeconds(5.0)).ok());
    // An unknown id is not an error and adds no document.
    ASSERT_TRUE(store->updateMetadata("unknown", "x", "x", "other", searchTimeFromSeconds(5.0)).ok());
    // The semantic hash is untouched, since the metadata update changes no text that was embedded.
    EXPECT_EQ(sqlite3Output(store->url(), "SELECT relative_path, title, kind, modified_at, semantic_hash FROM semantic_documents WHERE id = 'b'"),
              "moved.md|New|image|5.0|hash-b\n");

    EXPECT_EQ(*store->deleteDocuments({}), 0);
    // The result counts documents removed: "b" counts once although it is listed twice, and the
    // unknown id adds nothing.
    EXPECT_EQ(*store->deleteDocuments({"b", "unknown", "b"}), 1);
    EXPECT_EQ(*store->documentCount(), 2);
    EXPECT_EQ(*store->deleteDocuments({"a", "c"}), 2);
    EXPECT_EQ(*store->chunkCount(), 0);

    put("d", {preparedChunk(withSimilarity(0.5f))});
    ASSERT_TRUE(store->removeAll().ok());
    EXPECT_EQ(*store->documentCount(), 0);
    EXPECT_EQ(*store->chunkCount(), 0);
    put("e", {preparedChunk(withSimilarity(0.5f))});
    // Rows 4, 5 and 6 went to "b", "c" and "d". The next id is 7, so removeAll keeps the sequence
    // going rather than starting again at 1.
    EXPECT_EQ(rowIDs(), "7\n");
}

TEST_F(SemanticStoreRowsTest, IntegrityReport)
{
    EXPECT_TRUE(store->checkIntegrity(true).ok());
    // Writing a document without chunks succeeds; the integrity check is what reports it.
    put("empty", {});
    EXPECT_EQ(store->checkIntegrity(false).error(), SemanticError::database("1 documents with zero chunks", 11));
    // Clears the planted fault, so that the next check can report just the one that follows.
    ASSERT_EQ(*store->deleteDocuments({"empty"}), 1);

    put("a", {preparedChunk(withSimilarity(0.5f))});
    // Removing the document row from outside leaves its chunk without an owner.
    rawExecute(store->url(), "DELETE FROM semantic_documents");
    EXPECT_EQ(store->checkIntegrity(false).error(), SemanticError::database("1 orphan chunks", 11));
    // Must clear the orphan chunk too, although no document row points to it any more.
    ASSERT_TRUE(store->removeAll().ok());

    // The store accepts a zero vector as given. Its blob has the right length, so the check passes
    // with false and finds the vector with true, which looks at the values.
    put("zero", {preparedChunk({0.0f, 0.0f, 0.0f, 0.0f})});
    EXPECT_TRUE(store->checkIntegrity(false).ok());
    EXPECT_EQ(store->checkIntegrity(true).error(), SemanticError::database("chunk with non-finite or zero embedding", 11));

    // Comes last because the store stays closed. Later calls return an error instead of crashing.
    store->close();
    EXPECT_EQ(store->checkIntegrity(false).error(), SemanticError::database("database closed", 21));
    EXPECT_EQ(store->documentCount().error(), SemanticError::database("database closed", 21));
}

// Another program holding the write lock past the busy time-out makes a
// write fail with SQLite's busy error, and the file keeps what it had.
TEST_F(SemanticStoreRowsTest, WriterOfAnotherProcessMakesReplaceFailBusy)
{
    // Gives the store content whose survival can be checked after the failed write.
    put("a", {preparedChunk(withSimilarity(0.5f))});
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps the original descriptors out of the child. If it inherited the write end of
    // its own input pipe, it would not see the end of input and the final wait would hang.
    ASSERT_EQ(pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates on 0 and 1 do not carry the close-on-exec flag, so they stay open as the
    // input and output of sqlite3.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    const std::string file = store->url().string();
    char* argv[] = {const_cast<char*>("/usr/bin/sqlite3"), const_cast<char*>(file.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. While it still held the output's write end, a read
    // would block instead of returning 0 after the child's death.
    close(toChild[0]);
    close(fromChild[1]);

    // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write. The printed
    // word follows it, which tells the parent when to go on.
    const std::string script = "BEGIN IMMEDIATE;\n.print locked\n";
    ASSERT_EQ(write(toChild[1], script.data(), script.size()), static_cast<ssize_t>(script.size()));
    std::string seen;
    char buffer[64];
    // A pipe may deliver the line in pieces, so the text is collected until the whole word is
    // there.
    while (seen.find("locked\n") == std::string::npos) {
        const ssize_t n = read(fromChild[0], buffer, sizeof buffer);
        ASSERT_GT(n, 0) << "sqlite3 ended before taking the lock";
        seen.append(buffer, static_cast<std::size_t>(n));
    }

    // Runs while the other process still has its transaction open, so the call waits out the busy
    // time and then returns the error.
    auto status = store->replaceDocument("b", "b.md", "B", "document", searchTimeFromSeconds(1.0), "h",
                                         {preparedChunk(withSimilarity(0.5f))});
    ASSERT_FALSE(status.ok());
    const auto* database = status.error().as<SemanticError::Database>();
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->code, SQLITE_BUSY);

    // End of input makes sqlite3 exit, which drops its open transaction and the lock. This must
    // come before waitpid, or both processes would wait for each other.
    close(toChild[1]);
    close(fromChild[0]);
    int exitStatus = 0;
    waitpid(child, &exitStatus, 0);
    // Still the one document and one chunk from the start: the failed replace left no part of "b"
    // behind.
    EXPECT_EQ(*store->documentCount(), 1);
    EXPECT_EQ(*store->chunkCount(), 1);
}

}  // namespace
}  // namespace sorvane::workspace::test
