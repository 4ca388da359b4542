#include "workspace/state/LibraryIndexChanges.h"
#include "workspace/state/WorkspaceRemoteRules.h"
#include "workspace/state/WorkspaceStarsPages.h"
#include "workspace/state/WorkspaceSyncTexts.h"
#include "workspace/state/detail/WorkspaceLibraryKeys.h"

#include "WorkspaceStateHarness.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;

SyncFileChange change(std::string code)
{
    SyncFileChange made;
    made.statusCode = std::move(code);
    made.path = "a.md";
    return made;
}

TEST(WorkspaceStateDrivingValues, StatusLineByPriority)
{
    struct Case {
        const char* name;
        std::optional<int> ahead, behind;
        bool merging;
        std::vector<std::string> codes;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"clean and level", 0, 0, false, {}, "已是最新"},
        {"no upstream", std::nullopt, std::nullopt, false, {}, "已是最新"},
        {"ahead and behind", 1, 3, false, {}, "领先远端 1，落后远端 3"},
        {"ahead with changes", 2, std::nullopt, false, {" M"}, "领先远端 2，本地有未提交修改"},
        {"conflict wins over all", 4, 1, true, {"UU", " M"}, "有未解决的合并冲突"},
        {"every unmerged code counts", 0, 0, false, {"AA"}, "有未解决的合并冲突"},
        {"merge without conflicts", 1, 0, true, {"M."}, "合并待完成"},
        {"large count is not grouped", 12345, 0, false, {}, "领先远端 12345"},
    };
    for (const auto& c : cases) {
        SyncRepoStatus status;
        status.ahead = c.ahead;
        status.behind = c.behind;
        status.isMergeInProgress = c.merging;
        for (const auto& code : c.codes) status.changes.push_back(change(code));
        EXPECT_EQ(syncStatusLine(status), c.line) << c.name;
    }
}

TEST(WorkspaceStateDrivingValues, CompletedSyncText)
{
    struct Case {
        std::optional<int> snapshot;
        int pulled, pushed;
        std::string text;
    };
    const std::vector<Case> cases = {
        {std::nullopt, 0, 0, "已是最新"},
        {0, 0, 0, "同步完成：快照提交 0 个路径"},
        {3, 0, 1, "同步完成：快照提交 3 个路径，推送 1 个提交"},
        {std::nullopt, 2, 5, "同步完成：拉取 2 个提交，推送 5 个提交"},
    };
    for (const auto& c : cases) {
        SyncSummary summary;
        summary.snapshotFileCount = c.snapshot;
        summary.commitsPulled = c.pulled;
        summary.commitsPushed = c.pushed;
        summary.snapshotCreated = true;
        summary.remoteBranchCreated = true;
        summary.branch = "main";
        EXPECT_EQ(completedSyncText(summary), c.text);
    }
}

