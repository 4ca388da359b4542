/*
 * Checks the workspace state apart from its lists: starting values, announcements on writes, model
 * and summary settings, folder watching and release of the state. Most tests use one started
 * harness and pump its main loop until queued work is done before they look at results, since
 * callbacks and notices can arrive later. The watch tests swap the function that adds inotify
 * watches and have to put it back, because the replacement is installed outside the harness.
 * Table-driven tests trace the case name, so a failure says which row it came from.
 */
#include "WorkspaceStateHarness.h"

#include "workspace/library/detail/InotifyWatchHook.h"
#include "workspace/models/LocalModelDescriptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/inotify.h>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using test::WorkspaceStateHarness;

// gtest builds a new object for each test, so the harness and its state start afresh every time.
class WorkspaceStateModelTest : public ::testing::Test {
protected:
    void SetUp() override { harness.start(); }
    WorkspaceStateHarness harness;
    WorkspaceState& state() { return *harness.state; }
};

TEST_F(WorkspaceStateModelTest, NewStateShowsTheSampleLibraryAndRunsNothing)
{
    // Lets queued startup work run first, so the checks below would notice a scan or task begun by
    // mistake.
    harness.pumpUntilIdle();
    EXPECT_TRUE(state().usingSample.get());
    EXPECT_EQ(state().route.get(), WorkspaceRoute::welcome);
    EXPECT_EQ(state().selectedID.get(), "design");
    EXPECT_EQ(state().folderName.get(), "vesk-markdowns");
    EXPECT_EQ(state().folderPath.get(), "文稿 / vesk-markdowns");
    EXPECT_EQ(state().libraryTree.get(), nullptr);
    // Without a library the services stay absent or idle: there is no tree, no search index, no
    // sync service and no root.
    EXPECT_EQ(state().libraryPhase.get(), LibraryPhase::idle());
    EXPECT_TRUE(std::holds_alternative<sync_ui::Disabled>(state().syncUI.get()));
    EXPECT_EQ(state().searchState.get(), WorkspaceSearchState{});
    EXPECT_EQ(state().searchIndex, nullptr);
    EXPECT_EQ(state().syncService, nullptr);
    EXPECT_FALSE(state().library->rootURL().has_value());
    // Counts scans that were started, so it also catches one that began and already finished.
    EXPECT_EQ(state().library->scansStarted(), 0);
    EXPECT_FALSE(state().hasRunningTask());
    EXPECT_EQ(state().organization.get(), WorkspaceState::defaultOrganization());
}

TEST_F(WorkspaceStateModelTest, DefaultOrganizationHoldsTheThreeBuiltInCollections)
{
    const auto organization = WorkspaceState::defaultOrganization();
    // Must be fatal, because the loop below indexes three collections.
    ASSERT_EQ(organization.collections.size(), 3u);
    EXPECT_TRUE(organization.readingStatus.empty());
    struct Expected {
        const char* id;
        const char* name;
        const char* folder;
        const char* status;
        std::int64_t recentDays;
    };
    // Columns are id, name, folder, status and days. A collection sets one filter at most: unread
    // uses a status, recent a span of 7 days, and github a folder.
    const Expected expected[] = {{"unread", "待读", "", "待读", 0},
                                 {"recent", "最近更新", "", "", 7},
                                 {"github", "GitHub 收藏", "GitHub Stars", "", 0}};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& collection = organization.collections[i];
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(collection.id, expected[i].id);
        EXPECT_EQ(collection.name, expected[i].name);
        EXPECT_EQ(collection.folder, expected[i].folder);
        EXPECT_EQ(collection.status, expected[i].status);
        EXPECT_EQ(collection.recentDays, expected[i].recentDays);
        // These four values are the same for all three collections, so they are not in the table.
        EXPECT_TRUE(collection.newestFirst);
        EXPECT_EQ(collection.keyword, "");
        EXPECT_EQ(collection.tag, "");
        EXPECT_EQ(collection.kind, "");
    }
}

// `captures` is the expected number of calls for one route change: 1 when the reader is left, 0
// otherwise.
struct RouteChangeCase {
    const char* name;
    WorkspaceRoute from;
    WorkspaceRoute to;
    int captures;
};

