/*
 * Runs the whole star import against a loopback HTTP server, with notes, manifest and lock file in
 * a temporary folder. A test describes the starred repositories in the fake server, runs an
 * import, changes the server or the disk, and runs again. Each run through the fixture's helper
 * builds a new service, so what one run knows of the last comes from the files on disk. The checks
 * then compare the report, the progress events, the requests the server received and the files
 * left behind. Tests that need odd replies register their own route after the usual ones, which
 * replaces the earlier handler for that path.
 */
#include "workspace/github/GitHubStarsImportService.h"
#include "workspace/github/StarsImportError.h"
#include "workspace/github/StarsManifest.h"
#include "workspace/github/StarsRunLock.h"
#include "workspace/github/StarredRepositoryImport.h"

#include "FakeGitHubAPI.h"
#include "StarsTestSupport.h"
#include "support/TempDir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <mutex>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using concurrency::ManualMainLoop;
using sorvane::test::LoopbackHttpServer;
using sorvane::test::readFile;
using sorvane::test::TempDir;
using test::Reply;

// The id is what ties a repository to its record between runs; a test renames one by giving the
// same id another fullName.
struct FakeRepo {
    std::int64_t id = 0;
    std::string fullName;
    std::string updatedAt = "2024-01-02T00:00:00Z";
    std::optional<std::string> homepage;
    std::optional<std::string> readme;  // absent: 404
    // Forty hex digits in quotes, the shape from which the README's SHA is read. A test that
    // changes a README changes this as well, since the handler answers 304 to a request carrying
    // the current value, whatever the text now is.
    std::string etag = "\"0123456789abcdef0123456789abcdef01234567\"";
};

/// The star list and the READMEs of one user, served from 127.0.0.1.
class FakeStars {
public:
    // The handler builds its JSON from repos at each request, so a later set() changes the star
    // list without a new route.
    FakeStars() {
        server.route("/users/octo/starred", [this](const auto&) {
            std::lock_guard lock(mutex);
            nlohmann::json page = nlohmann::json::array();
            for (const auto& repo : repos) {
                // "a/one" gives the login "a" and the name "one".
                const auto slash = repo.fullName.find('/');
                nlohmann::json item = {{"id", repo.id},
                                       {"name", repo.fullName.substr(slash + 1)},
                                       {"full_name", repo.fullName},
                                       {"owner", {{"login", repo.fullName.substr(0, slash)}}},
                                       {"html_url", "https://github.com/" + repo.fullName},
                                       {"description", "About " + repo.fullName},
                                       {"language", "C"},
                                       {"updated_at", repo.updatedAt}};
                // Without a homepage the key is left out altogether, not sent as null.
                if (repo.homepage) item["homepage"] = *repo.homepage;
                page.push_back({{"starred_at", "2024-01-01T00:00:00Z"}, {"repo", item}});
            }
            return test::json(page.dump());
        });
    }

    // Replaces the star list and registers a README route for each entry. The route of a
    // repository no longer listed stays registered, but its id is not found any more, so it falls
    // through to a bare 404.
    void set(std::vector<FakeRepo> list) {
        std::lock_guard lock(mutex);
        repos = std::move(list);
        for (const auto& repo : repos) {
            // The handler keeps the id instead of a copy of the entry and looks the entry up at
            // each request. Tests can therefore edit repos[0].readme or its etag in place and have
            // the next run see it.
            server.route("/repos/" + repo.fullName + "/readme", [this, id = repo.id](const LoopbackHttpServer::Request& request) {
                std::lock_guard lock(mutex);
                for (const auto& r : repos) {
                    if (r.id != id) continue;
                    // Tested before the validator, so a repository without a README answers 404
                    // even to a conditional request.
                    if (!r.readme) return Reply{.status = 404, .body = R"({"message":"Not Found"})"};
                    if (request.header("if-none-match") == r.etag) return Reply{.status = 304, .headers = {{"ETag", r.etag}}};
                    return Reply{.headers = {{"ETag", r.etag}}, .body = *r.readme};
                }
                return Reply{.status = 404};
            });
        }
    }

    // The requests keep the order in which the server lists them, so a test can note the size
    // before a run and read that run's requests from this index on.
    std::vector<LoopbackHttpServer::Request> readmeRequests() {
        std::vector<LoopbackHttpServer::Request> found;
        for (auto& request : server.requests()) {
            if (request.target.find("/readme") != std::string::npos) found.push_back(request);
        }
        return found;
    }

    std::mutex mutex;
    std::vector<FakeRepo> repos;
    // Declared last and so destroyed first: its handlers use the mutex and the list above, which
    // have to outlive it.
    LoopbackHttpServer server;
};

// Runs within one test share the folders and the server; different tests share neither.
class StarsImport : public testing::Test {
protected:
    // libcurl takes proxy settings from the environment; this keeps requests to the loopback
    // server from going to a proxy set on the machine. The final 1 overwrites a value already
    // there.
    StarsImport() { setenv("NO_PROXY", "127.0.0.1,localhost", 1); }

    // Builds a new service on the fixture's folders and server. The token is handed over here, so
    // a test that wants one sets it before starting the run.
    GitHubStarsImportService service(GitHubStarsImportService::Progress progress = nullptr) {
        StarsImportConfiguration configuration{temp / "notes", temp / "manifests", temp / "locks"};
        StarsClientTiming timing;
        // A fixed clock, midnight UTC on 1 January 2025, lets tests write rate-limit reset times
        // as constants.
        timing.now = [] { return std::chrono::sys_days(std::chrono::year(2025) / 1 / 1) + 0h; };
        // Returns at once, so a run told to wait goes through its retries without real delay.
        timing.sleep = [](std::chrono::duration<double>) -> asio::awaitable<void> { co_return; };
        timing.jitter = [] { return 0.0; };
        StarsRequestPolicy policy;
        policy.trustedHostSuffixes = {};
        return GitHubStarsImportService(configuration, std::make_shared<CurlStarsTransport>(),
                                        std::make_shared<StaticStarsTokenProvider>(token), policy, std::move(progress),
                                        fake.server.origin(), timing);
    }

    // Drives one import to its end and hands back the outcome, value or exception, for the caller
    // to inspect. Tests that expect a failure use this; the others use report().
    std::shared_ptr<test::Started<StarsImportReport>> run(GitHubStarsImportService::Progress progress = nullptr) {
        auto importer = std::make_shared<GitHubStarsImportService>(service(std::move(progress)));
        // The service is passed as a parameter rather than captured. A coroutine keeps its
        // parameters in its own frame, while captures belong to the lambda object, which is gone
        // once this function returns. The service thus lives as long as the operation that uses
        // it.
        auto operation = [](std::shared_ptr<GitHubStarsImportService> owner) -> asio::awaitable<StarsImportReport> {
            // The blanks around the name are deliberate: each run through here also shows that
            // they are trimmed, as the "octo" in the first test's report confirms.
            co_return co_await owner->run(" octo\n");
        };
        return test::finish(main, operation(importer));
    }

