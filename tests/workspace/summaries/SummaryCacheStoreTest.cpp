/*
 * Checks the summary cache on disk, which keeps one JSON file per library, by storing through one
 * store and then looking at the file with jq, with a direct read or through a second store.
 * Opening a new store plays the part of a restart, because a store reads a library's file once and
 * from then on answers from memory. Files that cannot be accepted have a suite of their own, which
 * plants one per case and expects it to be moved aside and not overwritten. The last test kills a
 * writing child process to show that the file stays whole.
 */
#include "workspace/summaries/SummaryCacheStore.h"

#include "SummaryTestSupport.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using sorvane::test::readFile;

DocumentSummary summaryOf(std::string library, std::string path, std::string text = "概述。")
{
    // As doubles, 0.1 + 0.2 is 0.30000000000000004 and not 0.3, so the value comes back equal only
    // if the JSON keeps enough digits.
    return {std::move(library), std::move(path), std::move(text), SummaryOrigin::localModel,
            std::string(64, 'c'), "fingerprint", {0.1 + 0.2}, false};
}

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type, so a folder
    // compares equal to plain 0700.
    return info.st_mode & 07777;
}

// Looks at the file through a separate program, so the store's own reader cannot hide a mistake of
// its writer. jq ends its output with a line feed, which the expected strings therefore include.
std::string jq(const char* filter, const fs::path& file)
{
    auto run = sorvane::test::runProgram({"/usr/bin/jq", "-c", filter, file.string()}, sorvane::test::environmentWithout({}));
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

class SummaryCacheStoreTest : public testing::Test {
protected:
    fs::path directory() const { return dir / "data/sorvane/Summaries"; }
    fs::path fileOf(std::string_view library) const { return SummaryCacheStore::fileURL(directory(), library); }

    std::unique_ptr<SummaryCacheStore> open(std::optional<fs::path> folder)
    {
        return std::make_unique<SummaryCacheStore>(std::move(folder), context.get_executor());
    }
    std::unique_ptr<SummaryCacheStore> open() { return open(directory()); }

    template <class T>
    T run(asio::awaitable<T> operation) { return test::runNow(context, std::move(operation)); }
    // The template above would match a void coroutine too; this plain overload wins for it.
    void run(asio::awaitable<void> operation) { test::runNow(context, std::move(operation)); }

    std::vector<std::string> pathsIn(SummaryCacheStore& store, std::string library)
    {
        std::vector<std::string> paths;
        for (const auto& summary : run(store.summaries(std::move(library)))) paths.push_back(summary.relativePath);
        return paths;
    }

    asio::io_context context;
    sorvane::test::TempDir dir;
};

// Points the user's data folder into the test's folder while it lives.
class DataHomeOverride {
public:
    explicit DataHomeOverride(const fs::path& home)
    {
        // Copied into a string at once, because setenv may invalidate the pointer. A variable that
        // was not set stays nullopt, and the destructor then unsets it and does not leave an empty
        // value behind.
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
        ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    }
    ~DataHomeOverride()
    {
        if (saved_) {
            ::setenv("XDG_DATA_HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(SummaryCacheStoreTest, DefaultDirectoryIsThePrivateDataFolder)
{
    DataHomeOverride home(dir / "data");
    // This call has to create the folder as well as name it, since the modes below are read from
    // disk.
    auto folder = SummaryCacheStore::defaultDirectory();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, directory());
    EXPECT_EQ(modeOf(directory()), 0700);
    EXPECT_EQ(modeOf(directory().parent_path()), 0700);
}

TEST_F(SummaryCacheStoreTest, WithoutDirectoryKeepsSummariesInMemoryOnly)
{
    // Points the default location into the test's folder, so a store that fell back on it would
    // leave something there and fail the last check.
    DataHomeOverride home(dir / "data");
    auto store = open(std::nullopt);
    run(store->store(summaryOf("lib", "a.md")));
    run(store->store(summaryOf("lib", "b.md")));
    EXPECT_EQ(run(store->summary({"lib", "a.md"})), summaryOf("lib", "a.md"));
    EXPECT_TRUE(run(store->markStale({"lib", "b.md"}))->isStale);
    run(store->removeSummary({"lib", "a.md"}));
    EXPECT_EQ(pathsIn(*store, "lib"), std::vector<std::string>{"b.md"});
    run(store->removeLibrary("lib"));
    EXPECT_TRUE(pathsIn(*store, "lib").empty());
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(SummaryCacheStoreTest, WritesCompactSortedFilesPrivately)
{
    auto store = open();
    // Stored in reverse, so the order a, b, c in the file comes from sorting and not from arrival.
    for (const char* path : {"c.md", "b.md", "a.md"}) run(store->store(summaryOf("lib", path)));
    fs::path file = fileOf("lib");
    // jq's keys sorts its output and so shows only which keys exist; keys_unsorted, used on an
    // entry below, shows the order they have in the file.
    EXPECT_EQ(jq("keys", file), "[\"entries\",\"libraryID\",\"version\"]\n");
    EXPECT_EQ(jq("[.entries[].relativePath]", file), "[\"a.md\",\"b.md\",\"c.md\"]\n");
    EXPECT_EQ(jq(".entries[0] | keys_unsorted", file),
              "[\"configurationFingerprint\",\"contentHash\",\"createdAt\",\"isStale\",\"libraryID\",\"origin\","
              "\"relativePath\",\"text\"]\n");
    std::string bytes = readFile(file);
    EXPECT_TRUE(bytes.starts_with("{\"entries\":[{")) << bytes.substr(0, 40);
    // No line feed at all, not even at the end of the file.
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(directory()), 0700);
    EXPECT_EQ(modeOf(directory().parent_path()), 0700);

    // A new store reads back the same values, doubles included.
    auto reopened = open();
    auto summaries = run(reopened->summaries("lib"));
    ASSERT_EQ(summaries.size(), 3u);
    EXPECT_EQ(summaries[0], summaryOf("lib", "a.md"));
    EXPECT_EQ(summaries[0].createdAt.secondsSince2001, 0.1 + 0.2);
}

TEST_F(SummaryCacheStoreTest, FileNamesAreDigestsOfTheLibraryIdentifier)
{
    std::string a = fileOf("/home/u/lib1").filename().string();
    std::string b = fileOf("/home/u/lib2").filename().string();
    EXPECT_NE(a, b);
    for (const std::string& name : {a, b}) {
        // 64 hexadecimal digits and ".json" make 69 characters. The first character outside the
        // hexadecimal set must be the dot at index 64, so no slash from the identifier can get
        // into the name.
        ASSERT_EQ(name.size(), 69u);
        EXPECT_TRUE(name.ends_with(".json"));
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), 64u) << name;
    }
}

TEST_F(SummaryCacheStoreTest, ReplacesBySameDocumentWhateverTheComposition)
{
    auto store = open();
    // Here é is one code point, while the next path writes it as e and a combining accent. The
    // bytes differ but the text is equivalent, so the second store has to replace the first entry.
    run(store->store(summaryOf("lib", "caf\xC3\xA9.md", "first")));
    run(store->store(summaryOf("lib", "cafe\xCC\x81.md", "second")));
    auto summaries = run(store->summaries("lib"));
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].text, "second");
    EXPECT_EQ(jq(".entries | length", fileOf("lib")), "1\n");
}

