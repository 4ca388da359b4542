/*
 * Drives the workspace state through a harness and checks what it publishes and what it writes to
 * the defaults store for reading statuses, smart collections, library discovery and note links.
 * Discoveries are replaced by gated ones, so a test decides in which order overlapping
 * computations finish. Setup opens a library of three files and lets the discoveries this causes
 * run out, so each fixture test starts with no recorded calls. Tests about statuses and
 * collections publish a handmade discovery instead of computing one. The last test stands outside
 * the fixture and makes a new harness for each spelling of a library path.
 */
#include "ReadingStateSupport.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using test::WorkspaceStateHarness;

// The Base64 text of the library's root path follows this prefix, so each library has an entry of
// its own.
const std::string kOrganizationKey = "Workspace.organization.v1.";

// Every discovery the state asks for waits at its own gate until the test
// lets it finish; it then computes the real discovery of its snapshot.
struct HeldDiscoveries {
    struct Call {
        std::shared_ptr<const LibrarySnapshot> snapshot;
        LibraryNoteMap previous;
        // Shared with the worker's job, so the gate stays alive even after the list of calls is
        // cleared.
        std::shared_ptr<test::Gate> gate;
    };
    std::vector<Call> calls;

    WorkspaceStateDependencies::LibraryDiscoverer discoverer()
    {
        // This lambda is no coroutine: it records the call as soon as the state asks, before the
        // returned awaitable runs, so a test can count calls right after startDiscovery. The stop
        // token is ignored, so a superseded computation still delivers its result and the state
        // itself has to drop it. The captured this requires the HeldDiscoveries object to outlive
        // the state.
        return [this](std::shared_ptr<const LibrarySnapshot> snapshot, LibraryNoteMap previous, std::stop_token) {
            auto gate = std::make_shared<test::Gate>();
            gate->close();
            calls.push_back({snapshot, previous, gate});
            return held(std::move(snapshot), std::move(gate));
        };
    }
    // Takes its arguments by value, so the coroutine frame owns the snapshot and the gate while it
    // is suspended.
    static asio::awaitable<LibraryDiscovery> held(std::shared_ptr<const LibrarySnapshot> snapshot,
                                                  std::shared_ptr<test::Gate> gate)
    {
        auto work = [snapshot, gate] {
            gate->wait();
            // The previous notes are only recorded in the call; the computation itself starts from
            // an empty map.
            return LibraryDiscovery::discover(*snapshot, {});
        };
        // The gate blocks its thread, so the work goes to the worker pool; on the main thread it
        // would stop the test from ever opening the gate.
        co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(work));
    }
    void releaseAll()
    {
        for (auto& call : calls) call.gate->open();
    }
};

class DiscoveryStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::writeFiles(root, {"a.md", "b.md", "notes/c.md"});
        // Set before start(), so that the state is created with the gated discoverer.
        harness.dependencies.discoverLibrary = held.discoverer();
        harness.start();
        harness.openLibrary(root);
        harness.deliver(test::snapshotOf(root, {"a.md", "b.md", "notes/c.md"}));
        // Presenting the library runs its own discoveries; the test's start after them.
        held.releaseAll();
        // The old calls may be forgotten only once their results are in; after that, calls[0] is
        // the first discovery the test itself causes.
        ASSERT_TRUE(harness.pumpUntil([&] { return !state().discoveryTask.isRunning(); }));
        held.calls.clear();
    }
    void TearDown() override
    {
        // A gate left closed would keep its task running and make the wait below time out. Gates
        // that a test has already opened are simply opened again.
        held.releaseAll();
        ASSERT_TRUE(harness.pumpUntil([&] { return !state().hasRunningTask(); }));
    }
    WorkspaceState& state() { return *harness.state; }
    std::string organizationKey() { return kOrganizationKey + test::coreutilsBase64(root.string()); }
    std::string storedOrganization() { return test::storedText(*harness.defaults, organizationKey()); }
    // A discovery whose note of `id` carries `status` in its front matter.
    void discoverStatus(const std::string& id, ReadingStatus status)
    {
        // Replaces the whole published discovery, so every file other than id is left without a
        // note.
        LibraryDiscovery discovery;
        LibraryNote note;
        note.file = harness.file(id);
        note.status = status;
        discovery.notes.emplace(id, note);
        state().discovery.set(discovery);
    }

    sorvane::test::TempDir dir{"workspace-discovery"};
    fs::path root = dir / "lib";
    // Declared before the harness, so it is destroyed after the state that calls into it.
    HeldDiscoveries held;
    WorkspaceStateHarness harness;
};