    // For runs that should succeed. An exception is recorded as a test failure with its text, and
    // an empty report is returned, so the caller's checks go on without reading a missing value.
    StarsImportReport report(GitHubStarsImportService::Progress progress = nullptr) {
        auto finished = run(std::move(progress));
        if (auto failure = test::thrown<StarsImportFailure>(*finished)) ADD_FAILURE() << failure->what();
        EXPECT_TRUE(finished->value);
        return finished->value.value_or(StarsImportReport{});
    }

    // Reads the manifest back from disk through a store of its own, so it shows what was saved and
    // not what a running import holds in memory. With no manifest there the result is an empty
    // one, in which no item is found.
    StarsManifest manifest() {
        StarsManifestStore store(temp / "manifests", "octo", temp / "notes");
        return store.load().value_or(StarsManifest{});
    }

    fs::path note(const std::string& name) { return temp / "notes" / name; }

    // Declared first, so the folder goes away last, after the server and the loop have been
    // destroyed.
    TempDir temp;
    ManualMainLoop main;
    FakeStars fake;
    std::optional<std::string> token;
};

// Tells whether a file was replaced: putting a new file in place of the old one gives the name
// another inode. Writing into the existing file would keep the number, which is why the tests
// compare the bytes as well.
ino_t inode(const fs::path& path) {
    // Zeroed, so a path that cannot be examined gives 0 instead of a stray value.
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_ino;
}

// The second repository answers 404 for its README. That is no failure: it counts as imported,
// gets a note with a line saying so, and is marked in the manifest.
TEST_F(StarsImport, FirstRunWritesNotesAndTheManifest) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "# One\n"}, {.id = 2, .fullName = "b/two"}});
    std::vector<int> pages;
    std::vector<std::string> completed;
    bool finished = false;
    auto first = report([&](const StarsImportEvent& event) {
        if (auto* page = std::get_if<StarsImportEvent::PageFetched>(&event.value)) pages.push_back(page->fetchedTotal);
        if (auto* item = std::get_if<StarsImportEvent::ItemCompleted>(&event.value)) completed.push_back(item->fullName);
        if (std::holds_alternative<StarsImportEvent::Finished>(event.value)) finished = true;
    });
    EXPECT_EQ(first.username, "octo");
    EXPECT_EQ(first.totalStars, 2);
    EXPECT_EQ(first.imported, 2);
    EXPECT_EQ(first.readmeMissingCount, 1);
    // Both stars fit on one page, so there is a single page event, with a running total of 2.
    EXPECT_EQ(pages, std::vector<int>{2});
    EXPECT_EQ(completed, (std::vector<std::string>{"a/one", "b/two"}));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(readFile(note("a--one.md")).ends_with("\n---\n\n# One\n"));
    EXPECT_TRUE(readFile(note("b--two.md")).ends_with("（此仓库没有 README。）\n"));

    const auto stored = manifest();
    EXPECT_TRUE(stored.lastCompletedRun);
    ASSERT_TRUE(stored.item(1));
    EXPECT_EQ(stored.item(1)->fileName, "a--one.md");
    EXPECT_EQ(stored.item(1)->readmeSHA, "0123456789abcdef0123456789abcdef01234567");
    // The hash covers the whole note, front part included, not just the README. Later runs depend
    // on it to tell a note left as written from one edited by hand.
    EXPECT_EQ(stored.item(1)->writtenContentSHA256, contentSHA256Hex(readFile(note("a--one.md"))));
    EXPECT_TRUE(stored.item(2)->readmeMissing);
}

// Of the two repositories only a/one is asked about again, with the validator stored by the first
// run. b/two is recorded as having no README and its entry has not changed, so it is skipped
// without a request; hence one request and not two.
TEST_F(StarsImport, UnchangedSecondRunAsksConditionallyAndRewritesNothing) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "# One\n"}, {.id = 2, .fullName = "b/two"}});
    report();
    const auto bytes = readFile(note("a--one.md"));
    const auto node = inode(note("a--one.md"));
    const auto before = fake.readmeRequests().size();

    auto second = report();
    EXPECT_EQ(second.skipped, 2);
    const auto requests = fake.readmeRequests();
    ASSERT_EQ(requests.size() - before, 1u);
    EXPECT_EQ(requests.back().target, "/repos/a/one/readme");
    EXPECT_EQ(requests.back().header("if-none-match"), fake.repos[0].etag);
    EXPECT_EQ(readFile(note("a--one.md")), bytes);
    // Same bytes and same inode together: the note was not rewritten with equal content either.
    EXPECT_EQ(inode(note("a--one.md")), node);
}

// A note the import wrote is claimed on disk before the next repository
// starts, so a crash cannot leave it looking like the user's own file. A
// repository whose note stayed as it was needs no such save: its stored
// record still matches the note, and the run's closing save refreshes it.
TEST_F(StarsImport, TheManifestIsSavedBetweenRepositoriesOnlyWhenANoteChanged) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "R\n"},
              {.id = 2, .fullName = "b/two", .readme = "S\n"},
              {.id = 3, .fullName = "c/three", .readme = "T\n"}});
    const auto file = StarsManifestStore(temp / "manifests", "octo", temp / "notes").fileURL();
    std::vector<std::vector<std::int64_t>> onDisk;
    // The callback loads the manifest from disk while the import is under way, so each entry of
    // onDisk is the state already saved when that repository was reported done.
    report([&](const StarsImportEvent& event) {
        if (!std::holds_alternative<StarsImportEvent::ItemCompleted>(event.value)) return;
        std::vector<std::int64_t> ids;
        for (const auto& [key, item] : manifest().items) ids.push_back(item.repoID);
        onDisk.push_back(ids);
    });
    EXPECT_EQ(onDisk, (std::vector<std::vector<std::int64_t>>{{1}, {1, 2}, {1, 2, 3}}));

    // Only the middle repository changes, which shows both sides of the rule within one run.
    fake.repos[1].readme = "S, revised\n";
    fake.repos[1].etag = "\"e2\"";
    const auto before = inode(file);
    std::vector<bool> rewritten;
    const auto second = report([&](const StarsImportEvent& event) {
        // Compared with the inode from before the run, not with that of the previous event. a/one
        // leaves the file alone (false), b/two replaces it (true), and c/three still reads true
        // although it caused no save itself.
        if (std::holds_alternative<StarsImportEvent::ItemCompleted>(event.value)) rewritten.push_back(inode(file) != before);
    });
    EXPECT_EQ(second.skipped, 2);
    EXPECT_EQ(second.updated, 1);
    EXPECT_EQ(rewritten, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(manifest().item(2)->writtenContentSHA256, contentSHA256Hex(readFile(note("b--two.md"))));
    EXPECT_EQ(manifest().item(2)->readmeETag, "\"e2\"");
}

