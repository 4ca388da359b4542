/*
 * Checks the walk that collects a project's Markdown files and the cache in front of it. The walk
 * tests call buildSnapshot on real temporary folders and compare the paths it lists, its limits
 * and its rules for names and links. The cache tests give ProjectFileIndex a counting builder
 * instead of a real walk, and a clock that moves only when told. Requests return futures, and the
 * number of walks tells whether an answer came from the cache, from a walk already running or from
 * a new one.
 */
#include "panels/core/ProjectFileIndex.h"
#include "panels/core/detail/ProjectWalkHook.h"

#include "platform/concurrency/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <latch>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace sorvane::panels;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TempTree {
public:
    TempTree()
    {
        std::string pattern = (fs::temp_directory_path() / "project-index-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~TempTree() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }
    // Makes the parent folders first, so a nested path can be given in one go. A path starting
    // with "../" lands beside the tree and is then not removed by the destructor.
    void file(const std::string& relative) const
    {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << "# x\n";
    }

private:
    fs::path root_;
};

// Returns a set because the order of a walk depends on the file system; the tests compare which
// files are listed, not their order.
std::set<std::string> listed(const ProjectFileIndex::Snapshot& snapshot)
{
    std::set<std::string> paths;
    for (const auto& candidate : snapshot.candidates) paths.insert(candidate.relativePath);
    return paths;
}

// Builds a path with the given number of components, the file name included: nested(3) is
// "d1/d2/deep.md".
std::string nested(int components)
{
    std::string path;
    for (int i = 1; i < components; ++i) path += "d" + std::to_string(i) + "/";
    return path + "deep.md";
}

TEST(ProjectFileIndex, FileLimitTruncates)
{
    struct Case {
        std::size_t files;
        std::size_t listed;
        bool truncated;
    };
    // Exactly 20000 files fill the list without being cut off. Only the 20001st makes the snapshot
    // truncated, so the flag means that something was left out.
    for (const Case c : {Case{20001, 20000, true}, Case{20000, 20000, false}}) {
        TempTree tree;
        for (std::size_t i = 0; i < c.files; ++i) std::ofstream(tree.root() / ("n" + std::to_string(i) + ".md"));
        const auto snapshot = ProjectFileIndex::buildSnapshot(tree.root());
        EXPECT_EQ(snapshot.candidates.size(), c.listed) << c.files;
        EXPECT_EQ(snapshot.isTruncated, c.truncated) << c.files;
    }
}

TEST(ProjectFileIndex, VisitLimitTruncates)
{
    TempTree tree;
    for (int i = 0; i < 10; ++i) std::ofstream(tree.root() / ("n" + std::to_string(i) + ".txt"));
    tree.file("a.md");
    // Eleven entries against a limit of 5. The listed files are not checked, because the listing
    // order decides whether a.md is reached in time.
    const auto snapshot = ProjectFileIndex::buildSnapshot(tree.root(), 20000, 12, 5);
    EXPECT_TRUE(snapshot.isTruncated);
}

TEST(ProjectFileIndex, WalkRules)
{
    TempTree tree;
    // Extensions match in any case, as Notes.MD shows, but skipped folder names match exactly:
    // "build" is passed over and "Build" entered. "docs.md" is a folder, so it is walked and not
    // listed itself.
    for (const char* file : {"top.md", "Notes.MD", "notes.txt", "docs.md/inside.md", "build/skipped.md",
                             "Build/entered.md", "node_modules/x.md", ".draft.md", ".hidden/x.md", "a/.git/x.md",
                             "a/b/c.markdown", "venv/x.md", "k.mdx"}) {
        tree.file(file);
    }
    // Twelve components is the deepest path still listed; the same path below deep13 has one more
    // and is left out.
    tree.file(nested(12));
    fs::create_directories(tree.root() / "deep13");
    tree.file("deep13/" + nested(12));  // thirteen components
    // Links are not followed into folders; a link to a file is listed.
    tree.file("../outside-" + tree.root().filename().string() + "/o.md");
    const fs::path outside = tree.root().parent_path() / ("outside-" + tree.root().filename().string());
    fs::create_directory_symlink(outside, tree.root() / "linked");
    fs::create_symlink(tree.root() / "top.md", tree.root() / "alias.md");

    const auto snapshot = ProjectFileIndex::buildSnapshot(tree.root());
    // The folder lies beside the tree, so the tree's destructor does not reach it. It is removed
    // before the checks, where a failed assertion could leave the test early.
    fs::remove_all(outside);
    EXPECT_EQ(listed(snapshot), (std::set<std::string>{"top.md", "Notes.MD", "docs.md/inside.md", "Build/entered.md",
                                                       "a/b/c.markdown", "k.mdx", "alias.md", nested(12)}));
    const auto top = std::find_if(snapshot.candidates.begin(), snapshot.candidates.end(),
                                  [](const auto& c) { return c.relativePath == "top.md"; });
    ASSERT_NE(top, snapshot.candidates.end());
    EXPECT_EQ(top->fileName, "top.md");
    // For a file directly in the root the path is the name, and both fields point to the same
    // object instead of two copies.
    EXPECT_EQ(top->path.get(), top->name.get());
}

// Names in `folder` in the order the system lists them.
std::vector<std::string> listingOrder(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// Called for folders as the walk enters them, this deletes the one named "folder" between entering
// it and reading on. Other folders, the root among them, are left alone.
void removeTheFolder(const fs::path& folder)
{
    if (folder.filename() == "folder") fs::remove_all(folder);
}

TEST(ProjectFileIndex, AFolderRemovedMidWalkIsPassedOverAndTheWalkGoesOn)
{
    TempTree tree;
    tree.file("folder/inside.md");
    std::set<std::string> notes;
    // Notes come both before and after the folder in listing order.
    for (int i = 0; notes.size() < 3 || listingOrder(tree.root()).back() == "folder"; ++i) {
        // The listing order is up to the file system, so notes are added until there are three and
        // "folder" is not the last entry. The walk then still has something to read after the
        // folder has vanished.
        notes.insert("n" + std::to_string(i) + ".md");
        tree.file("n" + std::to_string(i) + ".md");
    }

    detail::setFolderEnteredFunction(&removeTheFolder);
    const auto snapshot = ProjectFileIndex::buildSnapshot(tree.root());
    // The hook is not tied to one walk, so it is taken out again before a later test walks a
    // folder.
    detail::setFolderEnteredFunction(nullptr);
    EXPECT_FALSE(fs::exists(tree.root() / "folder"));
    EXPECT_EQ(listed(snapshot), notes);
    EXPECT_FALSE(snapshot.isTruncated);
}

TEST(ProjectFileIndex, MissingFolderGivesEmptySnapshot)
{
    const auto snapshot = ProjectFileIndex::buildSnapshot("/nonexistent/folder/../folder");
    // The root is normalised by its text alone, which works for a folder that does not exist:
    // "folder/../folder" becomes "folder".
    EXPECT_EQ(snapshot.root, fs::path("/nonexistent/folder"));
    EXPECT_TRUE(snapshot.candidates.empty());
    EXPECT_FALSE(snapshot.isTruncated);
}

TEST(ProjectFileIndex, FileSetEqualsFindWithTheSameRules)
{
    TempTree tree;
    for (const char* file : {"a.md", "b/C.Markdown", "b/c/d.mdown", "b/c/e.mkd", "f/.g/h.md", "target/t.md",
                             "x/__pycache__/p.md", "x/y.mdwn", "x/y.txt", "Pods/p.md", "pods/p.md", "sp ace/a b.md"}) {
        tree.file(file);
    }
    tree.file(nested(13));
    tree.file("e/" + nested(11));

    // Changing into the folder first makes find print paths that begin with "./". The pattern
    // '.?*' asks for a character after the dot, so hidden entries are pruned but the starting
    // point "." is not.
    std::string command = "cd '" + tree.root().string() + "' && find . -maxdepth 12 \\( -name '.?*' -prune \\) -o \\( -type d \\(";
    bool first = true;
    // Both name lists come from the code under test, so this compares how the rules are applied,
    // not which names are in the lists. Folders use -name and extensions -iname, for the same
    // difference in case as in the walk.
    for (const auto& name : skippedDirectoryNames()) {
        command += std::string(first ? "" : " -o") + " -name '" + name + "'";
        first = false;
    }
    command += " \\) -prune \\) -o \\( ! -type d \\(";
    first = true;
    for (const auto& extension : markdownFileExtensions()) {
        command += std::string(first ? "" : " -o") + " -iname '*." + extension + "'";
        first = false;
    }
    command += " \\) -print \\)";
    std::set<std::string> found;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 4096> line{};
    while (fgets(line.data(), line.size(), pipe)) {
        std::string path(line.data());
        if (!path.empty() && path.back() == '\n') path.pop_back();
        found.insert(path.substr(2));  // "./"
    }
    // A failed find could leave a short or empty set, so its exit status is checked before the
    // sets are compared.
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(listed(ProjectFileIndex::buildSnapshot(tree.root())), found);
    // Twelve components are found and thirteen are not. This shows that find applied the depth
    // limit itself, so the two sets are not equal merely by being empty.
    EXPECT_TRUE(found.contains("e/" + nested(11)));
    EXPECT_FALSE(found.contains(nested(13)));
}

TEST(ProjectFileIndex, CachesForFiveSecondsAndSharesSpellings)
{
    sorvane::concurrency::ManualClock clock;
    std::atomic<int> walks = 0;
    ProjectFileIndex index(clock, [&](const fs::path& root) {
        ++walks;
        // The second walk marks its snapshot as truncated, so the result itself tells which walk
        // it came from.
        return ProjectFileIndex::Snapshot{root, {}, walks.load() > 1};
    });
    const auto first = index.snapshot("/a/b").get();
    EXPECT_EQ(first.root, fs::path("/a/b"));
    clock.advance(1s);
    // The spelling is normalised before the lookup, so "/a/b/../b/" shares the entry of "/a/b".
    EXPECT_EQ(index.snapshot("/a/b/../b/").get(), first);
    EXPECT_EQ(walks, 1);
    // The entry is now exactly five seconds old, and that already counts as expired.
    clock.advance(4s);
    EXPECT_TRUE(index.snapshot("/a/b").get().isTruncated);
    EXPECT_EQ(walks, 2);
}

TEST(ProjectFileIndex, SimultaneousRequestsShareOneWalk)
{
    sorvane::concurrency::ManualClock clock;
    std::atomic<int> walks = 0;
    std::latch release(1);
    ProjectFileIndex index(clock, [&](const fs::path& root) {
        ++walks;
        // Keeps the walk from finishing before the second request is made, so that request cannot
        // be answered from a finished entry.
        release.wait();
        return ProjectFileIndex::Snapshot{root, {}, false};
    });
    auto one = index.snapshot("/p");
    auto two = index.snapshot("/p");
    release.count_down();
    EXPECT_EQ(one.get(), two.get());
    EXPECT_EQ(walks, 1);
}

// A folder known to have changed is walked again at once; a walk begun
// before the change that ends after the new one is not the one kept.
TEST(ProjectFileIndex, AFreshWalkReplacesTheCachedAndTheRunningOne)
{
    sorvane::concurrency::ManualClock clock;
    std::atomic<int> walks = 0;
    std::latch releaseOld(1);
    ProjectFileIndex index(clock, [&](const fs::path& root) {
        // The number is taken once, because the counter can rise while this walk waits at the
        // latch.
        const int walk = ++walks;
        if (walk == 3) releaseOld.wait();
        ProjectFileIndex::Snapshot snapshot{root, {}, false};
        snapshot.candidates.emplace_back("walk" + std::to_string(walk) + ".md");
        return snapshot;
    });
    using Files = std::set<std::string>;
    EXPECT_EQ(listed(index.snapshot("/p").get()), Files{"walk1.md"});
    EXPECT_EQ(listed(index.freshSnapshot("/p").get()), Files{"walk2.md"});
    EXPECT_EQ(listed(index.snapshot("/p").get()), Files{"walk2.md"});

    clock.advance(6s);
    // Six seconds have made walk 2 expire, so this starts walk 3, which blocks. The loop below
    // waits until it has taken its number; otherwise the fresh walk could become the third and
    // block instead.
    auto old = index.snapshot("/p");
    while (walks < 3) std::this_thread::yield();
    EXPECT_EQ(listed(index.freshSnapshot("/p").get()), Files{"walk4.md"});
    releaseOld.count_down();
    // Whoever asked for the old walk still gets its result, but its late end must not replace walk
    // 4 in the cache.
    EXPECT_EQ(listed(old.get()), Files{"walk3.md"});
    EXPECT_EQ(listed(index.snapshot("/p").get()), Files{"walk4.md"});
    EXPECT_EQ(walks, 4);
}

TEST(ProjectFileIndex, KeepsAtMostEightFolders)
{
    sorvane::concurrency::ManualClock clock;
    std::atomic<int> walks = 0;
    ProjectFileIndex index(clock, [&](const fs::path& root) {
        ++walks;
        return ProjectFileIndex::Snapshot{root, {}, false};
    });
    // The steps of 10 ms give the folders different ages and add up to 90 ms, far below five
    // seconds. A repeated walk can therefore only come from the limit on the number of folders.
    for (int i = 0; i < 9; ++i) {
        index.snapshot("/f" + std::to_string(i)).get();
        clock.advance(10ms);
    }
    // The ninth folder pushed out the first; the second is still cached.
    index.snapshot("/f1").get();
    EXPECT_EQ(walks, 9);
    index.snapshot("/f0").get();
    EXPECT_EQ(walks, 10);
}

}  // namespace