// A document whose file name is not UTF-8 cannot be written as JSON; the
// rest of its library still is, and two such names keep their own entries.
TEST_F(SummaryCacheStoreTest, FileNamesThatAreNotUtf8)
{
    auto store = open();
    run(store->store(summaryOf("lib", "a.md")));
    run(store->store(summaryOf("lib", "caf\xE9.md", "acute")));
    // Differs from the name before it only in its invalid byte. If such bytes were replaced before
    // comparing, both names could become the same text and one summary would overwrite the other.
    run(store->store(summaryOf("lib", "caf\xE8.md", "grave")));
    run(store->store(summaryOf("lib", "z.md")));
    EXPECT_EQ(run(store->summary({"lib", "caf\xE9.md"}))->text, "acute");
    EXPECT_EQ(run(store->summary({"lib", "caf\xE8.md"}))->text, "grave");
    EXPECT_EQ(pathsIn(*store, "lib").size(), 4u);

    EXPECT_EQ(jq("[.entries[].relativePath]", fileOf("lib")), "[\"a.md\",\"z.md\"]\n");
    // A store opened later knows only what the file holds, so the two summaries with invalid names
    // last no longer than the store that took them.
    EXPECT_EQ(pathsIn(*open(), "lib"), (std::vector<std::string>{"a.md", "z.md"}));
}