// Follows one note through three runs. The edited file no longer matches its recorded hash, so the
// revised README goes to "a--one (1).md" and the record moves to that name. The third run then
// works with the alternate and has no reason to create a second one.
TEST_F(StarsImport, UserEditGivesAnAlternateThatIsReusedLater) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "# One\n"}});
    report();
    // The temporary stream is closed at the end of the statement, so the words are on disk before
    // the next run starts.
    std::ofstream(note("a--one.md")) << "my own words\n";

    fake.repos[0].readme = "# One, revised\n";
    fake.repos[0].etag = "\"e2\"";
    fake.repos[0].updatedAt = "2024-05-05T00:00:00Z";
    auto second = report();
    ASSERT_EQ(second.conflicts.size(), 1u);
    EXPECT_EQ(second.conflicts[0],
              (StarsConflictRecord{"a/one", "a--one.md", "a--one (1).md", "之前导入的文件被手动修改过，为避免覆盖已另存新内容。"}));
    EXPECT_EQ(readFile(note("a--one.md")), "my own words\n");
    EXPECT_TRUE(readFile(note("a--one (1).md")).ends_with("# One, revised\n"));
    EXPECT_EQ(manifest().item(1)->fileName, "a--one (1).md");

    // The changed validator makes the server send the full text again, so it is the comparison
    // with the stored note that leads to the skip, not a 304.
    fake.repos[0].etag = "\"e3\"";  // a new validator, same text: the alternate already holds it
    auto third = report();
    EXPECT_TRUE(third.conflicts.empty());
    EXPECT_EQ(third.skipped, 1);
    EXPECT_FALSE(fs::exists(note("a--one (2).md")));
    EXPECT_EQ(readFile(note("a--one.md")), "my own words\n");
}

// Words the user adds below the README of a note are the user's: an unchanged
// README (304) is never taken from such a note, so the note is never adopted
// and a later README change cannot overwrite it.
TEST_F(StarsImport, WordsAddedUnderTheReadmeStayTheUsersAcrossLaterRuns) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "# One\n"}});
    report();
    // Appending keeps the front part and the README as they were; a check of the beginning alone
    // would take the note for unchanged.
    std::ofstream(note("a--one.md"), std::ios::app) << "my own words\n";
    const auto edited = readFile(note("a--one.md"));

    auto second = report();  // nothing changed upstream: the README answers 304
    ASSERT_EQ(second.conflicts.size(), 1u);
    // The alternate ends with the README itself, without the added words, so its text did not come
    // from the edited note.
    EXPECT_TRUE(readFile(note("a--one (1).md")).ends_with("\n---\n\n# One\n"));
    // An extra run with nothing new: if it took the edited note back as the import's own, the
    // README change below would overwrite the user's words.
    report();

    fake.repos[0].readme = "# One, revised\n";
    fake.repos[0].etag = "\"e2\"";
    fake.repos[0].updatedAt = "2024-05-05T00:00:00Z";
    report();
    EXPECT_EQ(readFile(note("a--one.md")), edited);
    EXPECT_NE(manifest().item(1)->fileName, "a--one.md");
}

TEST_F(StarsImport, AFileWithTheSameBytesIsAdoptedAndAForeignOneKept) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "R\n"}});
    report();
    // Without the manifest the import no longer knows that it wrote the note and has only the
    // content to go by.
    fs::remove(temp / "manifests" / StarsManifestStore(temp / "manifests", "octo", temp / "notes").fileURL().filename());
    const auto node = inode(note("a--one.md"));
    auto adopted = report();
    // Taking over the identical file counts as imported although nothing is written; the unchanged
    // inode below shows that.
    EXPECT_EQ(adopted.imported, 1);
    EXPECT_TRUE(adopted.conflicts.empty());
    EXPECT_EQ(inode(note("a--one.md")), node);
    EXPECT_EQ(manifest().repoID("a--one.md"), 1);

    fake.set({{.id = 1, .fullName = "a/one", .readme = "R\n"}, {.id = 2, .fullName = "b/two"}});
    // This file is there before b/two is first imported. Its text differs from the note to be
    // written, so it is kept and the note goes beside it.
    temp.write("notes/b--two.md", "the user's own note\n");
    auto kept = report();
    ASSERT_EQ(kept.conflicts.size(), 1u);
    EXPECT_EQ(kept.conflicts[0].alternateFileName, "b--two (1).md");
    EXPECT_EQ(kept.conflicts[0].reason, "目标文件已存在且内容不同（可能是您手动创建的文件），已另存。");
    EXPECT_EQ(readFile(note("b--two.md")), "the user's own note\n");
}

// Repository 1 was renamed and a new repository, 2, took over its old name. The order of the list
// matters: 2 is handled first, while the manifest still assigns a--old.md to 1, so it gets the
// alternate name even though 1 moves to a--new.md later in the same run.
TEST_F(StarsImport, ANameHeldByAnotherRepositoryGivesAnAlternate) {
    fake.set({{.id = 1, .fullName = "a/old", .readme = "R\n"}});
    report();
    fake.set({{.id = 2, .fullName = "a/old", .readme = "S\n"}, {.id = 1, .fullName = "a/new", .readme = "R\n"}});
    auto second = report();
    ASSERT_EQ(second.conflicts.size(), 1u);
    EXPECT_EQ(second.conflicts[0],
              (StarsConflictRecord{"a/old", "a--old.md", "a--old (1).md", "目标文件名已被其他导入的仓库占用，已另存。"}));
    EXPECT_EQ(manifest().item(2)->fileName, "a--old (1).md");
    EXPECT_EQ(manifest().item(1)->fileName, "a--new.md");
}

