/*
 * Runs the import of a user's GitHub stars and finds the repository page behind an imported note.
 * A start validates the name, saves name and destination, publishes Running and spawns a coroutine
 * that first waits for the previous run to end. Progress is posted to the main executor and merged
 * into starsRun, and the coroutine publishes the final Finished or Failed. Two guards keep late
 * results out: the library session generation, and the identity of the run's end stream, which
 * tells whether a newer start has taken over.
 */
#include "workspace/state/WorkspaceState.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "workspace/github/StarsImportError.h"
#include "workspace/github/StarsManifest.h"
#include "workspace/github/StarsTokenProvider.h"
#include "workspace/state/WorkspaceStarsPages.h"
#include "workspace/state/detail/UnheldTask.h"
#include "workspace/state/detail/WorkspaceText.h"

#include <asio/error.hpp>
#include <asio/system_error.hpp>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kNoteHeaderLimit = 8192;

bool isRunning(const StarsRunState& run) { return std::holds_alternative<StarsRunState::Running>(run.value); }

// Reduces the conflict and failure lists to their lengths, so the published state carries counts
// and not the single entries.
StarsImportSummary summaryOf(const StarsImportReport& report)
{
    StarsImportSummary summary;
    summary.username = report.username;
    summary.totalStars = report.totalStars;
    summary.imported = report.imported;
    summary.updated = report.updated;
    summary.skipped = report.skipped;
    summary.readmeMissing = report.readmeMissingCount;
    summary.conflicts = static_cast<std::int64_t>(report.conflicts.size());
    summary.failures = static_cast<std::int64_t>(report.failures.size());
    summary.cancelled = report.cancelled;
    return summary;
}

// Waits for the previous run, performs the import and turns its result or exception into one final
// state. The state is held weakly during the import and locked only to publish.
asio::awaitable<void> runStarsImport(std::weak_ptr<WorkspaceState> weak, WorkspaceStateDependencies::StarsImportRun run,
                                     std::string username, std::int64_t generation,
                                     std::shared_ptr<concurrency::NewestStream<int>> previousEnded,
                                     std::function<bool(const WorkspaceState&)> replaced)
{
    // Filled on each path that reaches the end of the try block or a catch clause that does not
    // return, so it can be dereferenced below.
    std::optional<StarsRunState> outcome;
    try {
        // The previous run may still hold the run lock of this destination.
        if (previousEnded) co_await previousEnded->next();
        // Named: g++ 12 copies brace-initialised temporaries of a co_await
        // expression bitwise.
        StarsImportReport report = co_await run(username);
        outcome = StarsRunState{StarsRunState::Finished{summaryOf(report)}};
    } catch (const StarsImportFailure& failure) {
        outcome = StarsRunState{StarsRunState::Failed{failure.error().description()}};
    } catch (const asio::system_error& error) {
        // A cancelled run publishes nothing, because whoever cancelled it has already set
        // starsRun: cancelStarsImport to Idle, a newer start to Running. This clause must stay
        // ahead of std::exception, which would otherwise report the cancellation as a failure.
        if (error.code() == asio::error::operation_aborted) co_return;
        outcome = StarsRunState{StarsRunState::Failed{"导入失败：" + std::string(error.what())}};
    } catch (const std::exception& error) {
        outcome = StarsRunState{StarsRunState::Failed{"导入失败：" + std::string(error.what())}};
    }
    // A result from an earlier library session is dropped, even if the import itself succeeded.
    auto state = weak.lock();
    if (!state || state->librarySessionGeneration != generation) co_return;
    // A newer start owns starsRun now; this run's end would hide its progress.
    if (replaced(*state)) co_return;
    state->starsRun.set(std::move(*outcome));
}

}  // namespace

