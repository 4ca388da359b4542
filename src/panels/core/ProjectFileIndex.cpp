/*
 * Finds the Markdown files below a folder and hands them out as snapshots through shared futures.
 * A request turns the folder into a normalized key, then takes a recent cached snapshot, joins the
 * walk already running for that key, or posts a new walk to the worker pool. When a walk ends, its
 * job stores the result first and fulfils the promise second. The cache, the running walks and the
 * build counter sit in one state object behind one mutex, which is not held during the walk
 * itself.
 */
#include "panels/core/ProjectFileIndex.h"
#include "panels/core/detail/ProjectWalkHook.h"

#include "platform/concurrency/Clock.h"
#include "platform/concurrency/ThreadPool.h"

#include <asio/post.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <system_error>

namespace sorvane::panels {

namespace fs = std::filesystem;

const std::unordered_set<std::string>& markdownFileExtensions()
{
    static const std::unordered_set<std::string> extensions = {"md", "markdown", "mdown", "mkd", "mdwn", "mdx"};
    return extensions;
}

const std::unordered_set<std::string>& skippedDirectoryNames()
{
    static const std::unordered_set<std::string> names = {
        "node_modules", ".git", ".build", "DerivedData", "build", "Pods",
        "Carthage", "vendor", "target", "venv", ".venv", "__pycache__"};
    return names;
}

bool hasMarkdownExtension(const fs::path& path)
{
    // "README.MD" gives ".MD", then "MD", then "md", which matches. "notes." gives only "." and a
    // file named ".md" has no extension at all, so both stop at the size test.
    std::string extension = path.extension().string();
    if (extension.size() < 2) return false;
    extension.erase(0, 1);
    // tolower() is undefined for negative values, hence the unsigned char parameter for non-ASCII
    // bytes.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return markdownFileExtensions().contains(extension);
}

namespace detail {
namespace {
// Walks read this on worker threads without a lock, so it has to be set while none is running.
FolderEnteredFunction folderEntered = nullptr;
}  // namespace

void setFolderEnteredFunction(FolderEnteredFunction function)
{
    folderEntered = function;
}
}  // namespace detail

fs::path standardizedFolder(const fs::path& folder)
{
    // "/a/b/../c/" folds to "/a/c/" and then loses its slash, without touching the disk. The size
    // test below keeps "/" whole.
    fs::path normal = folder.lexically_normal();
    std::string text = normal.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return fs::path(text);
}

ProjectFileIndex::Snapshot ProjectFileIndex::buildSnapshot(const fs::path& rootFolder, std::size_t limit,
                                                           int maxDepth, std::size_t visitLimit)
{
    Snapshot snapshot;
    snapshot.root = standardizedFolder(rootFolder);
    constexpr auto kOptions = fs::directory_options::skip_permission_denied;
    // One listing per folder entered, the innermost last. A folder that
    // cannot be opened or read on (removed while the walk was elsewhere,
    // say) is passed over; the walk goes on with the rest of the tree.
    std::vector<fs::directory_iterator> folders;
    {
        std::error_code error;
        fs::directory_iterator top(snapshot.root, kOptions, error);
        if (error) return snapshot;
        folders.push_back(std::move(top));
    }
    std::size_t visited = 0;
    while (!folders.empty()) {
        fs::directory_iterator& listing = folders.back();
        if (listing == fs::directory_iterator()) {
            folders.pop_back();
            continue;
        }
        // Copied, because the increment below would change the entry a reference points to.
        const fs::directory_entry entry = *listing;
        const int depth = static_cast<int>(folders.size()) - 1;
        std::error_code error;
        // Advancing comes before any push_back: that call may move the vector's elements and leave
        // `listing` dangling, and the parent must resume after this entry.
        listing.increment(error);
        // An end iterator makes the next turn pop this folder; the entry already copied is still
        // handled.
        if (error) listing = fs::directory_iterator();
        // Hidden and skipped entries count too. With visitLimit 3, a tree of three entries ends
        // normally and a fourth truncates it.
        if (++visited > visitLimit) {
            snapshot.isTruncated = true;
            break;
        }
        const fs::path& path = entry.path();
        const std::string name = path.filename().string();
        // The entry's own type: a link to a folder is not a folder here.
        std::error_code typeError;
        const bool isFolder = entry.symlink_status(typeError).type() == fs::file_type::directory;
        if (!name.empty() && name.front() == '.') continue;
        if (isFolder) {
            // The root is level 0, so maxDepth 12 enters folders down to level 11, and maxDepth 1
            // lists only the root's own files.
            const int level = depth + 1;
            if (level >= maxDepth || skippedDirectoryNames().contains(name)) continue;
            // Called before the folder is opened, so if the hook removes it, the open fails and
            // the folder is passed over.
            if (detail::folderEntered) detail::folderEntered(path);
            std::error_code openError;
            fs::directory_iterator inside(path, kOptions, openError);
            if (!openError) folders.push_back(std::move(inside));
            continue;
        }
        if (!hasMarkdownExtension(path)) continue;
        // Tested only once another Markdown file turns up, so exactly `limit` files do not count
        // as truncated.
        if (snapshot.candidates.size() >= limit) {
            snapshot.isTruncated = true;
            break;
        }
        const fs::path relative = path.lexically_normal().lexically_relative(snapshot.root);
        if (relative.empty() || *relative.begin() == "..") continue;
        snapshot.candidates.emplace_back(name, relative.generic_string());
        // Pushed together with the candidate so that both vectors keep the same indexes.
        snapshot.linkedFiles.push_back(entry.symlink_status(typeError).type() == fs::file_type::symlink);
    }
    snapshot.listingRanks = FileSearchMatcher::listingRanks(snapshot.candidates);
    return snapshot;
}

struct ProjectFileIndex::State {
    struct Cached {
        Snapshot snapshot;
        // When the walk was stored, not when it began; reuse and eviction both go by it.
        concurrency::Clock::TimePoint builtAt;
    };
    struct Build {
        std::uint64_t id;
        std::shared_future<Snapshot> result;
    };

