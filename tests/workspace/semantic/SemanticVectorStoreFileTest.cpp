/*
 * Checks how a store's file is named, created, accepted and refused. The fixture gives each test
 * its own temporary directory and opens stores there with strategy version 1. Most refusal tests
 * first make a good file and close it, then alter or copy it from outside and try to open the
 * result. Two more tests start from files whose creation stopped halfway, one built by hand and
 * one left by a killed child process, and expect opening to finish the work.
 */
#include "SemanticStoreTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace sorvane::workspace::test {
namespace {

class SemanticStoreFileTest : public testing::Test {
protected:
    SemanticResult<std::unique_ptr<SemanticVectorStore>> open(std::string library = "lib",
                                                              SemanticEmbeddingModelDescriptor descriptor = testDescriptor())
    {
        // The strategy version is fixed at 1 here and in fileOf, so both lead to the same file for
        // the same library and descriptor.
        return SemanticVectorStore::open(dir.path(), library, std::move(descriptor), 1);
    }
    std::filesystem::path fileOf(std::string library = "lib", SemanticEmbeddingModelDescriptor descriptor = testDescriptor())
    {
        return SemanticVectorStore::fileURL(dir.path(), library, descriptor, 1);
    }
    // Makes a valid file with no connection left on it, so that a test can edit, copy or read it
    // from outside. The path is taken before the store is closed.
    std::filesystem::path createClosed()
    {
        auto store = open();
        EXPECT_TRUE(store.ok());
        auto url = (*store)->url();
        (*store)->close();
        return url;
    }