// A 304 has no body, so the README can only come from the old note. With that note deleted, a
// second request without the validator has to fetch the text: two requests for one repository.
TEST_F(StarsImport, A304WithoutTheOldNoteAsksAgainWithoutTheValidator) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "R\n"}});
    report();
    fs::remove(note("a--one.md"));
    const auto before = fake.readmeRequests().size();
    auto second = report();
    EXPECT_EQ(second.updated, 1);
    const auto requests = fake.readmeRequests();
    ASSERT_EQ(requests.size() - before, 2u);
    EXPECT_EQ(requests[before].header("if-none-match"), fake.repos[0].etag);
    // The count shows that the header is absent, where comparing its value could not tell absent
    // from empty.
    EXPECT_EQ(requests[before + 1].headers.count("if-none-match"), 0u);
    EXPECT_TRUE(readFile(note("a--one.md")).ends_with("R\n"));

    fs::remove(note("a--one.md"));
    // Now the server answers 304 even to the unconditional request, so there is no text to be had
    // from either side.
    fake.server.route("/repos/a/one/readme", [](const auto&) { return Reply{.status = 304}; });
    const auto stored = manifest();
    auto third = report();
    ASSERT_EQ(third.failures.size(), 1u);
    EXPECT_EQ(third.failures[0].reason, "README 获取异常（本地无缓存却收到 304），已跳过，下次导入会重试。");
    ASSERT_TRUE(stored.item(1));
    // The failed repository keeps its earlier record, validator included, so the next run starts
    // from the same state.
    EXPECT_EQ(*manifest().item(1), *stored.item(1));
}

TEST_F(StarsImport, AStarredAgainRepositoryIsImportedAfresh) {
    fake.set({{.id = 1, .fullName = "a/one"}});
    report();
    // The run with an empty list marks the record as unstarred without deleting it. When the star
    // returns, the repository counts as imported, not updated, although its record was there all
    // along, and the mark is cleared.
    fake.set({});
    report();
    fake.set({{.id = 1, .fullName = "a/one", .updatedAt = "2025-01-01T00:00:00Z"}});
    auto again = report();
    EXPECT_EQ(again.imported, 1);
    EXPECT_EQ(again.updated, 0);
    EXPECT_FALSE(manifest().item(1)->unstarred);
}

// The id stays 1 while the name changes. The old note still matches its recorded hash, so it is
// removed once the new name is in use; the empty last field means there was no reason to keep it.
TEST_F(StarsImport, RenameMovesTheNote) {
    fake.set({{.id = 1, .fullName = "a/old", .readme = "R\n"}});
    report();
    fake.set({{.id = 1, .fullName = "a/new", .readme = "R\n"}});
    auto second = report();
    ASSERT_EQ(second.renames.size(), 1u);
    EXPECT_EQ(second.renames[0], (StarsRenameRecord{1, "a/new", "a--old.md", "a--new.md", true, std::nullopt}));
    EXPECT_FALSE(fs::exists(note("a--old.md")));
    EXPECT_TRUE(fs::exists(note("a--new.md")));
}

TEST_F(StarsImport, RenameKeepsAnEditedOldNote) {
    fake.set({{.id = 1, .fullName = "a/old", .readme = "R\n"}});
    report();
    // One added line is enough to break the match with the recorded hash, and then the old file
    // stays beside the new one.
    std::ofstream(note("a--old.md"), std::ios::app) << "edited\n";
    fake.set({{.id = 1, .fullName = "a/new", .readme = "R\n"}});
    auto second = report();
    ASSERT_EQ(second.renames.size(), 1u);
    EXPECT_FALSE(second.renames[0].oldFileRemoved);
    EXPECT_EQ(second.renames[0].oldFileKeptReason, "旧文件内容与导入时不一致（可能被手动修改过），已保留旧文件。");
    EXPECT_TRUE(fs::exists(note("a--old.md")));
}

// Plants a record whose old name leads from the notes folder to a file above it. Its repository
// name differs from the listed one, so the run treats it as a rename and would remove the old
// file.
TEST_F(StarsImport, ManifestNamesOutsideTheFolderAreNeverTouched) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "R\n"}});
    const auto outside = temp.write("x", "precious");
    StarsManifest planted("octo");
    // The hash is that of the outside file, so the content check would pass; what keeps the file
    // is the check of its name.
    planted.upsert({.repoID = 1, .fullName = "a/renamed", .fileName = "../x",
                    .writtenContentSHA256 = contentSHA256Hex("precious")});
    StarsManifestStore(temp / "manifests", "octo", temp / "notes").save(planted);

    auto run1 = report();
    EXPECT_EQ(readFile(outside), "precious");
    ASSERT_EQ(run1.renames.size(), 1u);
    EXPECT_FALSE(run1.renames[0].oldFileRemoved);
    EXPECT_EQ(manifest().item(1)->fileName, "a--one.md");
    EXPECT_TRUE(fs::exists(note("a--one.md")));
}

// A symbolic link whose target does not exist looks absent to fs::exists, which follows links.
// Writing through it would create a file at the target, outside the notes folder.
TEST_F(StarsImport, ALinkToNowhereUnderANoteNameFailsOnlyThatRepository) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "R\n"}, {.id = 2, .fullName = "b/two"}});
    fs::create_directories(temp / "notes");
    fs::create_symlink(temp / "moved-away.md", note("a--one.md"));
    const auto result = report();
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].fullName, "a/one");
    EXPECT_EQ(result.imported, 1);
    // is_symlink looks at the link itself, so this confirms that the link was neither followed nor
    // replaced.
    EXPECT_TRUE(fs::is_symlink(note("a--one.md")));
    EXPECT_FALSE(fs::exists(temp / "moved-away.md"));
    EXPECT_TRUE(fs::exists(note("b--two.md")));
}

// A link to itself cannot be resolved: looking it up ends in an error, not in "not found". That
// error has to stay with its repository instead of ending the run.
TEST_F(StarsImport, ALinkLoopUnderANoteNameFailsOnlyThatRepository) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "R\n"}, {.id = 2, .fullName = "b/two"}});
    fs::create_directories(temp / "notes");
    fs::create_symlink(note("a--one.md"), note("a--one.md"));
    const auto result = report();
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].fullName, "a/one");
    EXPECT_EQ(result.imported, 1);
    EXPECT_TRUE(fs::is_symlink(note("a--one.md")));
    EXPECT_TRUE(fs::exists(note("b--two.md")));
}

// The homepage contains a line "---", the same divider that stands before the README in a note.
// Put into the note unchanged, it could be mistaken for that divider when the README is read back
// after a 304, and the note would grow with every run.
TEST_F(StarsImport, HomepageWithALineBreakKeepsTheNoteSize) {
    fake.set({{.id = 1, .fullName = "a/one", .homepage = "https://a.example\n---\nx", .readme = "R\n"}});
    report();
    const auto size = fs::file_size(note("a--one.md"));
    for (int run = 0; run < 3; ++run) {
        report();
        EXPECT_EQ(fs::file_size(note("a--one.md")), size) << run;
    }
}

TEST_F(StarsImport, TokenTextInAReadmeIsRedacted) {
    // The blanks around the token are not part of what is searched for. Otherwise the spaces
    // around "tok-123" in the README would vanish with it, while the expected text keeps both.
    token = " tok-123 ";
    fake.set({{.id = 1, .fullName = "a/one", .readme = "my tok-123 here\n"}});
    report();
    EXPECT_TRUE(readFile(note("a--one.md")).ends_with("my «已脱敏» here\n"));
}

