/*
 * Imports a user's starred repositories as notes into an output directory, in two phases: it
 * gathers the star list page by page, then imports the entries one after another. The manifest,
 * loaded at the start and updated along the way, links the run to earlier ones; entries missing
 * from a complete list are marked unstarred in it. Cancellation noticed between pages or during
 * the item phase ends in a partial report, while other failures are rethrown after a last attempt
 * to save the manifest.
 */
#include "workspace/github/GitHubStarsImportService.h"

#include "workspace/github/StarNote.h"
#include "workspace/github/StarredRepositoryImport.h"
#include "workspace/github/StarsCancellation.h"
#include "workspace/github/StarsFileStore.h"
#include "workspace/github/StarsImportError.h"
#include "workspace/github/StarsManifest.h"
#include "workspace/github/StarsRunLock.h"

#include <asio/this_coro.hpp>

#include <chrono>
#include <exception>
#include <set>

namespace sorvane::workspace {

namespace {

// At 100 stars a page, the most the client asks for, this allows 50,000 stars.
constexpr int maxPages = 500;


}  // namespace

GitHubStarsImportService::GitHubStarsImportService(StarsImportConfiguration configuration,
                                                   std::shared_ptr<StarsHTTPTransport> transport,
                                                   std::shared_ptr<StarsTokenProvider> tokenProvider,
                                                   StarsRequestPolicy clientPolicy, Progress progress, std::string baseURL,
                                                   StarsClientTiming timing)
    : configuration_(std::move(configuration)),
      transport_(std::move(transport)),
      tokenProvider_(std::move(tokenProvider)),
      clientPolicy_(std::move(clientPolicy)),
      progress_(std::move(progress)),
      baseURL_(std::move(baseURL)),
      timing_(std::move(timing)) {}

// Accepts 1 to 39 ASCII letters, digits and hyphens after trimming, with no hyphen at either end
// and none doubled: " octo-cat " gives "octo-cat", while "a--b" and "-a" throw. The result becomes
// part of a request path, and the error quotes the input as given.
std::string GitHubStarsImportService::validatedUsername(std::string_view username) {
    const std::string trimmed = trimmedOfWhiteSpace(username);
    bool valid = !trimmed.empty() && trimmed.size() <= 39 && trimmed.front() != '-' && trimmed.back() != '-' &&
                 trimmed.find("--") == std::string::npos;
    for (const char c : trimmed) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) valid = false;
    }
    if (!valid) throw StarsImportFailure(StarsImportError::invalidUsername(std::string(username)));
    return trimmed;
}

// The callback runs synchronously inside the import, so a slow listener holds it up; without one,
// events are dropped.
void GitHubStarsImportService::send(StarsImportEvent event) const {
    if (progress_) progress_(event);
}