void PrintTo(const RouteChangeCase& c, std::ostream* os) { *os << c.name; }

// Adds a parameter to the existing fixture, so these cases share its setup while the plain tests
// stay unparameterized.
class WorkspaceStateRouteChangeTest : public WorkspaceStateModelTest,
                                      public ::testing::WithParamInterface<RouteChangeCase> {};

TEST_P(WorkspaceStateRouteChangeTest, LeavingTheReaderCapturesThePositionOnceBeforeTheChange)
{
    // The starting route is set before the callback is bound, so reaching it cannot add to the
    // count.
    state().route.set(GetParam().from);
    int captures = 0;
    std::optional<WorkspaceRoute> routeWhenCaptured;
    state().captureReadingPosition = [&] {
        ++captures;
        // Reads the route from inside the callback. A capture made after the write would see the
        // new route, when the reader's position may no longer be available.
        routeWhenCaptured = state().route.get();
    };
    state().route.set(GetParam().to);
    EXPECT_EQ(captures, GetParam().captures);
    // With no capture the optional is empty, so there is no earlier route to compare.
    if (captures > 0) {
        EXPECT_EQ(routeWhenCaptured, GetParam().from) << "captured before the route changed";
    }
    EXPECT_EQ(state().route.get(), GetParam().to);
}

