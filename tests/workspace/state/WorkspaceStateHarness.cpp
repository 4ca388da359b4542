/*
 * Runs a real workspace state in a test, with its environment redirected to a temporary home and
 * its main loop pumped by hand. The constructor must come first, because it fills the dependencies
 * that start() passes to the state. From then on, snapshots reach the state through the library's
 * scan callback, which draws on a mutex-guarded queue shared with deliver(). Methods that trigger
 * work pump the loop until the state shows the result. Destruction drains the remaining work
 * before the environment is restored.
 */
#include "WorkspaceStateHarness.h"

#include "workspace/library/FolderAccess.h"
#include "workspace/library/LibraryScanner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

namespace sorvane::workspace::test {

namespace fs = std::filesystem;

void Gate::close()
{
    // Closing holds back later waits only; a thread that has already passed wait() runs on.
    std::lock_guard lock(mutex_);
    open_ = false;
}

void Gate::open()
{
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    // Notifying after the mutex is released lets woken threads take it at once. The gate then
    // stays open for later arrivals until close().
    changed_.notify_all();
}

void Gate::wait()
{
    std::unique_lock lock(mutex_);
    // The predicate covers a gate opened before the wait began, as well as spurious wakeups.
    changed_.wait(lock, [this] { return open_; });
}

WorkspaceStateHarness::WorkspaceStateHarness()
{
    // Everything the state's services create lands in the private home.
    for (const auto& [name, below] : std::map<std::string, std::string>{{"HOME", ""},
                                                                        {"XDG_DATA_HOME", ".local/share"},
                                                                        {"XDG_CONFIG_HOME", ".config"},
                                                                        {"XDG_CACHE_HOME", ".cache"},
                                                                        {"XDG_STATE_HOME", ".local/state"}}) {
        const char* previous = std::getenv(name.c_str());
        // Copied before setenv, which may invalidate the pointer from getenv. nullopt records a
        // variable that was unset, as distinct from one set to an empty string.
        savedEnvironment_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        const fs::path value = below.empty() ? home.path() : home.path() / below;
        fs::create_directories(value);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    dependencies.pasteboard = pasteboard;
    dependencies.folderPicker = folderPicker;
}

WorkspaceStateHarness::~WorkspaceStateHarness()
{
    // Work still running would post to a loop that is gone; the observers of
    // an open library are stopped first.
    if (state) {
        // A first scan still running presents its library, and opens its
        // index, when it ends: let it, then tear the indexes down.
        EXPECT_TRUE(pumpUntil([this] {
            return !state->hasRunningTask() && state->libraryPhase.get().kind != LibraryPhase::Case::scanning;
        }));
        // Comes after the scan has settled, since a scan ending later would open an index again.
        state->tearDownIndexes();
        state->syncStatusTask.cancel();
        EXPECT_TRUE(pumpUntil([this] {
            return !state->hasRunningTask() && !state->indexProgressTask.isRunning() &&
                   !state->syncStatusTask.isRunning();
        }));
    }
    state.reset();
    main.runUntilIdle();
    // The counter is shared with the wrapped opens, so it can still be read after the state has
    // been released.
    EXPECT_TRUE(pumpUntil([this] { return *indexOpensInFlight_ == 0; }));
    // Restored last, so that work drained above still sees the private folders.
    for (const auto& [name, value] : savedEnvironment_) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

namespace {

struct CountedOpen {
    // The parameter hides the member and has been moved from, so the increment must go through
    // this->count.
    explicit CountedOpen(std::shared_ptr<int> count) : count(std::move(count)) { ++*this->count; }
    ~CountedOpen() { --*count; }
    std::shared_ptr<int> count;
};

// Parameters are taken by value because the coroutine frame must own them across suspension. The
// local counter drops when the frame ends, whether by an answer, an exception or destruction.
asio::awaitable<WorkspaceStateDependencies::SearchIndexResult> countedOpen(
    decltype(WorkspaceStateDependencies::openSearchIndex) inner, std::shared_ptr<int> count, fs::path directory,
    std::string libraryID)
{
    CountedOpen counted(std::move(count));
    co_return co_await inner(std::move(directory), std::move(libraryID));
}

}  // namespace

void WorkspaceStateHarness::start()
{
    // An empty opener stays empty instead of being wrapped in a callable that would fail when
    // invoked.
    if (auto inner = dependencies.openSearchIndex) {
        dependencies.openSearchIndex = [inner, count = indexOpensInFlight_](fs::path directory, std::string id) {
            return countedOpen(inner, count, std::move(directory), std::move(id));
        };
    }
    auto configuration = WorkspaceLibrary::Configuration::standard({});
    // The lock covers only the queue, so a real folder scan never blocks deliver(). The callback
    // captures the harness, which therefore has to outlive every scan.
    configuration.scan = [this](const fs::path& root) -> std::optional<LibrarySnapshot> {
        {
            std::lock_guard lock(scriptMutex_);
            if (!scripted_.empty()) {
                auto next = std::move(scripted_.front());
                scripted_.pop_front();
                return next;
            }
        }
        return LibraryScanner::scan(root);
    };
    state = WorkspaceState::create(main, SettingsStore(defaults), std::make_shared<FolderAccess>([] { return false; }),
                                   std::move(configuration),
                                   persistentCredentials ? persistentCredentials : keychain, cloneExecutor, home.path() / "models",
                                   modelDescriptors, projectStarService, dependencies);
}

bool WorkspaceStateHarness::pumpUntil(const std::function<bool()>& done)
{
    return main.runUntil(done, std::chrono::seconds(30));
}

void WorkspaceStateHarness::openLibrary(const fs::path& root)
{
    state->library->openFolder(root);
    // A failed assertion returns from this method, leaving the identity and sample mode untouched.
    ASSERT_TRUE(pumpUntil([&] { return state->libraryTree.get() != nullptr; }));
    state->libraryIdentity->set(root);
    state->usingSample.set(false);
}

void WorkspaceStateHarness::deliver(LibrarySnapshot snapshot)
{
    // Taken before the refresh so the wait can tell the new tree from the old one.
    const auto before = state->libraryTree.get();
    {
        std::lock_guard lock(scriptMutex_);
        // Must be queued before refresh(), or the scan could find the queue empty and read the
        // folder on disk.
        scripted_.push_back(std::move(snapshot));
    }
    state->library->refresh();
    ASSERT_TRUE(pumpUntil([&] { return state->libraryTree.get() != before; }));
}

const LibraryFile& WorkspaceStateHarness::file(const std::string& id) const
{
    // Needs a loaded tree; at() throws for an unknown id. The reference points into the current
    // tree, so fetch it again after deliver().
    return state->libraryTree.get()->filesByID.at(id);
}

LibrarySnapshot snapshotOf(const fs::path& root, const std::vector<std::string>& ids,
                           const std::vector<long long>& modifiedSeconds)
{
    LibrarySnapshot snapshot;
    snapshot.root = root;
    snapshot.rootName = root.filename().string();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const fs::path relative(ids[i]);
        LibraryFile file;
        file.id = ids[i];
        file.url = root / relative;
        const std::string fileName = relative.filename().string();
        file.kind = LibraryScanner::kindForFileName(fileName).value_or(LibraryFileKind::document);
        file.name = file.kind == LibraryFileKind::document ? relative.stem().string() : fileName;
        file.byteCount = 100;
        // When times are given, there must be at least one per id, because the index is not
        // checked.
        file.modified = LibraryDate(std::chrono::seconds(modifiedSeconds.empty() ? 0 : modifiedSeconds[i]));
        // Numbered by position from 1, so the same position in another call gets the same fileID,
        // whatever its path.
        file.fileID = i + 1;

        // Folders in order of first appearance, each file after those before it.
        std::vector<LibraryChild>* children = &snapshot.children;
        std::string folderID;
        // For "a/b/c.md" the loop visits folder ids "a" and "a/b", adds 1 to the total of each,
        // and leaves children pointing at the list inside "a/b", where the file is then appended.
        for (const auto& component : relative.parent_path()) {
            folderID = folderID.empty() ? component.string() : folderID + "/" + component.string();
            auto found = std::find_if(children->begin(), children->end(), [&](const LibraryChild& child) {
                return child.folder() && child.folder()->id == folderID;
            });
            if (found == children->end()) {
                children->push_back({LibraryFolder{folderID, component.string(), {}, 0}});
                // push_back may reallocate the list, so the iterator is taken afresh.
                found = children->end() - 1;
            }
            auto& folder = std::get<LibraryFolder>(found->node);
            ++folder.totalCount;
            children = &folder.children;
        }
        children->push_back({file});
        // Ids should be unique: emplace keeps the first entry for a repeated id, while the tree
        // and the total would count both.
        snapshot.filesByID.emplace(file.id, file);
        ++snapshot.totalCount;
    }
    return snapshot;
}

}  // namespace sorvane::workspace::test