TEST_F(StarsImport, UnstarredRepositoriesAreListedOnce) {
    fake.set({{.id = 1, .fullName = "a/one"}, {.id = 2, .fullName = "b/two"}});
    report();
    fake.set({{.id = 1, .fullName = "a/one"}});
    // The first run without b/two reports it; the run after that finds it already marked and stays
    // silent. The note is kept in both cases.
    EXPECT_EQ(report().unstarredKept, std::vector<std::string>{"b/two"});
    EXPECT_TRUE(manifest().item(2)->unstarred);
    EXPECT_TRUE(fs::exists(note("b--two.md")));
    EXPECT_TRUE(report().unstarredKept.empty());
}

TEST_F(StarsImport, CancelBetweenRepositories) {
    fake.set({{.id = 1, .fullName = "a/one"}, {.id = 2, .fullName = "b/two"}, {.id = 3, .fullName = "c/three"}});
    // Captured by reference and still empty when the service is built. It is filled before the
    // loop is driven, which is when the callback first needs it.
    std::shared_ptr<test::Started<StarsImportReport>> started;
    auto importer = std::make_shared<GitHubStarsImportService>(service([&](const StarsImportEvent& event) {
        // Index 1 is the first repository, so the cancellation arrives after a/one is finished and
        // before b/two has a note.
        if (auto* item = std::get_if<StarsImportEvent::ItemCompleted>(&event.value); item && item->index == 1) {
            started->cancel.emit(asio::cancellation_type::terminal);
        }
    }));
    // The operation uses the service through a plain pointer; the local importer keeps it alive
    // until the end of the test.
    started = test::start(main, importer->run("octo"));
    ASSERT_TRUE(main.runUntil([&] { return started->done; }, 60s));
    // A cancelled run ends with a report, not an exception, so what was done until then can still
    // be shown.
    ASSERT_TRUE(started->value) << (started->error ? "threw" : "");
    EXPECT_TRUE(started->value->cancelled);
    EXPECT_EQ(started->value->imported, 1);
    EXPECT_EQ(started->value->totalStars, 3);
    EXPECT_FALSE(fs::exists(note("b--two.md")));
    // The finished repository is saved, but the run is not recorded as complete.
    EXPECT_FALSE(manifest().lastCompletedRun);
    EXPECT_TRUE(manifest().item(1));
}

TEST_F(StarsImport, CancelDuringAReadme) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "R\n"}, {.id = 2, .fullName = "b/two", .readme = "S\n"}});
    fake.server.route("/repos/b/two/readme", [](const auto&) {
        // Sends 10 of the 1000 bytes and then holds the connection open, so the cancellation meets
        // a README in mid-transfer.
        return Reply{.body = std::string(1000, 'x'), .holdAfter = 10};
    });
    auto importer = std::make_shared<GitHubStarsImportService>(service());
    auto started = test::start(main, importer->run("octo"));
    // The second README request shows that a/one is finished and b/two is being fetched.
    // Cancelling sooner would make the expected count of 1 depend on timing.
    ASSERT_TRUE(main.runUntil([&] { return fake.readmeRequests().size() == 2; }, 60s));
    started->cancel.emit(asio::cancellation_type::terminal);
    ASSERT_TRUE(main.runUntil([&] { return started->done; }, 60s));
    // Lets the held reply go, so the server is not left waiting on it.
    fake.server.release();
    ASSERT_TRUE(started->value);
    EXPECT_TRUE(started->value->cancelled);
    EXPECT_EQ(started->value->imported, 1);
    // The part of the README already received leaves neither a note nor a record.
    EXPECT_FALSE(fs::exists(note("b--two.md")));
    EXPECT_FALSE(manifest().item(2));
}

TEST_F(StarsImport, AnotherProcessHoldingTheFolderGivesAlreadyRunning) {
    fake.set({{.id = 1, .fullName = "a/one"}});
    fs::create_directories(temp / "notes");
    // flock creates a missing lock file but not its folder, so the folder has to be there first.
    fs::create_directories(temp / "locks");
    const auto lockFile = StarsRunLock::lockFileURL(temp / "notes", temp / "locks");
    // feed keeps the child alive until the test closes it; ready tells the test that the child
    // holds the lock.
    int feed[2];
    int ready[2];
    ASSERT_EQ(::pipe(feed), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    // The child makes nothing but plain system calls before exec, because after a fork in a
    // program with several threads little else may be used. flock -n gives up at once if the lock
    // is taken; otherwise the shell prints "held" and cat waits for its input to end.
    if (child == 0) {
        ::dup2(feed[0], 0);
        ::dup2(ready[1], 1);
        ::close(feed[1]);
        ::close(ready[0]);
        ::execl("/usr/bin/flock", "flock", "-n", lockFile.c_str(), "/bin/sh", "-c", "echo held; cat >/dev/null", nullptr);
        ::_exit(127);
    }
    ::close(feed[0]);
    ::close(ready[1]);
    char word[5] = {};
    // Waits for the four letters of "held", printed once the lock is taken. If the child cannot
    // start, its end of the pipe closes and the read returns 0, so the test fails here and does
    // not hang. This needs the parent's copy of the write end closed first.
    ASSERT_EQ(::read(ready[0], word, 4), 4);

    auto refused = run();
    auto failure = test::thrown<StarsImportFailure>(*refused);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error(), StarsImportError::alreadyRunning());
    // The lock is taken before the first request, so a refused run does not reach the server at
    // all.
    EXPECT_TRUE(fake.server.requests().empty());

    ::close(feed[1]);
    // Closing feed has ended cat. Waiting for the child makes sure its lock is gone before the run
    // below needs it.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    EXPECT_EQ(report().imported, 1);
}

// Replaces the star list route, so these tests decide what each page holds and where its next link
// points.
class StarsImportPaging : public StarsImport {
protected:
    // Pages answered by their "page" query value; page 1 for the first request.
    void servePages(std::function<Reply(int page)> answer) {
        fake.server.route("/users/octo/starred", [answer](const LoopbackHttpServer::Request& request) {
            // The pattern has six characters, hence the + 6: "?page=2" gives 2. "?per_page=100"
            // does not match it, so such a request counts as page 1.
            const auto at = request.target.find("?page=");
            return answer(at == std::string::npos ? 1 : std::atoi(request.target.c_str() + at + 6));
        });
    }
    std::string pageURL(int page) { return fake.server.url("/users/octo/starred?page=" + std::to_string(page)); }
    Reply page(std::vector<std::string> items, std::optional<std::string> next) {
        std::vector<std::pair<std::string, std::string>> headers;
        // The next page is announced in a Link header, as GitHub does; without one this is the
        // last page.
        if (next) headers.emplace_back("Link", "<" + *next + ">; rel=\"next\"");
        return test::json(test::starPage(items), headers);
    }
    std::size_t listRequests() {
        std::size_t count = 0;
        // Adds 1 for each request to the star list; README requests start with /repos/ and are not
        // counted.
        for (const auto& request : fake.server.requests()) count += request.target.starts_with("/users/");
        return count;
    }
    // Nothing means that the run ended without an import error, so comparing the result with an
    // expected error fails in that case too.
    std::optional<StarsImportError> failure() {
        auto finished = run();
        auto error = test::thrown<StarsImportFailure>(*finished);
        return error ? std::optional(error->error()) : std::nullopt;
    }
};