    sorvane::test::TempDir dir;
};

TEST_F(SemanticStoreFileTest, NewFileHasSchemaVersionAndMetadata)
{
    // The blanks and the newline around the id are dropped: the path equals that of plain "lib",
    // and the metadata below holds "lib" too.
    auto store = open("  lib \n");
    ASSERT_TRUE(store.ok()) << store.error().description();
    const auto url = (*store)->url();
    EXPECT_EQ(url, fileOf("lib"));
    EXPECT_EQ(url.parent_path().filename(), "WorkspaceSemanticIndex");
    // The prefix "lib-" takes 4 of the 44 characters. The rest must tell apart models and
    // strategies that share a library.
    EXPECT_EQ(url.filename().string().size(), 44u);
    EXPECT_TRUE(url.filename().string().starts_with("lib-"));
    (*store)->close();

    // sqlite_master keeps each CREATE text without its IF NOT EXISTS.
    EXPECT_EQ(sqlite3Output(url, ".schema"),
              "CREATE TABLE semantic_meta (\n    key TEXT PRIMARY KEY,\n    value TEXT NOT NULL\n);\n"
              "CREATE TABLE semantic_documents (\n    id TEXT PRIMARY KEY,\n    relative_path TEXT NOT NULL,\n"
              "    title TEXT NOT NULL,\n    kind TEXT NOT NULL,\n    modified_at REAL NOT NULL,\n"
              "    semantic_hash TEXT NOT NULL,\n    chunk_count INTEGER NOT NULL,\n    indexed_at REAL NOT NULL\n);\n"
              "CREATE TABLE semantic_chunks (\n    rowid INTEGER PRIMARY KEY AUTOINCREMENT,\n"
              "    document_id TEXT NOT NULL,\n    chunk_index INTEGER NOT NULL,\n    kind TEXT NOT NULL,\n"
              "    field TEXT NOT NULL,\n    heading_path_json TEXT,\n    source_text TEXT NOT NULL,\n"
              "    source_utf16_offset INTEGER NOT NULL,\n    source_utf16_length INTEGER NOT NULL,\n"
              "    start_second REAL,\n    embedding BLOB NOT NULL\n);\n"
              "CREATE TABLE sqlite_sequence(name,seq);\n"
              "CREATE INDEX semantic_chunks_document ON semantic_chunks(document_id);\n"
              "CREATE INDEX semantic_documents_modified ON semantic_documents(modified_at);\n");
    EXPECT_EQ(sqlite3Output(url, "PRAGMA user_version"), "1\n");
    // Opening compares these rows with what the caller asks for, so a changed key or value format
    // would turn existing files away.
    EXPECT_EQ(sqlite3Output(url, "SELECT * FROM semantic_meta"),
              "library_id|lib\nmodel_id|M\nmodel_revision|R1\ndimension|4\nstrategy_version|1\nembedding_format|float16-le\n");

    // Reopening the same library and model accepts the file.
    EXPECT_TRUE(open("lib").ok());
}

TEST_F(SemanticStoreFileTest, FileNamesSeparateModelsAndStrategies)
{
    // Each comparison changes one input: the revision, the dimension, the strategy version or the
    // library. A name that ignored one of them would make two different indexes share a file.
    const auto base = fileOf();
    EXPECT_NE(base, fileOf("lib", testDescriptor("R2")));
    EXPECT_NE(base, fileOf("lib", testDescriptor("R1", 8)));
    EXPECT_NE(base, SemanticVectorStore::fileURL(dir.path(), "lib", testDescriptor(), 2));
    EXPECT_NE(base, fileOf("other"));
}

TEST_F(SemanticStoreFileTest, RefusesBadInputsBeforeTouchingDisk)
{
    // The model id is a single space, which counts as empty. The message covers both rules, so it
    // quotes the dimension even though 4 is fine.
    auto blank = open("lib", {" ", "R", 4});
    ASSERT_FALSE(blank.ok());
    EXPECT_EQ(blank.error(), SemanticError::invalidModelDescriptor(
                                 "modelID/revision must be non-empty and dimension positive (got 4)"));
    auto zero = open("lib", {"M", "R", 0});
    ASSERT_FALSE(zero.ok());
    EXPECT_TRUE(zero.error().is<SemanticError::InvalidModelDescriptor>());
    // One id is empty once trimmed, and the other is one character over the limit of 1024.
    for (const std::string library : {std::string(" \n "), std::string(1025, 'x')}) {
        auto refused = open(library);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), SemanticError::providerUnavailable("invalid library id"));
    }
    // The refusals above must come before the directory is made. This check has to precede the
    // next line, which opens a store successfully and so creates it.
    EXPECT_FALSE(std::filesystem::exists(dir / "WorkspaceSemanticIndex"));
    EXPECT_TRUE(open(std::string(1024, 'x')).ok());
}

struct RefusalCase {
    const char* name;
    // Run on the closed file before the refused open; empty means the file is not altered.
    std::string sql;
    std::string openLibrary;
    SemanticError error;
};

class SemanticStoreRefusalTest : public SemanticStoreFileTest, public testing::WithParamInterface<RefusalCase> {};

// A refused open must not repair, upgrade or otherwise write to the file, so its bytes are
// compared before and after.
TEST_P(SemanticStoreRefusalTest, RefusedFileIsLeftUnchanged)
{
    const auto& c = GetParam();
    const auto url = createClosed();
    if (!c.sql.empty()) rawExecute(url, c.sql);
    // Another library's store under this file's name.
    const auto target = fileOf(c.openLibrary);
    // For "lib" the target is the file itself. For "other" the path differs, and the copy puts a
    // store whose metadata says "lib" where "other" is looked up.
    if (target != url) std::filesystem::copy_file(url, target);
    // Read after the SQL has run, so the case's own change is part of the expected bytes.
    const std::string before = sorvane::test::readFile(target);

    auto refused = open(c.openLibrary);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), c.error) << refused.error().description();
    EXPECT_EQ(sorvane::test::readFile(target), before);
    // A write could also sit in the write-ahead log without touching the main file. An empty log
    // left behind is acceptable.
    EXPECT_FALSE(std::filesystem::exists(target.string() + "-wal") && std::filesystem::file_size(target.string() + "-wal") > 0);
}