TEST_F(DiscoveryStateTest, AStatusSetByHandIsStoredAndWinsOverTheFrontMatter)
{
    discoverStatus("a.md", ReadingStatus::read);
    EXPECT_EQ(state().readingStatus("a.md"), ReadingStatus::read);
    EXPECT_EQ(state().readingStatus("b.md"), ReadingStatus::unread) << "a file without note or entry is unread";

    state().setReadingStatus(ReadingStatus::reading, "gone.md");
    EXPECT_TRUE(state().organization.get().readingStatus.empty());
    EXPECT_EQ(storedOrganization(), "") << "a file the snapshot lacks stores nothing";

    // Unread is also the default, but here the front matter says read. If the entry were dropped
    // instead of stored, the status would fall back to read.
    state().setReadingStatus(ReadingStatus::unread, "a.md");
    EXPECT_EQ(state().readingStatus("a.md"), ReadingStatus::unread);
    const auto stored = LibraryOrganization::fromJSONText(storedOrganization());
    ASSERT_TRUE(stored);
    ASSERT_TRUE(stored.value().readingStatus.contains("a.md")) << "unread is stored, never removed";
    EXPECT_EQ(stored.value().readingStatus.at("a.md"), ReadingStatus::unread);
    EXPECT_NE(storedOrganization().find("\"a.md\":\"待读\""), std::string::npos) << storedOrganization();
}

TEST_F(DiscoveryStateTest, CollectionsAreSavedInPlaceSelectedAndDeleted)
{
    SmartCollection blank;
    // The last character is an ideographic space, which must count as blank just like the ASCII
    // ones.
    blank.name = " \t\n　";
    state().saveCollection(blank);
    EXPECT_EQ(state().organization.get(), WorkspaceState::defaultOrganization());
    EXPECT_EQ(state().selectedCollectionID.get(), "unread");
    EXPECT_EQ(storedOrganization(), "") << "a blank name saves nothing";

    // This copy keeps the id "recent", and saving a known id replaces that collection where it
    // stands. The new id below is appended instead, making four with the three defaults.
    SmartCollection renamed = state().organization.get().collections[1];
    renamed.name = "  本周  ";
    state().saveCollection(renamed);
    SmartCollection added;
    added.id = "added";
    added.name = "新的";
    state().saveCollection(added);
    const auto& collections = state().organization.get().collections;
    ASSERT_EQ(collections.size(), 4u);
    EXPECT_EQ(collections[1].id, "recent");
    EXPECT_EQ(collections[1].name, "本周") << "renamed in place, name trimmed";
    EXPECT_EQ(collections[3].id, "added");
    EXPECT_EQ(state().selectedCollectionID.get(), "added");
    EXPECT_EQ(state().selectedCollection()->name, "新的");
    const auto stored = LibraryOrganization::fromJSONText(storedOrganization());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored.value(), state().organization.get());

    state().deleteCollection("recent");
    EXPECT_EQ(state().selectedCollectionID.get(), "added") << "deleting another collection keeps the selection";
    for (const std::string id : {"added", "unread", "github"}) {
        // Selecting the last collection each time covers both outcomes. First "added" is selected
        // and deleted, then "github" stays selected while "unread" goes, and finally "github"
        // itself is deleted, leaving no selection.
        state().selectCollection(state().organization.get().collections.back().id);
        state().deleteCollection(id);
    }
    EXPECT_TRUE(state().organization.get().collections.empty());
    EXPECT_EQ(state().selectedCollectionID.get(), "");
    EXPECT_FALSE(state().selectedCollection());
    // Deleting everything stores an empty organisation rather than removing the entry, so the
    // defaults do not come back at the next load.
    EXPECT_EQ(storedOrganization(), R"({"collections":[],"readingStatus":{}})");
}