TEST_F(SummaryCacheStoreTest, MarkStaleWritesOnlyWhenTheFlagChanges)
{
    auto store = open();
    EXPECT_EQ(run(store->markStale({"lib", "none.md"})), std::nullopt);
    // Marking an unknown document must not write an empty library file either.
    EXPECT_FALSE(fs::exists(fileOf("lib")));

    run(store->store(summaryOf("lib", "a.md")));
    auto marked = run(store->markStale({"lib", "a.md"}));
    ASSERT_TRUE(marked);
    EXPECT_TRUE(marked->isStale);
    EXPECT_EQ(jq(".entries[0].isStale", fileOf("lib")), "true\n");

    // Put a marker into the file: a second mark must leave it alone.
    std::string marker = readFile(fileOf("lib")) + " ";
    dir.write(fileOf("lib").lexically_relative(dir.path()).string(), marker);
    EXPECT_EQ(run(store->markStale({"lib", "a.md"})), marked);
    // A rewrite would have produced the compact form again, without the space at the end.
    EXPECT_EQ(readFile(fileOf("lib")), marker);
}

TEST_F(SummaryCacheStoreTest, ReadsEachLibraryFileOnce)
{
    auto store = open();
    EXPECT_TRUE(pathsIn(*store, "lib").empty());
    // Written by another store after this one looked.
    auto other = open();
    run(other->store(summaryOf("lib", "late.md")));
    // Finding no file is remembered just like finding one, so the first store does not see what
    // the other has written since.
    EXPECT_TRUE(pathsIn(*store, "lib").empty());
    EXPECT_EQ(pathsIn(*open(), "lib"), std::vector<std::string>{"late.md"});
}

TEST_F(SummaryCacheStoreTest, RemovesLibraries)
{
    auto store = open();
    run(store->store(summaryOf("lib", "a.md")));
    run(store->store(summaryOf("other", "a.md")));
    run(store->removeLibrary("lib"));
    EXPECT_TRUE(pathsIn(*store, "lib").empty());
    EXPECT_FALSE(fs::exists(fileOf("lib")));
    EXPECT_EQ(pathsIn(*store, "other"), std::vector<std::string>{"a.md"});
    // Starts the library anew: a.md must not return from memory into the new file.
    run(store->store(summaryOf("lib", "new.md")));
    EXPECT_EQ(jq("[.entries[].relativePath]", fileOf("lib")), "[\"new.md\"]\n");
}

// ---- Rejected files --------------------------------------------------------------

struct RejectedCase {
    const char* name;
    const char* contents;  // null: a folder stands where the file should be
};

class RejectedFileTest : public SummaryCacheStoreTest, public testing::WithParamInterface<RejectedCase> {
protected:
    void plant()
    {
        fs::create_directories(directory());
        if (GetParam().contents) {
            std::string contents = GetParam().contents;
            dir.write(fileOf("lib").lexically_relative(dir.path()).string(), contents);
        } else {
            // A folder cannot be read as a file whatever rights the user has, whereas a file
            // without read permission would still open for root.
            fs::create_directory(fileOf("lib"));
        }
    }
    // The names a rejected file may move to, counted from 1; the first one that is free is taken.
    fs::path aside(int n) const { return fs::path(fileOf("lib").string() + ".rejected-" + std::to_string(n)); }
};

// Valid as it stands, so a case built from it is rejected only for the version or the library
// identifier around it. It leaves out configurationFingerprint, which may be absent and then loads
// as nullopt.
const char* const kEntry =
    R"({"contentHash":"h","createdAt":1,"isStale":false,"libraryID":"lib","origin":"remoteAPI","relativePath":"old.md","text":"paid for"})";