// A version below zero is refused in the same way as one that is too new. Version 0 is refused
// here because the chunk table is already there, even though it has no rows. A missing model row
// still yields a summary, with <missing> in its place, whereas a missing library id is a database
// error.
INSTANTIATE_TEST_SUITE_P(
    Cases, SemanticStoreRefusalTest,
    testing::Values(
        RefusalCase{"newer_version", "PRAGMA user_version = 2", "lib", SemanticError::unsupportedDatabaseVersion(2)},
        RefusalCase{"negative_version", "PRAGMA user_version = -1", "lib", SemanticError::unsupportedDatabaseVersion(-1)},
        RefusalCase{"unversioned_with_chunks", "PRAGMA user_version = 0", "lib",
                    SemanticError::database("unversioned semantic index database", 11)},
        RefusalCase{"missing_revision", "DELETE FROM semantic_meta WHERE key = 'model_revision'", "lib",
                    SemanticError::modelMismatch("M @ <missing> dim=4 strategy=1", "M @ R1 dim=4 strategy=1")},
        RefusalCase{"missing_library", "DELETE FROM semantic_meta WHERE key = 'library_id'", "lib",
                    SemanticError::database("semantic_meta is missing the library id", 11)},
        RefusalCase{"other_library", "", "other", SemanticError::libraryMismatch("lib", "other")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SemanticStoreFileTest, OtherRevisionUnderTheSameNameIsAModelMismatch)
{
    const auto url = createClosed();
    // The file name says R2 but the metadata inside says R1, and the metadata decides.
    std::filesystem::copy_file(url, fileOf("lib", testDescriptor("R2")));
    auto refused = open("lib", testDescriptor("R2"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), SemanticError::modelMismatch("M @ R1 dim=4 strategy=1", "M @ R2 dim=4 strategy=1"));
}

TEST_F(SemanticStoreFileTest, VersionZeroWithOnlyMetadataIsCompleted)
{
    const auto url = fileOf();
    // SQLite creates a missing file but not a missing directory.
    std::filesystem::create_directories(url.parent_path());
    // A new database has user_version 0, so this looks like a creation that stopped after its
    // first table. Without a chunk table it is completed rather than refused.
    rawExecute(url, "CREATE TABLE semantic_meta (\n    key TEXT PRIMARY KEY,\n    value TEXT NOT NULL\n)");
    auto store = open();
    ASSERT_TRUE(store.ok()) << store.error().description();
    EXPECT_EQ(*(*store)->chunkCount(), 0);
    EXPECT_EQ(sqlite3Output(url, "PRAGMA user_version"), "1\n");
}

void killSelf(int step)
{
    // After the first two tables, before the chunk table.
    if (step == 1) raise(SIGKILL);
}

TEST_F(SemanticStoreFileTest, ProcessKilledDuringCreationLeavesAFileThatOpens)
{
    const auto url = fileOf();
    const pid_t child = fork();
    // The parent opens no store before the fork, so no SQLite connection is carried into the
    // child.
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set in the child alone, so the parent's later open runs without the hook.
        detail::setSchemaStepHookForTesting(killSelf);
        auto store = SemanticVectorStore::open(dir.path(), "lib", testDescriptor(), 1);
        // Reached just if the hook did not kill the child. _exit leaves without running the test
        // program's exit handlers a second time, and the signal check below then fails.
        _exit(store.ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    ASSERT_TRUE(std::filesystem::exists(url));

    auto store = open();
    ASSERT_TRUE(store.ok()) << store.error().description();
    EXPECT_EQ(*(*store)->documentCount(), 0);
    (*store)->close();
    // The reopened file must have its full metadata, the same six rows as a file created in one
    // go.
    EXPECT_EQ(sqlite3Output(url, "SELECT COUNT(*) FROM semantic_meta"), "6\n");
}

}  // namespace
}  // namespace sorvane::workspace::test