TEST_F(DiscoveryStateTest, DeletingTheSelectedCollectionSelectsTheFirstRemaining)
{
    state().selectCollection("github");
    EXPECT_EQ(state().route.get(), WorkspaceRoute::collections);
    state().deleteCollection("github");
    EXPECT_EQ(state().selectedCollectionID.get(), "unread");
    state().navigate(WorkspaceRoute::reader);
    // Even without an id the call still switches to the collections route; only the selection is
    // left alone.
    state().selectCollection(std::nullopt);
    EXPECT_EQ(state().selectedCollectionID.get(), "unread") << "no id keeps the selection";
    EXPECT_EQ(state().route.get(), WorkspaceRoute::collections);
}

TEST_F(DiscoveryStateTest, TheSampleLibraryWritesNothingButStillAnswersStatuses)
{
    discoverStatus("a.md", ReadingStatus::read);
    state().showSampleLibrary();
    // A copy taken before the edits, so the comparison below would notice a change to the state's
    // own value.
    const auto before = state().organization.get();
    state().setReadingStatus(ReadingStatus::reading, "a.md");
    SmartCollection added;
    added.name = "新的";
    state().saveCollection(added);
    state().deleteCollection("unread");
    // With the sample showing, this neither selects nor navigates, unlike the same call in an
    // opened library.
    state().selectCollection("github");
    state().saveOrganization();
    EXPECT_EQ(state().organization.get(), before);
    EXPECT_EQ(state().selectedCollectionID.get(), "unread");
    EXPECT_NE(state().route.get(), WorkspaceRoute::collections);
    EXPECT_EQ(storedOrganization(), "");
    EXPECT_EQ(state().readingStatus("a.md"), ReadingStatus::read);
    EXPECT_TRUE(state().collectionFiles(before.collections[0]).empty());
    EXPECT_FALSE(state().resolveNoteLink("b.md", "a.md", false));
}

TEST_F(DiscoveryStateTest, AStoredOrganisationLoadsOnlyWhenEveryPartDecodes)
{
    const std::string collection =
        R"({"id":"x","name":"X","keyword":"","folder":"","tag":"","kind":"","status":"","recentDays":0,"newestFirst":false})";
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        bool loadsStored;
    };
    // Decoding is all or nothing: one bad field rejects the whole value. In the recentDays case,
    // find("0,") lands on the zero of that field, and replacing this one character with a quoted
    // zero makes the number a string.
    const Case cases[] = {
        {"nothing stored", std::nullopt, false},
        {"not JSON", "{collections", false},
        {"a status text of none of the three", R"({"collections":[],"readingStatus":{"a.md":"读过"}})", false},
        {"a collection without newestFirst",
         R"({"collections":[{"id":"x","name":"X","keyword":"","folder":"","tag":"","kind":"","status":"","recentDays":0}],"readingStatus":{}})",
         false},
        {"recentDays as text", R"({"collections":[)" + std::string(collection).replace(collection.find("0,"), 1, "\"0\"") +
                                   R"(],"readingStatus":{}})",
         false},
        {"a complete value", R"({"collections":[)" + collection + R"(],"readingStatus":{"a.md":"已读"}})", true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        if (item.stored) {
            harness.defaults->setData(organizationKey(), std::vector<std::uint8_t>(item.stored->begin(), item.stored->end()));
        } else {
            // The cases share one key, so the entry is removed explicitly instead of relying on
            // the order of the table.
            harness.defaults->remove(organizationKey());
        }
        const auto loaded = state().storedOrganization(root.string());
        if (!item.loadsStored) {
            EXPECT_EQ(loaded, WorkspaceState::defaultOrganization());
            continue;
        }
        ASSERT_EQ(loaded.collections.size(), 1u);
        EXPECT_EQ(loaded.collections[0].id, "x");
        EXPECT_FALSE(loaded.collections[0].newestFirst);
        EXPECT_EQ(loaded.readingStatus.at("a.md"), ReadingStatus::read);
    }
}

