/*
 * Checks the index file on disk and the rules for what may go into it. The store tests prepare or
 * alter a file with the sqlite3 tool, open it through the actor, and then inspect the file again
 * from outside, so they see what was really stored. They cover the exact schema, the tie between
 * file and library id, the refusal of files that cannot be used, and the migrations from versions
 * 1 and 2 to 3. The remaining tests need no file: they check the limits on a record and which
 * fields its fingerprint depends on.
 */
#include "SearchIndexTestSupport.h"

#include "workspace/search/SearchIndexSchema.h"
#include "workspace/search/SearchRecordValidation.h"

#include "platform/crypto/Sha256.h"

using namespace sorvane::workspace;
using namespace sorvane::workspace::test;

namespace {

// This is the output of the tool's .schema command, so spacing and line breaks count. The trailing
// comment with the column list is added by the tool for virtual tables. Quotes are doubled because
// the tokenizer options sit inside an SQL string.
const std::string kExpectedSchema =
    "CREATE TABLE search_meta (\n    key TEXT PRIMARY KEY,\n    value TEXT NOT NULL\n);\n"
    "CREATE TABLE search_records (\n    id TEXT PRIMARY KEY,\n    relative_path TEXT NOT NULL,\n    title TEXT NOT NULL,\n"
    "    summary TEXT NOT NULL,\n    body TEXT NOT NULL,\n    kind TEXT NOT NULL,\n    modified_at REAL NOT NULL,\n"
    "    content_hash TEXT NOT NULL,\n    index_fingerprint TEXT NOT NULL,\n    segments_json TEXT,\n"
    "    indexed_at REAL NOT NULL\n);\n"
    "CREATE VIRTUAL TABLE search_records_fts USING fts5(\n    title, path, summary, body,\n"
    "    tokenize = 'unicode61 categories ''L* N* Co So'' tokenchars ''" + searchTokenCharacters() + "'''\n)\n"
    "/* search_records_fts(title,path,summary,body) */;\n";

// A version-1 file as an older build wrote it: no fingerprint column.
void writeVersion1File(const std::filesystem::path& file, const std::string& libraryID, const std::string& extraSql = {})
{
    // The tool does not create missing folders, so the parent must exist before the file is
    // written.
    std::filesystem::create_directories(file.parent_path());
    // Row a has a full-text row while b and c have none; b carries segments, and c has an unknown
    // kind and unreadable segments. The extra SQL runs last, after the rows are in, so a trigger
    // passed there cannot disturb the set-up.
    const std::string sql =
        "CREATE TABLE search_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "CREATE TABLE search_records (id TEXT PRIMARY KEY, relative_path TEXT NOT NULL, title TEXT NOT NULL,"
        " summary TEXT NOT NULL, body TEXT NOT NULL, kind TEXT NOT NULL, modified_at REAL NOT NULL,"
        " content_hash TEXT NOT NULL, segments_json TEXT, indexed_at REAL NOT NULL);"
        "CREATE VIRTUAL TABLE search_records_fts USING fts5(title, path, summary, body, tokenize = 'unicode61');"
        "INSERT INTO search_meta VALUES ('library_id', '" + libraryID + "');"
        "INSERT INTO search_records VALUES ('a', 'a.md', 'T', '', 'xy', 'document', 1.0, 'h1', NULL, 2.0);"
        "INSERT INTO search_records VALUES ('b', 'b.md', 'Video', '', '', 'video', 1.0, 'h2',"
        R"( '[{\"text\":\"seen\",\"startSecond\":3}]', 2.0);)"
        "INSERT INTO search_records VALUES ('c', 'c.md', 'Broken', '', '', 'strange', 1.0, 'h3', 'not json', 2.0);"
        "INSERT INTO search_records_fts(rowid, title, path, summary, body) VALUES (1, 't', 'a md', '', 'xy');"
        "PRAGMA user_version = 1;" + extraSql;
    sqlite3Output(file, sql);
}

// Gives these tests their own suite name on the shared fixture.
class SearchIndexStore : public SearchIndexFixture {};

}  // namespace

TEST_F(SearchIndexStore, NewFileHoldsExactlyTheSchemaAndTheLibraryID)
{
    auto index = openIndex("  library-one\n");
    ASSERT_TRUE(index);
    const auto file = index->databaseFileURL();
    // The file name comes from the trimmed id: the first 24 hex digits of its SHA-256. The spaces
    // and the newline passed to openIndex have no part in it.
    EXPECT_EQ(file, dir / ("WorkspaceSearchIndex/library-" + sorvane::platform::sha256Hex("library-one").substr(0, 24) + ".sqlite"));
    // The index is let go before the tool looks at its file.
    index.reset();
    // The three tables as created; the rest of .schema is FTS5's own shadow tables.
    EXPECT_EQ(sqlite3Output(file, ".schema search_meta") + sqlite3Output(file, ".schema search_records") +
                  sqlite3Output(file, ".schema search_records_fts"),
              kExpectedSchema);
    // Counts just the three tables. The escape makes the underscores literal, since a bare
    // underscore in LIKE matches any character; it drops the shadow tables but keeps
    // search_records_fts, which has no further underscore. Automatic indexes for the text keys
    // have no SQL and drop out through the null test.
    EXPECT_EQ(sqlite3Output(file, "SELECT COUNT(*) FROM sqlite_master WHERE sql IS NOT NULL AND name NOT LIKE 'search\\_records\\_fts\\_%' ESCAPE '\\'"),
              "3\n");
    EXPECT_EQ(sqlite3Output(file, "PRAGMA user_version"), "3\n");
    EXPECT_EQ(sqlite3Output(file, "SELECT key || '=' || value FROM search_meta"), "library_id=library-one\n");
    // The bare id finds the same file.
    auto again = openIndex("library-one");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->databaseFileURL(), file);
}