// The links go 1, 2, 3 and back to 2. The fourth request would repeat an address already used, so
// the run stops after three.
TEST_F(StarsImportPaging, ALoopIsCaughtBeforeTheRepeatedRequest) {
    servePages([&](int n) {
        if (n == 1) return page({test::starItem(1, "a/a")}, pageURL(2));
        if (n == 2) return page({test::starItem(2, "b/b")}, pageURL(3));
        return page({test::starItem(3, "c/c")}, pageURL(2));
    });
    EXPECT_EQ(failure(), StarsImportError::paginationLoop());
    EXPECT_EQ(listRequests(), 3u);
}

// A link back to the start of the list is followed once, and its second appearance is the loop:
// two requests where a stricter check would make one.
TEST_F(StarsImportPaging, ANextLinkToTheFirstPageIsFetchedOnceMore) {
    const std::string first = fake.server.url("/users/octo/starred?per_page=100");
    servePages([&](int) { return page({test::starItem(1, "a/a")}, first); });
    EXPECT_EQ(failure(), StarsImportError::paginationLoop());
    EXPECT_EQ(listRequests(), 2u);
}

TEST_F(StarsImportPaging, ANextLinkToAnotherHostIsNeverFollowed) {
    // A second loopback address serves as the foreign host, so a request sent there by mistake
    // would be recorded instead of getting lost.
    LoopbackHttpServer other("127.0.0.2");
    servePages([&](int) { return page({test::starItem(1, "a/a")}, other.url("/users/octo/starred?page=2")); });
    EXPECT_EQ(failure(), StarsImportError::paginationLinkInvalid("127.0.0.2"));
    EXPECT_TRUE(other.requests().empty());
}

// Each page has 12 items and the bound is 10. The first page goes over it and is still accepted;
// with the second the total is 24 and the run stops, although that page has no next link. Both
// page events arrive before the error.
TEST_F(StarsImportPaging, TheItemBoundCountsOnlyFromThePageAfterTheFirst) {
    servePages([&](int n) {
        std::vector<std::string> items;
        for (int i = 0; i < 12; ++i) items.push_back(test::starItem(n * 100 + i, "o/r" + std::to_string(n * 100 + i)));
        return page(items, n == 1 ? std::optional(pageURL(2)) : std::nullopt);
    });
    std::vector<int> pages;
    // The final 10 is the item bound, the figure quoted in the expected message.
    StarsImportConfiguration bounded{temp / "notes", temp / "manifests", temp / "locks", 100, 10};
    GitHubStarsImportService limited(bounded, std::make_shared<CurlStarsTransport>(), std::make_shared<NoStarsTokenProvider>(),
                                     StarsRequestPolicy{}, [&](const StarsImportEvent& event) {
                                         if (auto* fetched = std::get_if<StarsImportEvent::PageFetched>(&event.value)) {
                                             pages.push_back(fetched->page);
                                         }
                                     },
                                     fake.server.origin());
    // The service is a local that outlives the finished operation, so its run() can be passed on
    // without a shared owner.
    auto finished = test::finish(main, limited.run("octo"));
    auto error = test::thrown<StarsImportFailure>(*finished);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error(),
              StarsImportError::malformedResponse("星标数量超过配置上限（10），已停止。可调高 maxItems 后继续。"));
    EXPECT_EQ(pages, (std::vector<int>{1, 2}));
}

TEST_F(StarsImportPaging, RateLimitWaitsArrivePassedOnAsEvents) {
    // The handler is copied when it is registered; a shared counter keeps one count across the
    // copies, so just the first request gets the 429.
    auto calls = std::make_shared<int>(0);
    servePages([&, calls](int) {
        if ((*calls)++ == 0) return Reply{.status = 429, .headers = {{"Retry-After", "3"}}};
        return page({}, std::nullopt);
    });
    std::vector<std::pair<double, std::string>> waits;
    report([&](const StarsImportEvent& event) {
        if (auto* wait = std::get_if<StarsImportEvent::RateLimitWaiting>(&event.value)) {
            waits.emplace_back(wait->seconds, wait->explanation);
        }
    });
    ASSERT_EQ(waits.size(), 1u);
    // The event gives the 3 seconds the server asked for, although the fixture's sleep returns at
    // once.
    EXPECT_DOUBLE_EQ(waits[0].first, 3);
    EXPECT_EQ(waits[0].second, "GitHub 返回 Retry-After=3 秒，按其要求等待后重试");
}

TEST_F(StarsImportPaging, RateLimitFiguresOfTheLastPageReachTheReport) {
    servePages([&](int) {
        auto reply = page({}, std::nullopt);
        // The figures come with the reply to the star list itself. An empty list has no README
        // requests that could supply newer ones, and it still counts as a completed run.
        reply.headers.push_back({"X-RateLimit-Remaining", "42"});
        reply.headers.push_back({"X-RateLimit-Limit", "60"});
        return reply;
    });
    auto empty = report();
    ASSERT_TRUE(empty.rateLimit);
    EXPECT_EQ(empty.rateLimit->remaining, 42);
    EXPECT_EQ(empty.totalStars, 0);
    EXPECT_TRUE(manifest().lastCompletedRun);
}

TEST_F(StarsImport, AFailingRepositoryLeavesTheEarlierOnesSaved) {
    fake.set({{.id = 1, .fullName = "a/one"}, {.id = 2, .fullName = "b/two"}, {.id = 3, .fullName = "c/three"}});
    // c/three answers 429 on every try. The retries run out without real waiting, and the error
    // then ends the run.
    fake.server.route("/repos/c/three/readme", [](const auto&) { return Reply{.status = 429}; });
    bool finished = false;
    auto failed = run([&](const StarsImportEvent& event) {
        finished = finished || std::holds_alternative<StarsImportEvent::Finished>(event.value);
    });
    auto error = test::thrown<StarsImportFailure>(*failed);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error().kind, StarsImportError::Kind::rateLimited);
    // A run that fails sends no closing event, so a listener must not count on one.
    EXPECT_FALSE(finished);
    const auto stored = manifest();
    EXPECT_TRUE(stored.item(1));
    EXPECT_TRUE(stored.item(2));
    EXPECT_FALSE(stored.item(3));
    EXPECT_FALSE(stored.lastCompletedRun);
    StarsRunLock again(temp / "notes", temp / "locks");  // released
}