TEST_F(DiscoveryStateTest, TheStoredOrganisationMatchesTheGoldenForm)
{
    LibraryOrganization organization = WorkspaceState::defaultOrganization();
    organization.readingStatus.emplace("b.md", ReadingStatus::read);
    // Setting the value directly publishes it without storing it. The status change that follows
    // writes the whole organisation, so the golden text holds the default collections and both
    // statuses.
    state().organization.set(organization);
    state().setReadingStatus(ReadingStatus::reading, "notes/c.md");
    EXPECT_EQ(storedOrganization(), test::goldenText("organization.json"));
}

TEST_F(DiscoveryStateTest, OnlyTheNewestDiscoveryIsPublished)
{
    const auto first = harness.state->libraryTree.get();
    state().startDiscovery(*first);
    EXPECT_TRUE(state().discoveryLoading.get());
    const auto second = test::snapshotOf(root, {"a.md", "b.md"});
    state().startDiscovery(second);
    // Both computations are now waiting at their gates; starting the second did not keep the first
    // from being recorded.
    ASSERT_EQ(held.calls.size(), 2u);

    // The newer request finishes first and publishes two notes. The older one covers three files,
    // so a count of three after its gate opens would mean a stale result had replaced the newer
    // one.
    held.calls[1].gate->open();
    ASSERT_TRUE(harness.pumpUntil([&] { return !state().discoveryLoading.get(); }));
    EXPECT_EQ(state().discovery.get().notes.size(), 2u);
    held.calls[0].gate->open();
    ASSERT_TRUE(harness.pumpUntil([&] { return !state().hasRunningTask(); }));
    EXPECT_EQ(state().discovery.get().notes.size(), 2u) << "the older request is dropped";

    // The published notes are handed to the next computation, and stay
    // visible while it runs.
    state().startDiscovery(*first);
    ASSERT_EQ(held.calls.size(), 3u);
    EXPECT_EQ(held.calls[2].previous, state().discovery.get().notes);
    EXPECT_EQ(state().discovery.get().notes.size(), 2u);
    // Planted so that the reset has a fragment to clear.
    state().pendingLinkFragment.set("part");
    // The reset comes while the third computation still waits at its gate, so its late result must
    // be dropped although no newer request was started.
    state().resetDiscovery();
    held.calls[2].gate->open();
    ASSERT_TRUE(harness.pumpUntil([&] { return !state().hasRunningTask(); }));
    EXPECT_TRUE(state().discovery.get().notes.empty()) << "a reset drops the running computation";
    EXPECT_FALSE(state().discoveryLoading.get());
    EXPECT_FALSE(state().pendingLinkFragment.get());
}

