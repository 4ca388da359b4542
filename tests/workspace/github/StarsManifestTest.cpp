/*
 * Exercises StarsManifest, its JSON encoding and decoding, and the StarsManifestStore that keeps
 * it on disk. The codec tests compare one sample manifest with one literal JSON text in both
 * directions, then feed in sparse and damaged input. The store tests work in a fresh TempDir and
 * check how the file name is derived, what load returns for a missing or unusable file, and which
 * bytes survive when a bad file is set aside.
 */
#include "workspace/github/StarsManifest.h"

#include "platform/crypto/Sha256.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using sorvane::test::readFile;
using sorvane::test::TempDir;

// jq -S reprints the JSON with sorted keys and uniform spacing, so texts compare by content, not
// layout. Calls can share one input file because each finishes with jq before another writes.
std::string sorted(const std::string& json, const TempDir& temp) {
    const auto file = temp.write("jq-input.json", json);
    auto run = sorvane::test::runProgram({"/usr/bin/jq", "-S", ".", file.string()}, sorvane::test::environmentWithout({}));
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

StarsManifest sample() {
    StarsManifest manifest("octo");
    manifest.lastCompletedRun = sys_days(2024y / March / 5) + 13h + 4min + 5s;
    manifest.upsert({.repoID = 42,
                     .fullName = "octo/hello",
                     .fileName = "octo--hello.md",
                     .repoUpdatedAt = "2024-03-01T10:00:00Z",
                     .starredAt = "2024-02-01T09:00:00Z",
                     .readmeETag = "W/\"abc\"",
                     .readmeSHA = "ff00",
                     .readmeMissing = false,
                     .writtenContentSHA256 = std::string(64, 'a'),
                     .unstarred = true,
                     .lastImportedAt = sys_days(2024y / March / 5) + 13h});
    // This id is 2^53 + 1, which a double cannot hold: it would round to 9007199254740992. A codec
    // that passed ids through floating point would fail the comparisons with sample().
    manifest.upsert({.repoID = 9007199254740993, .fullName = "a/b", .fileName = "a--b.md", .readmeMissing = true});
    return manifest;
}

// Unset optional values get no key, as in the second item, while readme_missing and unstarred are
// written even when false.
const char* goldenJSON = R"({
  "items": {
    "42": {
      "file_name": "octo--hello.md",
      "full_name": "octo/hello",
      "last_imported_at": "2024-03-05T13:00:00Z",
      "readme_etag": "W/\"abc\"",
      "readme_missing": false,
      "readme_sha": "ff00",
      "repo_id": 42,
      "repo_updated_at": "2024-03-01T10:00:00Z",
      "starred_at": "2024-02-01T09:00:00Z",
      "unstarred": true,
      "written_content_sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    },
    "9007199254740993": {
      "file_name": "a--b.md",
      "full_name": "a/b",
      "readme_missing": true,
      "repo_id": 9007199254740993,
      "unstarred": false
    }
  },
  "last_completed_run": "2024-03-05T13:04:05Z",
  "schema_version": 1,
  "username": "octo"
})";

// jq may itself round the large id, and would do so on both sides alike, so the first check cannot
// vouch for it. The two decode checks compare against sample() directly and do.
TEST(StarsManifest, StoredFormMatchesTheGoldenFile) {
    TempDir temp;
    EXPECT_EQ(sorted(encodeStarsManifest(sample()), temp), sorted(goldenJSON, temp));
    EXPECT_EQ(decodeStarsManifest(goldenJSON), sample());
    EXPECT_EQ(decodeStarsManifest(encodeStarsManifest(sample())), sample());
}

TEST(StarsManifest, ReadsDefaultsAndIgnoresUnknownKeys) {
    // Without schema_version the result is version 1, missing flags read as false, and a null
    // readme_etag counts as unset.
    auto manifest = decodeStarsManifest(R"({"username":"u","extra":1,"items":{"7":{"repo_id":7,"full_name":"a/b",
        "file_name":"a--b.md","readme_etag":null,"other":"x"}}})");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->schemaVersion, 1);
    const auto* item = manifest->item(7);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->readmeMissing);
    EXPECT_FALSE(item->unstarred);
    EXPECT_FALSE(item->readmeETag);
    const auto written = encodeStarsManifest(*manifest);
    EXPECT_NE(written.find("\"readme_missing\": false"), std::string::npos);
    EXPECT_NE(written.find("\"unstarred\": false"), std::string::npos);
    EXPECT_EQ(written.find("null"), std::string::npos);
    EXPECT_EQ(written.find("readme_etag"), std::string::npos);
}

TEST(StarsManifest, RefusesDamagedForms) {
    // Values of the wrong type are refused, not converted: "1" is no number and 1 is no boolean.
    // The item key does not stand in for a missing repo_id. 2024-02-30 has the right shape but is
    // no real day.
    const char* bad[] = {
        "not json",
        "[]",
        R"({"items":{}})",
        R"({"username":null})",
        R"({"username":"u","schema_version":"1"})",
        R"({"username":"u","schema_version":1.5})",
        R"({"username":"u","last_completed_run":"2024-03-05T13:04:05.123Z"})",
        R"({"username":"u","last_completed_run":"2024-03-05 13:04:05"})",
        R"({"username":"u","last_completed_run":"2024-02-30T00:00:00Z"})",
        R"({"username":"u","items":[]})",
        R"({"username":"u","items":{"1":{"full_name":"a/b","file_name":"f"}}})",
        R"({"username":"u","items":{"1":{"repo_id":"1","full_name":"a/b","file_name":"f"}}})",
        R"({"username":"u","items":{"1":{"repo_id":1,"full_name":"a/b","file_name":"f","unstarred":1}}})",
        R"({"username":"u","items":{"1":{"repo_id":1,"full_name":"a/b","file_name":"f","last_imported_at":"x"}}})",
    };
    for (const char* text : bad) EXPECT_FALSE(decodeStarsManifest(text)) << text;
}