TEST_F(SearchIndexStore, LibraryIDsAreCheckedByCharacters)
{
    const std::string longest(1024, 'x');
    EXPECT_TRUE(openIndex(longest));
    // 1024 clusters of two scalars each pass as well.
    std::string accented;
    // This makes 2048 scalars and 3072 bytes of UTF-8, but still 1024 characters as a reader sees
    // them, which is exactly the limit.
    for (int i = 0; i < 1024; ++i) accented += "e\u0301";
    EXPECT_TRUE(openIndex(accented));

    // The first id is still 1025 characters after trimming, one too many, and the second is empty
    // after trimming.
    for (const std::string& id : {std::string(" ") + std::string(1025, 'y'), std::string(" \n\t"), std::string()}) {
        auto opened = SearchIndexActor::open(dir.path(), id, {}, context.get_executor());
        ASSERT_FALSE(opened);
        // The error carries the id as the caller gave it, surrounding whitespace included, not the
        // trimmed form.
        EXPECT_EQ(std::get<SearchError>(opened.error()), SearchError::invalidLibraryID(id));
    }
}

TEST_F(SearchIndexStore, FileOfAnotherLibraryIsRefused)
{
    auto index = openIndex("mine");
    ASSERT_TRUE(index);
    const auto file = index->databaseFileURL();
    index.reset();
    // The file name depends on the requested id alone, so opening "mine" finds this file again and
    // only the stored id can reveal the mismatch.
    sqlite3Output(file, "UPDATE search_meta SET value = 'theirs'");
    auto opened = SearchIndexActor::open(dir.path(), "mine", {}, context.get_executor());
    ASSERT_FALSE(opened);
    EXPECT_EQ(std::get<SearchError>(opened.error()), SearchError::libraryMismatch("theirs", "mine"));

    sqlite3Output(file, "DELETE FROM search_meta");
    opened = SearchIndexActor::open(dir.path(), "mine", {}, context.get_executor());
    ASSERT_FALSE(opened);
    // A missing id is not treated as a new file to be claimed. Code 11 is SQLITE_CORRUPT.
    EXPECT_EQ(std::get<SearchError>(opened.error()), SearchError::database("search_meta is missing the library id", 11));
}