// A README withheld for legal reasons concerns that one repository: the
// repository is reported as failed with its note and record as they were,
// and the stars after it are still imported, this run and every later one.
TEST_F(StarsImport, AReadmeWithheldForLegalReasonsFailsOnlyThatRepository) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "R\n"}, {.id = 2, .fullName = "b/two", .readme = "S\n"}});
    report();
    const auto bytes = readFile(note("b--two.md"));
    const auto earlier = manifest();
    ASSERT_TRUE(earlier.item(2));
    // A copy, so both runs below are compared with the record as it stood before the first
    // refusal.
    const StarsManifestItem recorded = *earlier.item(2);

    // The later date of b/two would show up in its record if that were refreshed; the comparison
    // below proves it was left alone.
    fake.set({{.id = 1, .fullName = "a/one", .readme = "R\n"},
              {.id = 2, .fullName = "b/two", .updatedAt = "2024-06-01T00:00:00Z", .readme = "S\n"},
              {.id = 3, .fullName = "c/three", .readme = "T\n"}});
    // Registered after set(), which would otherwise put back the ordinary handler for this path.
    fake.server.route("/repos/b/two/readme", [](const auto&) {
        return test::json(R"({"message":"Repository access blocked"})", {}, 451);
    });
    std::vector<StarsItemOutcome> outcomes;
    for (int run = 0; run < 2; ++run) {
        outcomes.clear();
        const auto later = report([&](const StarsImportEvent& event) {
            if (auto* item = std::get_if<StarsImportEvent::ItemCompleted>(&event.value)) outcomes.push_back(item->outcome);
        });
        EXPECT_EQ(later.totalStars, 3) << run;
        // In the first of the two runs a/one is skipped and c/three imported; in the second both
        // are skipped. The refused repository is in neither count.
        EXPECT_EQ(later.skipped, run == 0 ? 1 : 2) << run;
        EXPECT_EQ(later.imported, run == 0 ? 1 : 0) << run;
        ASSERT_EQ(later.failures.size(), 1u) << run;
        EXPECT_EQ(later.failures[0].fullName, "b/two");
        EXPECT_NE(later.failures[0].reason.find("451"), std::string::npos) << later.failures[0].reason;
        ASSERT_EQ(outcomes.size(), 3u) << run;
        EXPECT_TRUE(std::holds_alternative<StarsItemOutcome::Failed>(outcomes[1].value)) << run;
        EXPECT_EQ(readFile(note("b--two.md")), bytes) << run;
        const auto stored = manifest();
        ASSERT_TRUE(stored.item(2)) << run;
        EXPECT_EQ(*stored.item(2), recorded) << run;
        EXPECT_TRUE(stored.item(3)) << run;
        EXPECT_TRUE(fs::exists(note("c--three.md"))) << run;
    }
}

// A README refused for the token or the account is refused for every
// repository alike, so it still ends the run.
TEST_F(StarsImport, AReadmeRefusedForTheTokenEndsTheRun) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "R\n"}, {.id = 2, .fullName = "b/two", .readme = "S\n"}});
    const std::vector<std::pair<int, StarsImportError::Kind>> cases = {
        {401, StarsImportError::Kind::unauthorized},
        {403, StarsImportError::Kind::forbidden},
        {410, StarsImportError::Kind::apiError},
    };
    // The cases share one folder without clearing it. That works because b/two fails in each of
    // them and so never gets a record.
    for (const auto& [status, kind] : cases) {
        fake.server.route("/repos/b/two/readme", [status](const auto&) { return test::json("{}", {}, status); });
        auto failed = run();
        auto error = test::thrown<StarsImportFailure>(*failed);
        ASSERT_TRUE(error) << status;
        EXPECT_EQ(error->error().kind, kind) << status;
        // a/one comes before the refusal and may have a record; the repository that ended the run
        // has none.
        EXPECT_FALSE(manifest().item(2)) << status;
    }
}