void WorkspaceState::startStarsImport(const std::string& username, const fs::path& destination)
{
    std::string name;
    try {
        // A rejected name ends here with Failed, before the defaults are written or a running
        // import is cancelled.
        name = GitHubStarsImportService::validatedUsername(detail::trimmedWhitespaceAndNewlines(username));
    } catch (const StarsImportFailure& failure) {
        starsRun.set(StarsRunState{StarsRunState::Failed{failure.error().description()}});
        return;
    }
    settings.defaults()->setString("Workspace.stars.username", name);
    settings.defaults()->setString("Workspace.stars.destination", destination.string());
    starsRun.set(StarsRunState{StarsRunState::Running{}});
    const std::int64_t generation = librarySessionGeneration;

    StarsImportConfiguration configuration;
    configuration.outputDirectory = destination;
    configuration.perPage = 100;
    // Each run's events count only while it is the newest start: a replaced
    // run may still report a step or two before it sees its cancellation.
    auto ended = std::make_shared<concurrency::NewestStream<int>>(1);
    // Only posts to the main executor, so starsRun is changed there and not wherever the import
    // reports from. Weak pointers keep queued events from prolonging the life of the state or of
    // the end stream.
    auto progress = [weak = weak_from_this(), main = &main_, generation,
                     run = std::weak_ptr(ended)](const StarsImportEvent& event) {
        main->post(concurrency::MainJob([weak, generation, run, event] {
            auto state = weak.lock();
            // Compares stream identity, not generation: two starts within one library session
            // share a generation but never a stream.
            if (!state || state->starsTaskEnded_ != run.lock()) return;
            state->applyStarsImportEvent(event, generation);
        }));
    };
    auto run = dependencies_.makeStarsImport(std::move(configuration),
                                             std::make_shared<StarsTokenProviderBridge>(credentials), progress);

    starsTask.cancel();
    // The old stream has to be taken before the field is overwritten. The new run waits on it,
    // while the field now marks the new run as the newest.
    auto previousEnded = starsTaskEnded_;
    starsTaskEnded_ = ended;
    auto replaced = [ended](const WorkspaceState& state) { return state.starsTaskEnded_ != ended; };
    starsTask = concurrency::spawnTask(main_.executor(),
                                       runStarsImport(weak_from_this(), std::move(run), name, generation, previousEnded,
                                                      std::move(replaced)),
                                       detail::countedUntilEnd(unheldTasks_, [ended](concurrency::TaskOutcome<void>) {
                                           // Finishing the stream when the task ends, however it
                                           // ended, is what releases a later run waiting in
                                           // previousEnded->next().
                                           ended->finish();
                                       }));
}

// Merges one event into the progress of a running import. Events that arrive in another state are
// ignored, so a late one cannot turn Idle or Finished back into Running.
void WorkspaceState::applyStarsImportEvent(const StarsImportEvent& event, std::int64_t generation)
{
    if (generation != librarySessionGeneration) return;
    const auto* running = std::get_if<StarsRunState::Running>(&starsRun.get().value);
    if (!running) return;
    StarsRunProgress progress = running->progress;
    if (const auto* page = std::get_if<StarsImportEvent::PageFetched>(&event.value)) {
        progress.pagesFetched = page->page;
        // The total only grows while pages arrive: fetched totals of 100 and then 250 give 100 and
        // then 250, and a total of 300 already set by an item stays 300.
        progress.totalItems = std::max<std::int64_t>(progress.totalItems, page->fetchedTotal);
    } else if (const auto* item = std::get_if<StarsImportEvent::ItemCompleted>(&event.value)) {
        progress.itemsDone = item->index;
        progress.totalItems = item->total;
    } else if (const auto* wait = std::get_if<StarsImportEvent::RateLimitWaiting>(&event.value)) {
        progress.rateLimitWaitSeconds = wait->seconds;
    }
    starsRun.set(StarsRunState{StarsRunState::Running{progress}});
}