TEST_P(RejectedFileTest, CountsAsAbsentAndIsMovedAsideBeforeTheNextWrite)
{
    plant();
    auto store = open();
    EXPECT_TRUE(pathsIn(*store, "lib").empty());
    // Nothing from the planted file may find its way into the new one, not even an entry that is
    // readable by itself.
    run(store->store(summaryOf("lib", "a.md")));
    EXPECT_EQ(jq("[.entries[].relativePath]", fileOf("lib")), "[\"a.md\"]\n");
    ASSERT_TRUE(fs::exists(aside(1)));
    if (GetParam().contents) {
        EXPECT_EQ(readFile(aside(1)), GetParam().contents);
    }
    // The next write replaces the store's own file.
    run(store->store(summaryOf("lib", "b.md")));
    EXPECT_FALSE(fs::exists(aside(2)));
}

TEST_P(RejectedFileTest, TakesTheNextFreeName)
{
    plant();
    dir.write(aside(1).lexically_relative(dir.path()).string(), "earlier");
    auto store = open();
    run(store->store(summaryOf("lib", "a.md")));
    // An earlier rejected file is kept too; moving the new one onto the same name would have
    // destroyed it.
    EXPECT_EQ(readFile(aside(1)), "earlier");
    EXPECT_TRUE(fs::exists(aside(2)));
}

// Wraps one entry in a library file with the keys in the order the store writes them. The version
// goes in unquoted, as a JSON number, so it must be passed as digits.
std::string withEntry(const char* entry, const char* version = "1", const char* library = "lib")
{
    return std::string("{\"entries\":[") + entry + "],\"libraryID\":\"" + library + "\",\"version\":" + version + "}";
}

// The cases below keep only the pointers that c_str() gives. That works because these strings are
// constants that live until the program ends; a temporary in their place would leave the pointers
// dangling.
const std::string kVersion2 = withEntry(kEntry, "2");
const std::string kOtherLibrary = withEntry(kEntry, "1", "other");
// A single entry that cannot be read gets the whole file rejected, here for its origin and in the
// next string for the missing isStale.
const std::string kBadOrigin = withEntry(
    R"({"contentHash":"h","createdAt":1,"isStale":false,"libraryID":"lib","origin":"sidecar","relativePath":"x.md","text":"t"})");
const std::string kNoStale =
    withEntry(R"({"contentHash":"h","createdAt":1,"libraryID":"lib","origin":"localModel","relativePath":"x.md","text":"t"})");