// readerToReader expects 0 although it is a write, because the reader is not left. The last two
// rows start outside the reader.
INSTANTIATE_TEST_SUITE_P(
    Routes, WorkspaceStateRouteChangeTest,
    ::testing::Values(RouteChangeCase{"readerToSearch", WorkspaceRoute::reader, WorkspaceRoute::search, 1},
                      RouteChangeCase{"readerToWelcome", WorkspaceRoute::reader, WorkspaceRoute::welcome, 1},
                      RouteChangeCase{"readerToReader", WorkspaceRoute::reader, WorkspaceRoute::reader, 0},
                      RouteChangeCase{"searchToReader", WorkspaceRoute::search, WorkspaceRoute::reader, 0},
                      RouteChangeCase{"guideToStars", WorkspaceRoute::guide, WorkspaceRoute::stars, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// captureReadingPosition is left unset here, so the route change has to cope with an empty
// function instead of calling it.
TEST_F(WorkspaceStateModelTest, LeavingTheReaderWithoutABoundReaderChangesOnlyTheRoute)
{
    state().route.set(WorkspaceRoute::reader);
    state().route.set(WorkspaceRoute::search);
    EXPECT_EQ(state().route.get(), WorkspaceRoute::search);
}

TEST_F(WorkspaceStateModelTest, OnlyADifferentSummaryDictionaryRaisesTheRecommendationRevision)
{
    using Texts = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Texts next;
        std::int64_t raise;
    };
    // Each row goes from this dictionary to `next`. The rows cover the same content, an added key,
    // a removed key and a changed text under the same keys.
    const Texts start{{"a.md", "A"}, {"b.md", "B"}};
    const Case cases[] = {
        {"equal", start, 0},
        {"added", {{"a.md", "A"}, {"b.md", "B"}, {"c.md", "C"}}, 1},
        {"removed", {{"a.md", "A"}}, 1},
        {"changed", {{"a.md", "A"}, {"b.md", "B2"}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state().summaryTexts.set(start);
        // Read after the reset to `start`, since that write can raise the revision too. The
        // difference then belongs to the second write alone.
        const auto before = state().recommendationRevision.get();
        state().summaryTexts.set(c.next);
        EXPECT_EQ(state().recommendationRevision.get() - before, c.raise);
    }
}

TEST(WorkspacePublishedTest, EveryWriteAnnouncesItselfBeforeAndAfterAlsoForAnEqualValue)
{
    Published<int> value{3};
    std::vector<std::string> log;
    // The observers registered here run closest to the write: will-set comes before the willChange
    // signal, and did-set before changed.
    value.observeWrites([&](const int& next) { log.push_back("will-set " + std::to_string(next)); },
                        [&](const int& old) { log.push_back("did-set from " + std::to_string(old)); });
    // Also logs value.get(), to show that the old value is still readable while the new one is
    // announced.
    value.willChange().connect([&](const int& next) {
        log.push_back("willChange " + std::to_string(next) + " while " + std::to_string(value.get()));
    });
    value.changed().connect([&] { log.push_back("changed to " + std::to_string(value.get())); });
    value.set(3);
    value.set(4);
    // Writing 3 over 3 gives the same four steps as a real change. For 4, willChange still reads 3
    // while changed already reads 4, so listeners that care about equality must compare for
    // themselves.
    EXPECT_EQ(log, (std::vector<std::string>{"will-set 3", "willChange 3 while 3", "did-set from 3", "changed to 3",
                                             "will-set 4", "willChange 4 while 3", "did-set from 3", "changed to 4"}));
}

TEST_F(WorkspaceStateModelTest, HubCacheFolderIsSeededOnlyWhenItExistsAndTheCatalogIsNotServedElsewhere)
{
    const fs::path hub = harness.home.path() / ".cache/huggingface/hub";
    LocalModelDescriptor served;
    // A download address marks a catalog as served from elsewhere, and that rules out seeding even
    // when the folder exists.
    served.downloadBaseURL = "https://models.example/";
    struct Case {
        const char* name;
        bool folderExists;
        std::vector<LocalModelDescriptor> descriptors;
        bool seeded;
    };
    // The third row has a descriptor with a default address, showing that the address decides and
    // not whether the catalog is empty.
    const Case cases[] = {
        {"emptyCatalogWithFolder", true, {}, true},
        {"servedCatalogWithFolder", true, {served}, false},
        {"catalogWithoutAddressWithFolder", true, {LocalModelDescriptor{}}, true},
        {"noFolder", false, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous row created, so folderExists alone decides whether the folder
        // is there.
        fs::remove_all(hub);
        if (c.folderExists) fs::create_directories(hub);
        const auto seed = WorkspaceState::existingHubCacheDirectory(c.descriptors);
        // Seeding returns the folder's own path, and no seeding returns an empty optional rather
        // than an empty path.
        EXPECT_EQ(seed, c.seeded ? std::optional<fs::path>(hub) : std::nullopt);
    }
}

TEST_F(WorkspaceStateModelTest, AGivenModelRootIsTheStoreRootAndNoDataFolderIsDerived)
{
    EXPECT_EQ(state().modelStore->root(), harness.home.path() / "models");
    // Checks the disk as well as the root, since deriving the default folder could create it
    // unnoticed.
    EXPECT_FALSE(fs::exists(harness.home.path() / ".local/share/sorvane/LocalModels"));
}

TEST_F(WorkspaceStateModelTest, LibraryCallbacksAfterTheStateIsGoneDoNothing)
{
    // This extra owner keeps the library alive after the state is gone, so its callbacks can still
    // be called.
    auto library = state().library;
    std::weak_ptr<WorkspaceState> weak = harness.state;
    harness.state.reset();
    harness.pumpUntilIdle();
    // Must hold before the calls below; with the state still alive they would show nothing about a
    // lost owner.
    ASSERT_TRUE(weak.expired());
    // Calling the callbacks directly imitates late library events. The test passes if none of them
    // touches the destroyed state.
    library->onPhase(LibraryPhase::ready());
    library->onSnapshot(std::make_shared<LibrarySnapshot>(), {});
    library->onOpenFileChanged(LibraryFile{.id = "a.md", .url = "/tmp/a.md"});
    harness.pumpUntilIdle();
}

// The system's watch limit is reached for every folder below the root.
int noWatchesBelowTheRoot(int fd, const char* path, std::uint32_t mask)
{
    // Matches "notes" and "notes/deep" but not the root, whose watch is passed to the real call.
    // The failure has the form callers of inotify_add_watch expect: -1 with errno set.
    if (std::strstr(path, "/notes")) {
        errno = ENOSPC;
        return -1;
    }
    return ::inotify_add_watch(fd, path, mask);
}

TEST_F(WorkspaceStateModelTest, FoldersThatCannotBeWatchedAreToldToTheUser)
{
    sorvane::test::TempDir library{"unwatched-library"};
    library.write("notes/deep/a.md", "a");
    library.write("top.md", "t");
    // Installed before the library opens, so it is in place when the folders get their watches,
    // and cleared before the fatal check below can end the test.
    detail::setAddWatchFunction(&noWatchesBelowTheRoot);
    harness.openLibrary(library.path());
    detail::setAddWatchFunction(nullptr);
    ASSERT_TRUE(harness.pumpUntil([&] { return state().notice.get().has_value(); }));
    const std::string text = *state().notice.get();
    // The notice has to name the folder and the kernel setting, so the user can tell what is
    // unwatched and what to raise.
    EXPECT_NE(text.find((library.path() / "notes").string()), std::string::npos) << text;
    EXPECT_NE(text.find("fs.inotify.max_user_watches"), std::string::npos) << text;
    // The library keeps the same text that was shown, so the two cannot drift apart.
    EXPECT_EQ(state().library->observerProblem(), text);
}

// The hook is a plain function pointer and cannot capture, so the counter lives outside the test.
// It is atomic, so increments count correctly from whichever thread they come.
std::atomic<int> watchesAsked{0};

int countingWatches(int fd, const char* path, std::uint32_t mask)
{
    ++watchesAsked;
    return ::inotify_add_watch(fd, path, mask);
}

// A folder that is missing is told once, as lost access: nothing watches it,
// so no second message says its changes go unnoticed.
TEST_F(WorkspaceStateModelTest, AMissingFolderIsNotAlsoToldAsUnwatched)
{
    sorvane::test::TempDir parent{"missing-library"};
    // The counter outlives a single run, for example under repeated runs, so it is reset here.
    watchesAsked = 0;
    detail::setAddWatchFunction(&countingWatches);
    state().library->openFolder(parent.path() / "gone");
    // Accepts either failure phase, because the point is the number of messages and not which
    // phase reports the missing folder.
    const bool settled = harness.pumpUntil([&] {
        const auto phase = state().library->phase().kind;
        return phase == LibraryPhase::Case::lostAccess || phase == LibraryPhase::Case::failed;
    });
    // Gives a wrongly queued second message time to arrive before its absence is checked.
    harness.pumpUntilIdle();
    // Restored before ASSERT_TRUE, which would leave the test early and keep the counting hook
    // installed for later tests.
    detail::setAddWatchFunction(nullptr);
    ASSERT_TRUE(settled);
    EXPECT_EQ(watchesAsked.load(), 0);
    EXPECT_FALSE(state().library->observerProblem().has_value());
    // The streamed text is evaluated when the expectation fails, and then the notice does hold a
    // value, so the dereference is valid.
    EXPECT_FALSE(state().notice.get().has_value()) << *state().notice.get();
}

TEST_F(WorkspaceStateModelTest, TheLastOwnerOnAnotherThreadLeavesTheReleaseToTheMainLoop)
{
    // A weak pointer watches the library without owning it; its expiry shows when the state's
    // parts are really destroyed.
    std::weak_ptr<WorkspaceLibrary> library = state().library;
    // Moves the harness's pointer into the thread, so the last release happens there and
    // harness.state is empty afterwards.
    std::thread elsewhere([owner = std::move(harness.state)]() mutable { owner.reset(); });
    elsewhere.join();
    EXPECT_FALSE(library.expired()) << "not destroyed on the other thread";
    // Pumping the main loop runs the postponed release, after which the library is gone.
    harness.pumpUntilIdle();
    EXPECT_TRUE(library.expired());
}

TEST_F(WorkspaceStateModelTest, SummaryConfigurationFollowsTheStoredSettingsAtEachCall)
{
    struct Case {
        const char* name;
        std::function<void(platform::UserDefaults&)> store;
        SummaryLengthRange lengths;
        std::optional<std::string> remoteBase;
        std::string language;
    };
    // Lengths are repaired in two steps: a value of 0 becomes 1, and an upper bound below the
    // lower is raised to it, so 80 and 50 give 80 and 80. A base URL of blanks counts as none. An
    // empty stored language stays empty and does not fall back to the default.
    const Case cases[] = {
        {"defaults", [](auto&) {}, {30, 50}, std::nullopt, "简体中文"},
        {"zeroLengthsBecomeOne",
         [](auto& d) {
             d.setInteger("Workspace.summary.lengthLower", 0);
             d.setInteger("Workspace.summary.lengthUpper", 0);
         },
         {1, 1}, std::nullopt, "简体中文"},
        {"upperBelowLowerIsRaised",
         [](auto& d) {
             d.setInteger("Workspace.summary.lengthLower", 80);
             d.setInteger("Workspace.summary.lengthUpper", 50);
         },
         {80, 80}, std::nullopt, "简体中文"},
        {"blankBaseURLGivesNoRemote", [](auto& d) { d.setString("Workspace.summary.remoteBaseURL", " \n\t"); },
         {30, 50}, std::nullopt, "简体中文"},
        {"baseURLTrimmed",
         [](auto& d) {
             d.setString("Workspace.summary.remoteBaseURL", "  https://api.example.com/v1\n");
             d.setString("Workspace.summary.language", "");
         },
         {30, 50}, "https://api.example.com/v1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh in-memory defaults for each row, so keys stored by one case cannot affect the
        // next.
        auto defaults = platform::makeInMemoryDefaults();
        c.store(*defaults);
        const auto configuration = WorkspaceState::summaryConfiguration(SettingsStore(defaults));
        EXPECT_EQ(configuration.generation.lengthRange, c.lengths);
        EXPECT_EQ(configuration.generation.language, c.language);
        EXPECT_EQ(configuration.generation.promptTemplateVersion, 1);
        EXPECT_EQ(configuration.maxConcurrentGenerations, 2);
        // Fatal, because the block below dereferences the remote whenever a base address is
        // expected.
        ASSERT_EQ(configuration.remote.has_value(), c.remoteBase.has_value());
        if (c.remoteBase) {
            EXPECT_EQ(configuration.remote->baseURL.text(), *c.remoteBase);
            EXPECT_EQ(configuration.remote->requestTimeout, 60.0);
            EXPECT_EQ(configuration.remote->maxContentCharacters, 6000);
        }
    }
}

TEST(WorkspaceValuesTest, RawValuesNameEachCaseAndNothingElse)
{
    // Turns each listed value into its raw text and back, so two values sharing a text, or one
    // that cannot be parsed, would fail.
    for (auto route : kAllWorkspaceRoutes) EXPECT_EQ(workspaceRouteFromRaw(rawValue(route)), route);
    for (auto pane : kAllWorkspaceSettingsPanes) EXPECT_EQ(workspaceSettingsPaneFromRaw(rawValue(pane)), pane);
    EXPECT_EQ(rawValue(WorkspaceRoute::collections), "collections");
    EXPECT_EQ(rawValue(WorkspaceSettingsPane::privacy), "privacy");
    EXPECT_EQ(workspaceMediaFromRaw("视频"), WorkspaceMedia::video);
    EXPECT_EQ(rawValue(WorkspaceMedia::all), "全部");
    EXPECT_EQ(workspaceSheetFromRaw("conflict"), WorkspaceSheet::conflict);
    // Near misses: a wrong capital, an empty text, a leading space, and "video", which is an
    // enumerator name while the raw text is "视频". Parsing has to be exact.
    for (const char* other : {"x", "Reader", "", "video", " search"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(workspaceRouteFromRaw(other));
        EXPECT_FALSE(workspaceSettingsPaneFromRaw(other));
        EXPECT_FALSE(workspaceMediaFromRaw(other));
        EXPECT_FALSE(workspaceSheetFromRaw(other));
    }
}

TEST(WorkspaceValuesTest, DocumentsDifferingInTextOrInWhetherASizeIsKnownAreNotEqual)
{
    // The size is 0 on purpose: a known empty file must differ from one whose size is unknown, so
    // 0 cannot stand for both.
    WorkspaceDocument base{.id = "a.md", .title = "a", .fileURL = fs::path("/lib/a.md"), .byteCount = 0};
    auto otherText = base;
    otherText.markdown = "x";
    auto noSize = base;
    noSize.byteCount.reset();
    EXPECT_EQ(base, WorkspaceDocument(base));
    EXPECT_NE(base, otherText);
    EXPECT_NE(base, noSize);
}

}  // namespace
}  // namespace sorvane::workspace