    State(concurrency::Clock& c, Builder b) : clock(c), builder(std::move(b)) {}

    concurrency::Clock& clock;
    Builder builder;
    std::mutex mutex;
    std::map<std::string, Cached> cache;
    std::map<std::string, Build> builds;
    std::uint64_t lastBuild = 0;

    // Only the folder's newest walk is cached: an older one that ends later
    // may have missed the change the newer one was started for.
    void store(const std::string& key, std::uint64_t build, const Snapshot& snapshot)
    {
        std::lock_guard lock(mutex);
        const auto running = builds.find(key);
        // If walk 2 replaces walk 1 and 1 ends first, the ids differ; if 2 ends first, its entry
        // is already gone. Either way walk 1 is not cached, though its own callers still get its
        // result.
        if (running == builds.end() || running->second.id != build) return;
        // Leaving `builds` and entering `cache` happen under one lock, so no request falls between
        // them and starts a needless walk.
        builds.erase(running);
        cache[key] = Cached{snapshot, clock.now()};
        while (cache.size() > kCachedFolderLimit) {
            auto oldest = std::min_element(cache.begin(), cache.end(), [](const auto& a, const auto& b) {
                return a.second.builtAt < b.second.builtAt;
            });
            cache.erase(oldest);
        }
    }

    // Starts a walk of `root` as the folder's newest; the mutex is held.
    static std::shared_future<Snapshot> startBuild(const std::shared_ptr<State>& state, const fs::path& root,
                                                   const std::string& key)
    {
        auto promise = std::make_shared<std::promise<Snapshot>>();
        auto future = promise->get_future().share();
        const std::uint64_t build = ++state->lastBuild;
        state->builds.insert_or_assign(key, Build{build, future});
        // The job shares ownership of the state and can finish after the index is destroyed; the
        // clock is only referenced and must last as long. post() never runs the job inside this
        // call, where store() would lock the held mutex again.
        asio::post(concurrency::workerExecutor(), [state, root, key, build, promise] {
            Snapshot snapshot;
            try {
                snapshot = state->builder(root);
            } catch (...) {
                // A walk that fails gives the empty snapshot.
                snapshot = Snapshot{root, {}, false};
            }
            // Stored before the promise is set, so whoever sees the future ready finds this walk
            // no longer listed as running.
            state->store(key, build, snapshot);
            promise->set_value(std::move(snapshot));
        });
        return future;
    }
};

ProjectFileIndex::ProjectFileIndex(concurrency::Clock& clock, Builder builder)
    : state_(std::make_shared<State>(clock, std::move(builder)))
{
    // The lambda supplies buildSnapshot()'s default limits. The test reads the state's copy
    // because `builder` has been moved from.
    if (!state_->builder) state_->builder = [](const fs::path& root) { return buildSnapshot(root); };
}

ProjectFileIndex::~ProjectFileIndex() = default;

ProjectFileIndex& ProjectFileIndex::shared()
{
    static ProjectFileIndex index(concurrency::steadyClock());
    return index;
}

std::shared_future<ProjectFileIndex::Snapshot> ProjectFileIndex::snapshot(const fs::path& folder)
{
    const fs::path root = standardizedFolder(folder);
    const std::string key = root.string();
    std::lock_guard lock(state_->mutex);
    if (const auto cached = state_->cache.find(key); cached != state_->cache.end()) {
        // An age of exactly five seconds is too old. The stale entry stays until a newer walk
        // overwrites it or it is evicted.
        if (state_->clock.now() - cached->second.builtAt < std::chrono::seconds(5)) {
            std::promise<Snapshot> ready;
            ready.set_value(cached->second.snapshot);
            return ready.get_future().share();
        }
    }
    if (const auto running = state_->builds.find(key); running != state_->builds.end()) return running->second.result;
    return State::startBuild(state_, root, key);
}

std::shared_future<ProjectFileIndex::Snapshot> ProjectFileIndex::freshSnapshot(const fs::path& folder)
{
    const fs::path root = standardizedFolder(folder);
    const std::string key = root.string();
    std::lock_guard lock(state_->mutex);
    // snapshot() looks in the cache before the running walks, so an entry left here would hide the
    // new walk.
    state_->cache.erase(key);
    return State::startBuild(state_, root, key);
}

}  // namespace sorvane::panels