TEST_F(DiscoveryStateTest, ALinkOpensItsTargetWithItsFragmentOrSaysItIsGone)
{
    struct Case {
        const char* name;
        std::string fileID;
        std::optional<std::string> fragment;
        std::optional<std::string> pending;
    };
    const Case cases[] = {
        {"with a fragment", "b.md", "Heading 2", "Heading 2"},
        {"with an empty fragment", "notes/c.md", "", std::nullopt},
        {"without a fragment", "a.md", std::nullopt, std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // A leftover fragment has to be replaced or cleared by each opening; otherwise the reader
        // could be sent to a heading of an earlier link.
        state().pendingLinkFragment.set("older");
        state().openLinkTarget(item.fileID, item.fragment);
        EXPECT_EQ(state().selectedID.get(), item.fileID);
        EXPECT_EQ(state().route.get(), WorkspaceRoute::reader);
        EXPECT_EQ(state().pendingLinkFragment.get(), item.pending);
    }
    EXPECT_FALSE(state().notice.get());
    // A missing target only raises the notice: the selection stays on a.md, which the last case
    // above opened.
    state().openLinkTarget("gone.md", "x");
    EXPECT_EQ(state().notice.get(), "链接目标已不存在，或不在当前资料库中。");
    EXPECT_EQ(state().selectedID.get(), "a.md");

    // With the last argument true, the bare name "c" finds notes/c.md without its folder or
    // extension. The second lookup shows that the part after "#" does not take part in finding the
    // file.
    EXPECT_EQ(state().resolveNoteLink("c", "a.md", true), "notes/c.md");
    EXPECT_EQ(state().resolveNoteLink("notes/c.md#part", "a.md", false), "notes/c.md");
    EXPECT_FALSE(state().resolveNoteLink("missing", "a.md", true));
}

TEST_F(DiscoveryStateTest, CollectionFilesFollowTheCollectionsOrder)
{
    // The two numbered notes share one date, so only their names can order them; old.md is the
    // oldest and read.md the newest.
    harness.deliver(test::snapshotOf(root, {"note 10.md", "note 2.md", "old.md", "read.md"},
                                     {1'700'000'000, 1'700'000'000, 1'600'000'000, 1'800'000'000}));
    LibraryDiscovery discovery;
    for (const auto& [id, file] : harness.state->libraryTree.get()->filesByID) {
        LibraryNote note;
        note.file = file;
        note.status = id == "read.md" ? ReadingStatus::read : ReadingStatus::unread;
        discovery.notes.emplace(id, note);
    }
    state().discovery.set(discovery);
    SmartCollection unread = WorkspaceState::defaultOrganization().collections[0];
    auto ids = [&](const SmartCollection& collection) {
        std::vector<std::string> result;
        for (const auto& file : state().collectionFiles(collection)) result.push_back(file.id);
        return result;
    };
    // The tie is broken by the number in the name, 2 before 10, where a plain text comparison
    // would put "note 10.md" first.
    EXPECT_EQ(ids(unread), (std::vector<std::string>{"note 2.md", "note 10.md", "old.md"}));
    unread.newestFirst = false;
    // The list is the same with newestFirst off, since old.md is the oldest file and also the last
    // by name.
    EXPECT_EQ(ids(unread), (std::vector<std::string>{"note 2.md", "note 10.md", "old.md"}));
    // The discovered note says read, so only the status set by hand can bring this file in. With
    // the newest date it then comes first.
    state().setReadingStatus(ReadingStatus::unread, "read.md");
    unread.newestFirst = true;
    EXPECT_EQ(ids(unread), (std::vector<std::string>{"read.md", "note 2.md", "note 10.md", "old.md"}))
        << "a status set by hand decides membership";
}

// The key of a library is that of its root's lexically normal path: "." and
// ".." fold away, a symbolic link is a path of its own.
TEST(LibraryStorageKeyTest, KeysAreTheBase64OfTheStandardizedRootPath)
{
    sorvane::test::TempDir dir{"workspace-keys"};
    const fs::path plain = dir / "lib";
    fs::create_directories(plain / "sub");
    test::writeFiles(plain, {"a.md"});
    fs::create_directory_symlink(plain, dir / "link");
    struct Case {
        fs::path opened;
        fs::path keyPath;
    };
    // The first three spellings lead to one key, while the link keeps its own path although it
    // points at the same folder.
    const Case cases[] = {
        {plain, plain},
        {dir / "." / "lib" / ".", plain},
        {plain / "sub" / "..", plain},
        {dir / "link", dir / "link"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.opened.string());
        // A new harness for each case keeps entries written under one spelling from satisfying the
        // checks of the next.
        WorkspaceStateHarness harness;
        harness.start();
        harness.openLibrary(item.opened);
        harness.deliver(test::snapshotOf(item.opened, {"a.md"}));
        WorkspaceState& state = *harness.state;
        // This call writes the organisation entry and selecting the file writes the reading entry,
        // so both kinds of key are checked with the same suffix.
        state.setReadingStatus(ReadingStatus::read, "a.md");
        state.selectLibraryFile(harness.file("a.md"), false);
        const std::string suffix = test::coreutilsBase64(item.keyPath.string());
        EXPECT_NE(test::storedText(*harness.defaults, kOrganizationKey + suffix), "");
        EXPECT_NE(test::storedText(*harness.defaults, "Workspace.reading.v1." + suffix), "");
        EXPECT_EQ(state.currentLibraryRootPath(), item.keyPath.string());
        // The harness ends with this iteration, so its tasks must finish first.
        ASSERT_TRUE(harness.pumpUntil([&] { return !state.hasRunningTask(); }));
    }
}

}  // namespace
}  // namespace sorvane::workspace