asio::awaitable<StarsImportReport> GitHubStarsImportService::run(std::string givenUsername) const {
    const std::string username = validatedUsername(givenUsername);
    const auto manifestDirectory =
        configuration_.manifestDirectory.value_or(StarsImportConfiguration::defaultManifestDirectory());
    StarsManifestStore manifestStore(manifestDirectory, username, configuration_.outputDirectory);
    StarsFileStore fileStore(configuration_.outputDirectory);
    const auto lockDirectory =
        configuration_.lockDirectory.value_or(StarsImportConfiguration::defaultManifestDirectory() / ".locks");
    // Constructed before the sweep and the manifest load, and alive until the coroutine ends, so
    // the final save also falls within its lifetime.
    StarsRunLock lock(configuration_.outputDirectory, lockDirectory);
    fileStore.sweepTemporaryFiles();
    StarsManifest manifest = manifestStore.load().value_or(StarsManifest(username));

    GitHubStarsClient client(
        transport_, baseURL_, tokenProvider_, clientPolicy_,
        [this](double seconds, const std::string& explanation) {
            send({StarsImportEvent::RateLimitWaiting{seconds, explanation}});
        },
        timing_);

    // Read synchronously: awaiting anything once cancelled would throw.
    const auto cancellation = co_await asio::this_coro::cancellation_state;
    // The state object refers to the coroutine's live cancellation state, so this also sees a
    // request that arrives later.
    const auto isCancelled = [&] { return cancellation.cancelled() != asio::cancellation_type::none; };

    StarsImportReport report;
    std::exception_ptr failure;
    try {
        const auto start = std::chrono::steady_clock::now();
        send({StarsImportEvent::Started{username}});

        std::optional<std::string> token;
        // Read once and handed to each item's import; the client asks the provider itself for its
        // own requests.
        if (tokenProvider_) {
            if (auto given = co_await tokenProvider_->currentToken()) {
                auto trimmed = trimmedOfWhiteSpace(*given);
                if (!trimmed.empty()) token = std::move(trimmed);
            }
        }

        std::vector<StarListItem> gathered;
        std::set<std::string> requestedLinks;
        bool cancelled = false;
        int pages = 0;
        auto page = co_await client.starListPage(username, configuration_.perPage);
        for (;;) {
            ++pages;
            if (page.rateLimit) report.rateLimit = page.rateLimit;
            const int inPage = static_cast<int>(page.items.size());
            for (auto& entry : page.items) gathered.push_back(std::move(entry));
            send({StarsImportEvent::PageFetched{pages, inPage, static_cast<int>(gathered.size())}});
            // Checked from the second page on and before a note is written. With maxItems at 150
            // and full pages of 100, the first page passes and the second, at 200, stops the run.
            if (pages > 1 && configuration_.maxItems && static_cast<long long>(gathered.size()) > *configuration_.maxItems) {
                throw StarsImportFailure(StarsImportError::malformedResponse(
                    "星标数量超过配置上限（" + std::to_string(*configuration_.maxItems) + "），已停止。可调高 maxItems 后继续。"));
            }
            if (!page.nextURL) break;
            // Stops with the pages gathered so far. The item loop is then skipped, and totalStars
            // counts just these entries.
            if (isCancelled()) {
                cancelled = true;
                break;
            }
            // A list that ends on page 500 has already left the loop above. A link that was
            // requested before would make the paging go round in circles, so it ends the run as
            // well.
            if (pages >= maxPages || !requestedLinks.insert(*page.nextURL).second) {
                throw StarsImportFailure(StarsImportError::paginationLoop());
            }
            const std::string next = *page.nextURL;
            page = co_await client.starListPage(next);
        }

        std::set<std::int64_t> seen;
        // Ids are compared rather than names, so a renamed repository still counts as starred.
        for (const auto& entry : gathered) seen.insert(entry.repo.id);

        const int total = static_cast<int>(gathered.size());
        for (int index = 1; !cancelled && index <= total; ++index) {
            if (isCancelled()) {
                cancelled = true;
                break;
            }
            const auto& entry = gathered[static_cast<std::size_t>(index - 1)];
            StarsItemResult result;
            try {
                result = co_await importStarredRepository(entry, manifest, fileStore, client, token, timing_.now);
                // Only a changed note has to be claimed on disk at once; a
                // record of an untouched note waits for the next save.
                if (result.manifestChanged && result.notesChanged) manifestStore.save(manifest);
            } catch (const std::system_error& error) {
                // Other system errors, such as a file system failure while saving the manifest, go
                // on to the outer handler; cancellation keeps the results counted so far.
                if (!isStarsCancellation(error)) throw;
                cancelled = true;
                break;
            }
            std::visit(
                [&](const auto& outcome) {
                    using Outcome = std::decay_t<decltype(outcome)>;
                    if constexpr (std::is_same_v<Outcome, StarsItemOutcome::Imported>) {
                        ++report.imported;
                        if (outcome.readmeMissing) ++report.readmeMissingCount;
                    } else if constexpr (std::is_same_v<Outcome, StarsItemOutcome::Updated>) {
                        ++report.updated;
                        if (outcome.readmeMissing) ++report.readmeMissingCount;
                    } else if constexpr (std::is_same_v<Outcome, StarsItemOutcome::Conflicted>) {
                        report.conflicts.push_back({entry.repo.fullName, outcome.original, outcome.alternate, outcome.reason});
                    } else if constexpr (std::is_same_v<Outcome, StarsItemOutcome::Failed>) {
                        report.failures.push_back({entry.repo.fullName, outcome.reason});
                    } else {
                        // Outcomes not named above count as skipped, so a new alternative would
                        // land here unless it gets its own branch.
                        ++report.skipped;
                    }
                },
                result.outcome.value);
            if (result.rename) report.renames.push_back(*result.rename);
            send({StarsImportEvent::ItemCompleted{index, total, entry.repo.fullName, result.outcome}});
        }

        if (!cancelled) {
            // Needs the complete list: after a cancelled run, stars on unread pages would look
            // removed. With ids 1, 2 and 3 in the manifest and 1 and 3 seen, item 2 is marked. One
            // marked earlier isn't reported again.
            for (auto& [key, item] : manifest.items) {
                if (!seen.contains(item.repoID) && !item.unstarred) {
                    item.unstarred = true;
                    report.unstarredKept.push_back(item.fullName);
                }
            }
            manifest.lastCompletedRun = std::chrono::floor<std::chrono::seconds>(timing_.now());
        }
        report.username = username;
        report.totalStars = total;
        report.cancelled = cancelled;
        report.duration = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } catch (...) {
        // Held back so that the save below also runs after a failure and keeps the progress made
        // until then.
        failure = std::current_exception();
    }

    try {
        manifestStore.save(manifest);
    } catch (const std::exception&) {
        // The entries are on disk already; the final save only adds the run's end.
    }
    // Comes before the Finished event, so listeners get that event just for completed and
    // cancelled runs that return a report.
    if (failure) std::rethrow_exception(failure);
    send({StarsImportEvent::Finished{report}});
    co_return report;
}

}  // namespace sorvane::workspace