TEST_F(SearchIndexStore, NewerOrUnversionedFilesAreRefusedAndLeftAlone)
{
    // The same function that names the file for the index gives the path, so open finds what is
    // prepared here.
    const auto file = searchIndexFileURL(dir.path(), "lib");
    std::filesystem::create_directories(file.parent_path());
    // Version 4 is one above the current 3. The table keep is there to show afterwards that
    // nothing was added or dropped.
    sqlite3Output(file, "CREATE TABLE keep(x); PRAGMA user_version = 4;");
    auto opened = SearchIndexActor::open(dir.path(), "lib", {}, context.get_executor());
    ASSERT_FALSE(opened);
    EXPECT_EQ(std::get<SearchError>(opened.error()), SearchError::unsupportedDatabaseVersion(4));
    EXPECT_EQ(std::get<SearchError>(opened.error()).description(),
              "Search index database schema version 4 is newer than supported.");
    EXPECT_EQ(sqlite3Output(file, "PRAGMA user_version"), "4\n");
    EXPECT_EQ(sqlite3Output(file, ".tables"), "keep\n");

    // Version 0 is also what a brand-new file reports, so the tables already present are what make
    // this one unacceptable.
    sqlite3Output(file, "PRAGMA user_version = 0; CREATE TABLE search_records(x);");
    opened = SearchIndexActor::open(dir.path(), "lib", {}, context.get_executor());
    ASSERT_FALSE(opened);
    EXPECT_EQ(std::get<SearchError>(opened.error()), SearchError::database("unversioned search index database", 11));
}

TEST_F(SearchIndexStore, VersionOneFileMigratesWithFingerprintsOfItsRows)
{
    const auto file = searchIndexFileURL(dir.path(), "lib");
    writeVersion1File(file, "lib");
    {
        auto index = openIndex("lib");
        ASSERT_TRUE(index);
    }
    EXPECT_EQ(sqlite3Output(file, "PRAGMA user_version"), "3\n");

    // In these initialisers the body comes before the summary, the reverse of the table's columns.
    // Times and content hashes do not enter the fingerprint, so the empty time does no harm.
    SearchRecord a{"a", "a.md", "T", "xy", "", SearchRecordKind::document, {}, "h1", std::nullopt};
    SearchRecord b{"b", "b.md", "Video", "", "", SearchRecordKind::video, {}, "h2",
                   std::vector<SearchRecordSegment>{{"seen", 3.0}}};
    // Unknown kinds count as other; undecodable segments as none.
    SearchRecord c{"c", "c.md", "Broken", "", "", SearchRecordKind::other, {}, "h3", std::nullopt};
    EXPECT_EQ(sqlite3Output(file, "SELECT index_fingerprint FROM search_records ORDER BY id"),
              indexFingerprint(a) + "\n" + indexFingerprint(b) + "\n" + indexFingerprint(c) + "\n");
    // Spells out the hashed text: title, path, summary, body and kind, each preceded by its
    // length, then 0 for a record without segments. The lengths keep neighbouring fields apart, so
    // "ab" and "c" cannot hash like "a" and "bc".
    EXPECT_EQ(indexFingerprint(a), sorvane::platform::sha256Hex("1:T\n4:a.md\n0:\n2:xy\n8:document\n0\n"));
}