TEST(WorkspaceStateDrivingValues, RemoteAddressesGitMayBeGiven)
{
    struct Case {
        const char* text;
        std::optional<std::string> usable;
    };
    const std::vector<Case> cases = {
        {"  https://example.com/me/notes.git\n", "https://example.com/me/notes.git"},
        {"ssh://git@example.com/me/notes.git", "ssh://git@example.com/me/notes.git"},
        {"git@example.com:me/notes.git", "git@example.com:me/notes.git"},
        {"file:///srv/notes.git", "file:///srv/notes.git"},
        {"https://me@example.com/notes.git", "https://me@example.com/notes.git"},
        {"ext::sh -c id", std::nullopt},
        {"ext::sh", std::nullopt},
        {"--upload-pack=touch /tmp/owned", std::nullopt},
        {"-uhttps://example.com/x", std::nullopt},
        {"notes", std::nullopt},
        {"   ", std::nullopt},
        {"https://me:secret@example.com/notes.git", std::nullopt},
        {"https://me:secret@dev.example.com/My Team/_git/notes", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(usableRemote(c.text), c.usable) << c.text;
}

TEST(WorkspaceStateDrivingValues, SyncCredentialsGoOnlyToTheSyncRemotesHost)
{
    struct Case {
        const char* clone;
        const char* sync;
        bool apply;
    };
    const std::vector<Case> cases = {
        {"https://git.example.com/me/other.git", "https://git.example.com/me/notes.git", true},
        {"https://GIT.example.com/x.git", "https://git.example.com/me/notes.git", true},
        {"https://evil.example.net/me/notes.git", "https://git.example.com/me/notes.git", false},
        {"http://git.example.com/me/notes.git", "https://git.example.com/me/notes.git", false},
        {"https://git.example.com.evil.net/x.git", "https://git.example.com/me/notes.git", false},
        {"https://git.example.com/x.git", "", false},
        {"file:///srv/x.git", "file:///srv/notes.git", false},
    };
    for (const auto& c : cases) EXPECT_EQ(syncCredentialsApply(c.clone, c.sync), c.apply) << c.clone;
}

TEST(WorkspaceStateDrivingValues, RepositoryPageAddresses)
{
    struct Case {
        const char* url;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"https://github.com/owner/repo", true},
        {"HTTPS://GitHub.COM/owner/repo", true},
        {"http://github.com/owner/repo", false},
        {"https://www.github.com/owner/repo", false},
        {"https://github.com:443/owner/repo", false},
        {"https://me@github.com/owner/repo", false},
        {"https://github.com/owner/repo?tab=x", false},
        {"https://github.com/owner/repo#readme", false},
        {"https://github.com/owner/repo/issues", false},
        {"https://github.com/owner", false},
        {"https://github.com/./repo", false},
        {"https://github.com/owner/..", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        const auto result = validatedRepositoryPageURL(std::string(c.url));
        EXPECT_EQ(result.has_value(), c.accepted) << c.url;
        if (c.accepted) EXPECT_EQ(*result, c.url);
    }
    EXPECT_FALSE(validatedRepositoryPageURL(std::nullopt));
}

TEST(WorkspaceStateDrivingValues, PageFromNoteHeader)
{
    sorvane::test::TempDir dir("stars-notes");
    const std::string filler(8200, 'x');
    // The first 8192 bytes end inside the three bytes of "中".
    const std::string cutInside = std::string(8191, 'a') + "中\n- GitHub：https://github.com/o/r\n";
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> page;
    };
    const std::vector<Case> cases = {
        {"plain", "# r\n\n- GitHub：https://github.com/o/r\n---\n", "https://github.com/o/r"},
        {"first word, spaces trimmed", "\t- GitHub：\u3000 https://github.com/o/r more\n", "https://github.com/o/r"},
        {"after the rule", "# r\n---\n- GitHub：https://github.com/o/r\n", std::nullopt},
        {"beyond the limit", filler + "\n- GitHub：https://github.com/o/r\n", std::nullopt},
        {"limit cuts a character", cutInside, std::nullopt},
        {"empty value", "- GitHub：   \n", std::nullopt},
        {"no line", "# r\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const fs::path note = dir / "note.md";
        std::ofstream(note, std::ios::binary) << c.text;
        EXPECT_EQ(repositoryURLFromNoteHeader(note, 8192), c.page) << c.name;
    }
    EXPECT_EQ(repositoryURLFromNoteHeader(dir / "missing.md", 8192), std::nullopt);
}

// A note swapped for a named pipe after the library scan must not keep the
// header read waiting for a writer; a folder in its place gives nothing too.
TEST(WorkspaceStateDrivingValues, PageFromNoteHeaderOfWhatIsNoRegularFile)
{
    sorvane::test::TempDir dir("stars-notes");
    const fs::path pipe = dir / "pipe.md";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto page = std::async(std::launch::async, [&] { return repositoryURLFromNoteHeader(pipe, 8192); });
    const bool answered = page.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // A reader still waiting for a writer is let go, so the test can end.
    if (!answered) ::close(::open(pipe.c_str(), O_WRONLY));
    ASSERT_TRUE(answered) << "the header read waited for a writer";
    EXPECT_EQ(page.get(), std::nullopt);
    EXPECT_EQ(repositoryURLFromNoteHeader(dir.path(), 8192), std::nullopt);
}

TEST(WorkspaceStateDrivingValues, IndexChangesOfOneDelivery)
{
    const fs::path root = "/lib";
    LibraryFile newA;
    newA.id = "a.md";
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::vector<LibraryDiffEvent> events;
        std::vector<std::string> upserts, removals;
    };
    const std::vector<Case> cases = {
        {"rename plus a new file at the old id",
         {"a.md", "b.md"},
         {{LibraryDiffEvent::Renamed{"a.md", "b.md"}}, {LibraryDiffEvent::Added{{newA}}}},
         {"a.md", "b.md"},
         {}},
        {"plain rename and removal",
         {"b.md"},
         {{LibraryDiffEvent::Removed{{"c.md"}}}, {LibraryDiffEvent::Renamed{"a.md", "b.md"}}},
         {"b.md"},
         {"c.md", "a.md"}},
        {"two renames of one id",
         {"c.md"},
         {{LibraryDiffEvent::Renamed{"a.md", "b.md"}}, {LibraryDiffEvent::Renamed{"a.md", "c.md"}}},
         {"b.md", "c.md"},
         {"a.md", "a.md"}},
    };
    for (const auto& c : cases) {
        const auto snapshot = test::snapshotOf(root, c.files);
        const auto changes = libraryIndexChanges(c.events, snapshot);
        EXPECT_EQ(changes.upserts, c.upserts) << c.name;
        EXPECT_EQ(changes.removals, c.removals) << c.name;
    }
}

std::string shellBase64(const std::string& text)
{
    const std::string command = "printf %s '" + text + "' | base64 -w0";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) ::pclose(pipe);
    return out;
}

TEST(WorkspaceStateDrivingValues, PerLibraryKeys)
{
    for (const std::string root : {"/home/me/笔记", "/a", "/home/me/notes and more"}) {
        EXPECT_EQ(detail::libraryKey("Workspace.reading.v1.", root), "Workspace.reading.v1." + shellBase64(root));
    }
    const auto moment = std::chrono::sys_days(std::chrono::year(2026) / 3 / 9) + std::chrono::hours(7) +
                        std::chrono::minutes(5) + std::chrono::seconds(2);
    EXPECT_EQ(detail::corruptCopyKey("K", moment), "K.corrupt-20260309-070502");
}

}  // namespace
}  // namespace sorvane::workspace