INSTANTIATE_TEST_SUITE_P(Cases, RejectedFileTest,
                         testing::Values(RejectedCase{"version2", kVersion2.c_str()},
                                         RejectedCase{"otherLibrary", kOtherLibrary.c_str()},
                                         RejectedCase{"unknownOrigin", kBadOrigin.c_str()},
                                         RejectedCase{"entryWithoutStaleFlag", kNoStale.c_str()},
                                         RejectedCase{"notJson", "{\"entries\":["},
                                         RejectedCase{"unreadable", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SummaryCacheStoreTest, AcceptedFileIsLoaded)
{
    fs::create_directories(directory());
    dir.write(fileOf("lib").lexically_relative(dir.path()).string(), withEntry(kEntry));
    auto store = open();
    auto old = run(store->summary({"lib", "old.md"}));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->text, "paid for");
    EXPECT_EQ(old->configurationFingerprint, std::nullopt);
}

TEST_F(SummaryCacheStoreTest, WhenNothingCanBeMovedAsideNothingIsWritten)
{
    fs::create_directories(directory());
    std::string rejected = withEntry(kEntry, "2");
    auto relative = [&](const fs::path& p) { return p.lexically_relative(dir.path()).string(); };
    dir.write(relative(fileOf("lib")), rejected);
    // Every name a rejected file may move to is taken.
    for (int n = 1; n <= 1000; ++n) dir.write(relative(fileOf("lib").string() + ".rejected-" + std::to_string(n)), "x");

    auto store = open();
    // With names 1 to 1000 taken, the store gives up the write and not the rejected file. The
    // caller is told nothing; the summary stays in memory and can still be read there.
    run(store->store(summaryOf("lib", "a.md")));
    EXPECT_EQ(readFile(fileOf("lib")), rejected);
    EXPECT_TRUE(run(store->summary({"lib", "a.md"})));

    // Once a name is free, the next change writes everything in memory.
    fs::remove(fileOf("lib").string() + ".rejected-7");
    // The search runs again for this write: names 1 to 6 are taken, 7 is free, and the rejected
    // file goes there. The new file then holds a.md from the skipped write as well as b.md.
    run(store->store(summaryOf("lib", "b.md")));
    EXPECT_EQ(readFile(fileOf("lib").string() + ".rejected-7"), rejected);
    EXPECT_EQ(jq("[.entries[].relativePath]", fileOf("lib")), "[\"a.md\",\"b.md\"]\n");
}

TEST_F(SummaryCacheStoreTest, RemovingALibraryKeepsItsRejectedFile)
{
    fs::create_directories(directory());
    dir.write(fileOf("lib").lexically_relative(dir.path()).string(), kVersion2);
    auto store = open();
    // The first call on this store, with no read before it, so the removal itself has to look at
    // the file to notice that it must be kept.
    run(store->removeLibrary("lib"));
    EXPECT_FALSE(fs::exists(fileOf("lib")));
    EXPECT_EQ(readFile(fileOf("lib").string() + ".rejected-1"), kVersion2);
}

// ---- Crash safety -------------------------------------------------------------------

// A writer killed at any moment of its stores leaves the old or the new file,
// never a part of one. Each round lets a child store in a loop, waits until
// it has finished a few stores (it reports each through a pipe), and kills it
// while it carries on.
TEST_F(SummaryCacheStoreTest, KilledWriterLeavesAWholeFile)
{
    // Long entries make the file grow quickly, so each write takes longer and the kill is more
    // likely to fall inside one.
    const std::string text(2000, 'x');
    for (int round = 0; round < 8; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not return into the test runner, so this branch ends in _exit, which also
        // skips the exit handlers and buffered output that fork copied from the parent.
        if (child == 0) {
            ::close(pipeEnds[0]);
            asio::io_context own;
            SummaryCacheStore store(directory(), own.get_executor());
            for (int i = 0; i < 1000000; ++i) {
                // The round is part of the name, so entries of this child do not replace those
                // that earlier rounds left in the file.
                auto summary = summaryOf("lib", "r" + std::to_string(round) + "-" + std::to_string(i) + ".md", text);
                test::runNow(own, store.store(std::move(summary)));
                char done = 1;
                // Sent only after the store has ended, so each byte the parent reads stands for
                // one finished store.
                if (::write(pipeEnds[1], &done, 1) != 1) break;
            }
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        // The parent waits for 2 stores in round 0, 4 in round 1 and so on up to 16 in round 7, so
        // the kills fall at different file sizes. Its own copy of the write end is closed first;
        // otherwise read would not see the end of the pipe if the child stopped early, and would
        // wait for ever.
        int acknowledged = 0;
        char byte;
        while (acknowledged < 2 + round * 2 && ::read(pipeEnds[0], &byte, 1) == 1) ++acknowledged;
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::close(pipeEnds[0]);
        // Shows that the child was still at work when it was killed and had not left its loop by
        // itself.
        EXPECT_TRUE(WIFSIGNALED(status));

        // The last argument turns off exceptions: a file that is cut short gives a discarded
        // value, and the check below can report the round.
        json file = json::parse(readFile(fileOf("lib")), nullptr, false);
        ASSERT_FALSE(file.is_discarded()) << "round " << round;
        auto store = open();
        // Every store the child finished is in the file, and the file loads.
        EXPECT_GE(run(store->summaries("lib")).size(), static_cast<std::size_t>(acknowledged)) << "round " << round;
        // A child that could not accept the file of the round before would have moved it aside
        // before its first write. No such file means that each round went on from what the last
        // one left.
        EXPECT_FALSE(fs::exists(fileOf("lib").string() + ".rejected-1"));
    }
}

}  // namespace
}  // namespace sorvane::workspace