TEST_F(SearchIndexStore, FailedMigrationLeavesAVersionOneFileThatMigratesLater)
{
    const auto file = searchIndexFileURL(dir.path(), "lib");
    // The trigger aborts any update of a record, which stops the migration when it writes to the
    // existing rows.
    writeVersion1File(file, "lib",
                      "CREATE TRIGGER refuse BEFORE UPDATE ON search_records BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    auto opened = SearchIndexActor::open(dir.path(), "lib", {}, context.get_executor());
    ASSERT_FALSE(opened);
    // The trigger's own message comes through, with the code of SQLITE_CONSTRAINT.
    EXPECT_EQ(std::get<SearchError>(opened.error()), SearchError::database("refused", 19));
    EXPECT_EQ(sqlite3Output(file, "PRAGMA user_version"), "1\n");
    // Version 1 together with a missing column shows that the migration is undone as a whole. A
    // column left behind would get in the way of the next attempt to add it.
    EXPECT_EQ(sqlite3Output(file, "SELECT COUNT(*) FROM pragma_table_info('search_records') WHERE name = 'index_fingerprint'"),
              "0\n");

    // With the obstacle gone, the same file must migrate at the next opening with no repair in
    // between.
    sqlite3Output(file, "DROP TRIGGER refuse");
    EXPECT_TRUE(openIndex("lib"));
    EXPECT_EQ(sqlite3Output(file, "PRAGMA user_version"), "3\n");
}

TEST_F(SearchIndexStore, VersionTwoFileIsReindexedSoItsEmojiAreFound)
{
    // As the previous build wrote it: emoji left out of the full-text rows.
    const auto file = searchIndexFileURL(dir.path(), "lib");
    std::filesystem::create_directories(file.parent_path());
    // The records hold the emoji but their full-text rows do not, so a search can find them only
    // after the rows are rebuilt from the records. In b the emoji is in a segment, not in the
    // body.
    sqlite3Output(file,
                  "CREATE TABLE search_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                  "CREATE TABLE search_records (id TEXT PRIMARY KEY, relative_path TEXT NOT NULL, title TEXT NOT NULL,"
                  " summary TEXT NOT NULL, body TEXT NOT NULL, kind TEXT NOT NULL, modified_at REAL NOT NULL,"
                  " content_hash TEXT NOT NULL, index_fingerprint TEXT NOT NULL, segments_json TEXT, indexed_at REAL NOT NULL);"
                  "CREATE VIRTUAL TABLE search_records_fts USING fts5(title, path, summary, body, tokenize = 'unicode61');"
                  "INSERT INTO search_meta VALUES ('library_id', 'lib');"
                  "INSERT INTO search_records VALUES ('a', 'a.md', 'Party', '', 'fun 😀 time', 'document', 1.0, 'h1', 'f', NULL, 2.0);"
                  "INSERT INTO search_records VALUES ('b', 'b.md', 'Video', '', '', 'video', 1.0, 'h2', 'f',"
                  R"( '[{\"text\":\"flag 🇫🇷\",\"startSecond\":3}]', 2.0);)"
                  "INSERT INTO search_records_fts(rowid, title, path, summary, body) VALUES (1, 'party', 'a md', '', 'fun time');"
                  "INSERT INTO search_records_fts(rowid, title, path, summary, body) VALUES (2, 'video', 'b md', '', ' flag');"
                  "PRAGMA user_version = 2;");
    {
        auto index = openIndex("lib");
        ASSERT_TRUE(index);
        struct Case { std::string query; std::vector<std::string> ids; };
        // The emoji queries prove the rebuild; the plain words prove that it lost nothing that was
        // found before.
        for (const auto& c : {Case{"😀", {"a"}}, Case{"🇫🇷", {"b"}}, Case{"party", {"a"}}, Case{"flag", {"b"}}}) {
            auto response = run(index->search(c.query, std::nullopt, SearchSort::relevance, 10, 0));
            ASSERT_TRUE(response) << response.error().description();
            std::vector<std::string> found;
            for (const auto& hit : response->hits) found.push_back(hit.recordID);
            EXPECT_EQ(found, c.ids) << c.query;
        }
        EXPECT_TRUE(run(index->verifyIntegrity()));
    }
    EXPECT_EQ(sqlite3Output(file, "PRAGMA user_version"), "3\n");
    // The full-text table is created anew, since its tokenizer is fixed when the table is made.
    // The expected text is the schema from the virtual table to the end.
    EXPECT_EQ(sqlite3Output(file, ".schema search_records_fts"),
              kExpectedSchema.substr(kExpectedSchema.find("CREATE VIRTUAL TABLE")));
    // Fingerprints survive this migration. Had they been computed again, each "f" would have
    // become 64 hex digits.
    EXPECT_EQ(sqlite3Output(file, "SELECT id, index_fingerprint FROM search_records ORDER BY id"), "a|f\nb|f\n");
}

namespace {

// Makes count segments with equal text and no start time; the vector copies the one segment given
// to it.
std::vector<SearchRecordSegment> segments(std::size_t count, std::string text = "s")
{
    return std::vector<SearchRecordSegment>(count, SearchRecordSegment{std::move(text), std::nullopt});
}

// A change to an otherwise valid record and the error it must cause; nullopt means that the record
// must still pass.
struct ValidationCase {
    const char* name;
    std::function<void(SearchRecord&)> change;
    std::optional<SearchError> error;
};

class SearchRecordValidationCases : public testing::TestWithParam<ValidationCase> {};

TEST_P(SearchRecordValidationCases, FirstBreachIsReported)
{
    SearchRecord record = makeRecord(1);
    // The id is fixed before the change, so errors can name "r" and the change may still replace
    // it, as the empty id case does.
    record.id = "r";
    GetParam().change(record);
    const auto status = validate(record, SearchIndexConfiguration::defaultConfiguration());
    if (GetParam().error) {
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), *GetParam().error);
    } else {
        EXPECT_TRUE(status) << status.error().description();
    }
}

// The failing lengths are mostly one above their limit. A content hash that is too long gets the
// same message as an empty one, so that text alone does not tell which rule was broken.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchRecordValidationCases,
    testing::Values(
        ValidationCase{"Valid", [](SearchRecord&) {}, std::nullopt},
        ValidationCase{"EmptyTitleSummaryBody", [](SearchRecord& r) { r.title = r.body = r.summary = ""; }, std::nullopt},
        ValidationCase{"EmptyID", [](SearchRecord& r) { r.id = ""; },
                       SearchError::invalidRecord("", "id must be 1…1024 characters")},
        ValidationCase{"LongPath", [](SearchRecord& r) { r.relativePath = std::string(4097, 'p'); },
                       SearchError::invalidRecord("r", "relativePath must be 1…4096 characters")},
        ValidationCase{"HashOf513", [](SearchRecord& r) { r.contentHash = std::string(513, 'h'); },
                       SearchError::invalidRecord("r", "contentHash must not be empty")},
        ValidationCase{"EmptyHash", [](SearchRecord& r) { r.contentHash = ""; },
                       SearchError::invalidRecord("r", "contentHash must not be empty")},
        ValidationCase{"TitleCountsClusters", [](SearchRecord& r) {
                           // Exactly 10000 characters pass although they take 30000 bytes, so a
                           // limit counted in bytes would fail here.
                           r.title.clear();
                           for (int i = 0; i < 10000; ++i) r.title += "中";
                       }, std::nullopt},
        ValidationCase{"LongTitle", [](SearchRecord& r) { r.title = std::string(10001, 't'); },
                       SearchError::recordTooLarge("r", "title", 10000, 10001)},
        ValidationCase{"LongSummary", [](SearchRecord& r) { r.summary = std::string(200001, 's'); },
                       SearchError::recordTooLarge("r", "summary", 200000, 200001)},
        ValidationCase{"TooManySegmentsBeforeTexts", [](SearchRecord& r) {
                           // Both the number of segments and their texts are over the limit. The
                           // expected error names the number, so that has to be checked before any
                           // text.
                           r.segments = segments(20001, std::string(200001, 'x'));
                       }, SearchError::recordTooLarge("r", "segments", 20000, 20001)},
        ValidationCase{"LongSegment", [](SearchRecord& r) {
                           // Only the second segment is too long, so checking just the first would
                           // miss it.
                           r.segments = segments(2);
                           (*r.segments)[1].text = std::string(200002, 'x');
                       }, SearchError::recordTooLarge("r", "segment", 200000, 200002)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Decides which edits make a record look changed to the index. The time, the content hash and a
// segment's start second must leave the fingerprint alone, while indexed text, the kind and the
// list of segments must alter it.
TEST(SearchIndexFingerprint, CoversIndexedTextAndKindOnly)
{
    SearchRecord base = makeRecord(1);
    base.segments = std::vector<SearchRecordSegment>{{"frame", 1.0}};
    const auto fingerprint = indexFingerprint(base);
    // A SHA-256 has 32 bytes, written as 64 hex digits.
    EXPECT_EQ(fingerprint.size(), 64u);

    auto same = base;
    same.modifiedAt = searchTimeFromSeconds(5);
    same.contentHash = "other";
    (*same.segments)[0].startSecond = 9.0;
    EXPECT_EQ(indexFingerprint(same), fingerprint);

    // Each change is applied to a fresh copy, so one change cannot hide another that has no
    // effect. The last adds a segment with empty text: it brings no words, yet it must still
    // count.
    for (auto change : std::vector<std::function<void(SearchRecord&)>>{
             [](SearchRecord& r) { r.title += "!"; }, [](SearchRecord& r) { r.relativePath += "x"; },
             [](SearchRecord& r) { r.summary = "s"; }, [](SearchRecord& r) { r.body += "."; },
             [](SearchRecord& r) { r.kind = SearchRecordKind::image; },
             [](SearchRecord& r) { (*r.segments)[0].text = "frames"; },
             [](SearchRecord& r) { r.segments->push_back({"", std::nullopt}); }}) {
        auto changed = base;
        change(changed);
        EXPECT_NE(indexFingerprint(changed), fingerprint);
    }
}