// GitHub refuses the README of a repository it has blocked (DMCA, abuse)
// with a 403 that names the block. That refusal concerns the one
// repository, so it fails it alone; any other 403, a rate limit among them,
// still ends the run.
TEST_F(StarsImport, AReadmeOfABlockedRepositoryFailsOnlyThatRepository) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "R\n"},
              {.id = 2, .fullName = "b/two", .readme = "S\n"},
              {.id = 3, .fullName = "c/three", .readme = "T\n"}});
    // The fixture's clock stands at 1735689600, and 600 seconds are added to it.
    const std::string resetLater = "1735690200";  // ten minutes after the test's clock
    struct Case {
        const char* name;
        Reply reply;
        std::optional<StarsImportError::Kind> ends;  // nothing: only b/two fails
    };
    // The rows mark the border between the two outcomes. The message is matched without regard to
    // case, but it has to be the message of a JSON reply; the same words as plain text do not
    // count. A reply that says the quota is used up is a rate limit even when its message names a
    // block.
    const Case cases[] = {
        {"blocked",
         test::json(R"({"message":"Repository access blocked","block":{"reason":"dmca","created_at":"2024-01-01T00:00:00Z",)"
                    R"("html_url":"https://github.com/github/dmca/blob/master/2024/01/x.md"}})",
                    {}, 403),
         std::nullopt},
        {"blockedOtherCase", test::json(R"({"message":"REPOSITORY ACCESS BLOCKED"})", {}, 403), std::nullopt},
        {"plain", test::json(R"({"message":"Resource not accessible by personal access token"})", {}, 403),
         StarsImportError::Kind::forbidden},
        {"noMessage", test::json("{}", {}, 403), StarsImportError::Kind::forbidden},
        {"notJSON", Reply{.status = 403, .body = "Repository access blocked"}, StarsImportError::Kind::forbidden},
        {"rateLimit",
         test::json(R"({"message":"API rate limit exceeded"})",
                    {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", resetLater}}, 403),
         StarsImportError::Kind::rateLimited},
        {"rateLimitNamingABlock",
         test::json(R"({"message":"Repository access blocked"})",
                    {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", resetLater}}, 403),
         StarsImportError::Kind::rateLimited},
        {"secondaryRateLimit", test::json(R"({"message":"You have exceeded a secondary rate limit"})", {}, 403),
         StarsImportError::Kind::rateLimited},
    };
    for (const auto& c : cases) {
        // Empties notes and manifests so each case starts as a first run. Otherwise c/three,
        // imported in an earlier case, would still be there when a later one expects it missing.
        // Before the first case the folders do not exist yet.
        for (const auto* folder : {"notes", "manifests"}) {
            if (!fs::exists(temp / folder)) continue;
            for (const auto& entry : fs::directory_iterator(temp / folder)) fs::remove_all(entry.path());
        }
        fake.server.route("/repos/b/two/readme", [reply = c.reply](const auto&) { return reply; });
        std::vector<std::string> completed;
        auto finished = run([&](const StarsImportEvent& event) {
            if (auto* item = std::get_if<StarsImportEvent::ItemCompleted>(&event.value)) {
                // Collects failed repositories only, so the list has to be exactly b/two.
                if (std::holds_alternative<StarsItemOutcome::Failed>(item->outcome.value)) completed.push_back(item->fullName);
            }
        });
        if (c.ends) {
            auto error = test::thrown<StarsImportFailure>(*finished);
            ASSERT_TRUE(error) << c.name;
            EXPECT_EQ(error->error().kind, *c.ends) << c.name;
            // c/three comes after the refusal, so a missing record and note show that the run
            // stopped there.
            EXPECT_FALSE(manifest().item(3)) << c.name;
            EXPECT_FALSE(fs::exists(note("c--three.md"))) << c.name;
            continue;
        }
        if (auto error = test::thrown<StarsImportFailure>(*finished)) ADD_FAILURE() << c.name << ": " << error->what();
        ASSERT_TRUE(finished->value) << c.name;
        const auto& later = *finished->value;
        EXPECT_EQ(later.totalStars, 3) << c.name;
        EXPECT_EQ(later.imported, 2) << c.name;
        ASSERT_EQ(later.failures.size(), 1u) << c.name;
        EXPECT_EQ(later.failures[0].fullName, "b/two") << c.name;
        EXPECT_NE(later.failures[0].reason.find("403"), std::string::npos) << later.failures[0].reason;
        EXPECT_EQ(completed, std::vector<std::string>{"b/two"}) << c.name;
        const auto stored = manifest();
        // A first refusal creates no record, so the repository is still new to the next run.
        EXPECT_FALSE(stored.item(2)) << c.name;
        EXPECT_FALSE(fs::exists(note("b--two.md"))) << c.name;
        EXPECT_TRUE(stored.item(3)) << c.name;
        EXPECT_TRUE(fs::exists(note("c--three.md"))) << c.name;
    }
}

// The byte 0xff cannot occur in UTF-8, and the JSON library refuses by default to write such a
// string. Stored as received, this one validator would keep the whole manifest from being saved.
TEST_F(StarsImport, AnETagThatIsNotUtf8StillLetsTheManifestBeSaved) {
    fake.set({{.id = 1, .fullName = "a/one", .readme = "# One\n", .etag = "\"e\xff\""}, {.id = 2, .fullName = "b/two"}});
    EXPECT_EQ(report().imported, 2);
    const auto stored = manifest();
    ASSERT_TRUE(stored.item(1));
    EXPECT_EQ(stored.item(1)->writtenContentSHA256, contentSHA256Hex(readFile(note("a--one.md"))));
    EXPECT_TRUE(stored.item(2));
    EXPECT_TRUE(stored.lastCompletedRun);
    // Both repositories are skipped in the next run too, so the unusual validator causes no
    // rewriting.
    EXPECT_EQ(report().skipped, 2);
}

TEST_F(StarsImport, ASchemaTwoManifestIsSetAsideAndTheRunStartsAfresh) {
    fake.set({{.id = 1, .fullName = "a/one"}});
    const StarsManifestStore store(temp / "manifests", "octo", temp / "notes");
    // Written under the very name the store would use, so the run finds it as its own manifest,
    // but in a schema it does not read.
    temp.write("manifests/" + store.fileURL().filename().string(), R"({"schema_version":2,"username":"octo","items":{}})");
    EXPECT_EQ(report().imported, 1);
    bool setAside = false;
    for (const auto& entry : fs::directory_iterator(temp / "manifests")) {
        // The old manifest is kept under another name, recognisable by this part, and not
        // overwritten.
        setAside = setAside || entry.path().filename().string().find(".corrupt-") != std::string::npos;
    }
    EXPECT_TRUE(setAside);
}

TEST_F(StarsImport, UserNamesAreChecked) {
    EXPECT_EQ(GitHubStarsImportService::validatedUsername(" octo-cat\n"), "octo-cat");
    // Covers empty and blank input, 40 characters where 39 is the limit, a hyphen at either end or
    // doubled, a letter outside ASCII, a space and an underscore.
    for (std::string bad : std::vector<std::string>{"", "  ", std::string(40, 'a'), "-a", "a-", "a--b", "café", "a b", "a_b"}) {
        try {
            GitHubStarsImportService::validatedUsername(bad);
            // Reached only when the name was accepted, which is the failure here.
            ADD_FAILURE() << bad;
        } catch (const StarsImportFailure& failure) {
            // The error carries the name as it was given, blanks included, not the trimmed form.
            EXPECT_EQ(failure.error(), StarsImportError::invalidUsername(bad));
        }
    }
    EXPECT_EQ(GitHubStarsImportService::validatedUsername(std::string(39, 'a')), std::string(39, 'a'));
}

TEST(StarsRepositoryNames, SplitAndCheck) {
    EXPECT_EQ(splitRepositoryFullName("a/b"), (std::pair<std::string, std::string>{"a", "b"}));
    // The refused names have a second slash, an empty half, a dot at the start of either half, 101
    // characters after the slash, a space, a letter outside ASCII, or no slash at all.
    for (std::string bad : std::vector<std::string>{"a/b/c", "/b", "a/", ".a/b", "a/.b", "a/" + std::string(101, 'x'), "a b/c", "ä/b", "ab"}) {
        EXPECT_EQ(splitRepositoryFullName(bad), std::nullopt) << bad;
    }
    // Only the quotes are removed; the case of the hex digits stays as sent. A weak validator,
    // marked W/, gives no SHA even with the same digits inside.
    EXPECT_EQ(readmeSHAFromETag(std::string("\"0123456789abcdef0123456789ABCDEF01234567\"")),
              "0123456789abcdef0123456789ABCDEF01234567");
    EXPECT_EQ(readmeSHAFromETag(std::string("W/\"0123456789abcdef0123456789abcdef01234567\"")), std::nullopt);
    EXPECT_EQ(readmeSHAFromETag(std::nullopt), std::nullopt);
    // The well-known SHA-256 digest of "abc", in lower-case hex. It checks the function against a
    // fixed value, where the tests above compare its results with each other.
    EXPECT_EQ(contentSHA256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace sorvane::workspace