void WorkspaceState::cancelStarsImport(bool silently)
{
    starsTask.cancel();
    // The task is cancelled in any case, but Idle and the notice apply only to an import that is
    // running. A Finished or Failed result therefore stays visible.
    if (!isRunning(starsRun.get())) return;
    starsRun.set(StarsRunState{StarsRunState::Idle{}});
    if (!silently) notice.set("已取消导入。已完成的文件保留。");
}

// Repeats the import with the saved name and destination. If either is empty, it selects the stars
// pane of the settings and calls onSettings when that is set.
void WorkspaceState::updateStars()
{
    const auto name = settings.defaults()->stringValue("Workspace.stars.username").value_or("");
    const auto destination = settings.defaults()->stringValue("Workspace.stars.destination").value_or("");
    if (!name.empty() && !destination.empty()) {
        startStarsImport(name, fs::path(destination));
        return;
    }
    settingsPane.set(WorkspaceSettingsPane::stars);
    if (onSettings) onSettings(WorkspaceSettingsPane::stars);
}

void WorkspaceState::setStarsUsername(const std::string& name)
{
    // Saved as given, without validation. startStarsImport checks the name before it uses it.
    settings.defaults()->setString("Workspace.stars.username", name);
    starsUsername.set(name);
}

// Looks the note up by file name in the stars manifest and, failing that, reads the repository
// address from the note's own header. Both results pass through validatedRepositoryPageURL.
asio::awaitable<std::optional<std::string>> WorkspaceState::openStarredRepository(std::string documentID)
{
    auto self = shared_from_this();
    const std::string fileName = fs::path(documentID).filename().string();
    const auto& defaults = settings.defaults();
    const std::string user = defaults->stringValue("Workspace.stars.username").value_or("");
    if (!user.empty()) {
        std::optional<fs::path> destination;
        const std::string stored = defaults->stringValue("Workspace.stars.destination").value_or("");
        if (!stored.empty()) {
            // Without a saved destination the "GitHub Stars" folder of the open library is
            // assumed, but not while the sample library is shown.
            destination = fs::path(stored);
        } else if (const auto snapshot = libraryTree.get(); snapshot && !usingSample.get()) {
            destination = snapshot->root / "GitHub Stars";
        }
        if (destination) {
            try {
                const StarsManifestStore store(StarsImportConfiguration::defaultManifestDirectory(), user, *destination);
                // A damaged file or another schema version is set aside by load().
                if (auto manifest = store.load()) {
                    if (auto id = manifest->repoID(fileName)) {
                        if (const auto* item = manifest->item(*id)) {
                            std::vector<std::string> parts;
                            // Splits at slashes and skips empty pieces. "octo/tool" gives "octo"
                            // and "tool". "octo/" gives one part and "a/b/c" three, so both fail
                            // the test for exactly two parts and the header is tried.
                            std::string_view rest = item->fullName;
                            while (!rest.empty()) {
                                const auto slash = rest.find('/');
                                if (slash != 0) parts.emplace_back(rest.substr(0, slash));
                                rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
                            }
                            if (parts.size() == 2 && item->fullName.find(' ') == std::string::npos) {
                                co_return validatedRepositoryPageURL("https://github.com/" + parts[0] + "/" + parts[1]);
                            }
                        }
                    }
                }
            } catch (const std::exception&) {
                // No store: fall back to the note's header.
            }
        }
    }
    const auto snapshot = libraryTree.get();
    if (!snapshot || usingSample.get()) co_return std::nullopt;
    const auto file = snapshot->filesByID.find(documentID);
    if (file == snapshot->filesByID.end()) co_return std::nullopt;
    // Copies the path into the closure, since the file is read on a worker and the tree may be
    // replaced in the meantime.
    auto read = [url = file->second.url] { return repositoryURLFromNoteHeader(url, kNoteHeaderLimit); };
    auto text = co_await concurrency::runOn(concurrency::workerExecutor(), std::move(read));
    co_return validatedRepositoryPageURL(text);
}

}  // namespace sorvane::workspace