TEST(StarsManifest, LooksUpByIdAndExactFileName) {
    const auto manifest = sample();
    EXPECT_EQ(manifest.repoID("a--b.md"), 9007199254740993);
    EXPECT_EQ(manifest.repoID("A--B.md"), std::nullopt);
    EXPECT_EQ(manifest.repoID("none.md"), std::nullopt);
    EXPECT_EQ(manifest.item(43), nullptr);
}

TEST(StarsManifestStore, FileNameNamesTheUserAndTheResolvedFolder) {
    TempDir temp;
    // Two folders differing only in case need a case-sensitive file system.
    fs::create_directories(temp / "Out");
    fs::create_directories(temp / "out");
    fs::create_symlink(temp / "Out", temp / "link");
    const auto tag = [&](const fs::path& folder) {
        // The elements are strings, so + joins the first four pieces of the digest's hex form.
        const auto hex = platform::hexString(platform::sha256(fs::canonical(folder).string()));
        return hex[0] + hex[1] + hex[2] + hex[3];
    };

    StarsManifestStore upper(temp / "m", "Octo", temp / "Out");
    EXPECT_EQ(upper.fileURL(), temp / "m" / ("manifest-Octo-" + tag(temp / "Out") + ".json"));
    EXPECT_NE(StarsManifestStore(temp / "m", "octo", temp / "Out").fileURL(), upper.fileURL());
    EXPECT_NE(StarsManifestStore(temp / "m", "Octo", temp / "out").fileURL(), upper.fileURL());
    EXPECT_EQ(StarsManifestStore(temp / "m", "Octo", temp / "link").fileURL(), upper.fileURL());
    // x is never created, so the path has to resolve to Out without it.
    EXPECT_EQ(StarsManifestStore(temp / "m", "Octo", temp / "x/../Out").fileURL(), upper.fileURL());
}

TEST(StarsManifestStore, SavesAndLoadsAndCreatesNothingOnAMissingFile) {
    TempDir temp;
    StarsManifestStore store(temp / "m", "octo", temp / "out");
    EXPECT_EQ(store.load(), std::nullopt);
    // is_empty throws for a missing path, so this also shows that the folder itself exists by now.
    EXPECT_TRUE(fs::is_empty(temp / "m"));
    store.save(sample());
    EXPECT_EQ(store.load(), sample());
}

TEST(StarsManifestStore, SetsAsideUnusableFilesWithoutLosingAnEarlierOne) {
    TempDir temp;
    StarsManifestStore store(temp / "m", "octo", temp / "out");
    const auto corruptCopies = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp / "m")) {
            const auto name = entry.path().filename().string();
            if (name.find(".corrupt-") != std::string::npos) names.push_back(name);
        }
        return names;
    };

    // Well formed apart from the version: 2 is treated as unusable, like damage.
    temp.write("m/" + store.fileURL().filename().string(), R"({"schema_version":2,"username":"octo","items":{}})");
    EXPECT_EQ(store.load(), std::nullopt);
    EXPECT_FALSE(fs::exists(store.fileURL()));
    auto copies = corruptCopies();
    ASSERT_EQ(copies.size(), 1u);
    const std::string stem = store.fileURL().stem().string();
    EXPECT_TRUE(copies[0].starts_with(stem + ".corrupt-")) << copies[0];
    // Only the length of the time stamp is checked, so the test needs no clock: the suffix adds 29
    // characters.
    EXPECT_EQ(copies[0].size(), stem.size() + std::string(".corrupt-yyyyMMdd-HHmmss.json").size()) << copies[0];
    EXPECT_EQ(readFile(temp / "m" / copies[0]), R"({"schema_version":2,"username":"octo","items":{}})");

    // A second bad file, perhaps in the same second: the first copy stays as it was.
    temp.write("m/" + store.fileURL().filename().string(), R"({"username":"octo","last_completed_run":"yesterday"})");
    EXPECT_EQ(store.load(), std::nullopt);
    const auto after = corruptCopies();
    EXPECT_GE(after.size(), 1u);
    EXPECT_EQ(readFile(temp / "m" / copies[0]), R"({"schema_version":2,"username":"octo","items":{}})");
    // One copy means the second file could not take a name of its own and must still be in place;
    // with more, it was set aside under another name.
    if (after.size() == 1) {
        EXPECT_EQ(readFile(store.fileURL()), R"({"username":"octo","last_completed_run":"yesterday"})");
    }
}

TEST(StarsManifestStore, RefusesAFolderThatCannotBeCreated) {
    TempDir temp;
    // A regular file stands where a parent folder is needed. A filesystem_error would also match
    // below, as it derives from std::system_error.
    temp.write("file", "x");
    EXPECT_THROW(StarsManifestStore(temp / "file" / "m", "u", temp / "out"), std::system_error);
}

}  // namespace
}  // namespace sorvane::workspace
