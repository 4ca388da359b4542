/*
 * Runs a document search palette: it holds the query, the ranked rows and the selection, and hands
 * the chosen file to a callback. An edited query waits out a short delay, is ranked on a worker
 * and comes back through apply(); an empty one is ranked at once on the calling thread. Project
 * files are collected separately, and their snapshot starts another ranking when it arrives.
 * Cancelled timers, a query comparison, walk numbers and the alive flag keep late results out. An
 * activation that comes too early is remembered until the rows match the query.
 */
#include "panels/core/PaletteModel.h"

#include "platform/concurrency/MainLoop.h"
#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/TaskSlot.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/l10n/Localization.h"

#include <asio/awaitable.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace sorvane::panels {

namespace fs = std::filesystem;
using FileSearchResults::Row;

namespace {

// The delay counts from the last edit, because each edit cancels the earlier timer: edits at 0 and
// 60 ms lead to one ranking, from 160 ms on.
constexpr auto kDebounce = std::chrono::milliseconds(100);

bool isListedRecent(const fs::path& path)
{
    if (hasMarkdownExtension(path)) return true;
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".txt";
}

// The ranking's body: the rows are built on the worker pool, polling `stop`.
auto rankedRows(std::string query, std::vector<fs::path> recent,
                std::shared_ptr<const ProjectFileIndex::Snapshot> snapshot, std::stop_token stop)
{
    // The job owns its query and recent paths and shares the snapshot, so the worker reads no
    // member of the model while the main loop changes them.
    return concurrency::runOn(concurrency::workerExecutor(),
                              [query = std::move(query), recent = std::move(recent), snapshot = std::move(snapshot),
                               stop = std::move(stop)] {
                                  return FileSearchResults::rowsHoldingSnapshot(query, recent, snapshot, stop);
                              });
}

std::ptrdiff_t firstFileRow(const std::vector<Row>& rows)
{
    // Gives 0 both when row 0 is a file and when there is no file row, so a caller still has to
    // check the row it gets.
    const auto it = std::find_if(rows.begin(), rows.end(), [](const Row& row) { return row.isFile(); });
    return it == rows.end() ? 0 : it - rows.begin();
}

}  // namespace

struct PaletteModel::Ranking {
    explicit Ranking(concurrency::MainLoop& main) : slot(main.executor()) {}
    concurrency::TaskSlot slot;
};

PaletteModel::PaletteModel(concurrency::MainLoop& main, std::optional<fs::path> projectRoot, ProjectFileIndex& index)
    : main_(main), projectRoot_(std::move(projectRoot)), index_(index), ranking_(std::make_unique<Ranking>(main))
{
}

// Jobs already posted to the main loop may run after this. They check the alive flag before they
// touch `this`.
PaletteModel::~PaletteModel()
{
    *alive_ = false;
    cancelDebounce();
}

void PaletteModel::changed()
{
    if (onChange) onChange();
}

void PaletteModel::present(const std::vector<fs::path>& recentDocuments)
{
    // A model is presented at most once; after dismissal it stays closed.
    if (presented_ || dismissed_) return;
    presented_ = true;
    recentPaths_.clear();
    for (const auto& path : recentDocuments) {
        if (isListedRecent(path)) recentPaths_.push_back(path);
    }
    // Runs before the index is requested, so the recent files show without waiting for the project
    // walk.
    refreshResults();
    loadProjectIndex();
}

bool PaletteModel::hasQuery() const
{
    // Judged on the prepared text, so a query that preparation reduces to nothing counts as no
    // query.
    return !FileSearchMatcher::prepareQuery(query_).text.empty();
}

void PaletteModel::setQuery(std::string text)
{
    query_ = std::move(text);
    queryDidChange();
}

void PaletteModel::queryDidChange()
{
    // A remembered activation or selection belonged to the old text and must not act on rows for
    // the new one.
    pendingActivation_.reset();
    reselect_.reset();
    cancelDebounce();
    ranking_->slot.cancel();
    if (hasQuery()) {
        scheduleRefresh();
    } else {
        refreshResults();
    }
}

void PaletteModel::cancelDebounce()
{
    if (debounce_) main_.clock().cancel(*debounce_);
    debounce_.reset();
}

void PaletteModel::scheduleRefresh()
{
    cancelDebounce();
    auto& loop = main_;
    std::weak_ptr<bool> alive = alive_;
    // The id is known only once scheduled; the shared cell lets the timer
    // tell whether it is still the pending one.
    auto id = std::make_shared<std::uint64_t>(0);
    *id = main_.clock().schedule(main_.clock().now() + kDebounce, [&loop, alive, id, this] {
        // The timer only posts; the work happens in a main-loop job. Cancelling cannot recall a
        // job already posted, so the job compares its id with debounce_ and gives up if another
        // timer, or none, is pending.
        loop.post(concurrency::MainJob([alive, id, this] {
            const auto life = alive.lock();
            if (!life || !*life || debounce_ != *id) return;
            refreshResults();
        }));
    });
    debounce_ = *id;
}

void PaletteModel::refreshResults()
{
    // This ranking replaces the one the timer would have started.
    cancelDebounce();
    const std::string query = query_;
    ranking_->slot.cancel();
    if (hasQuery()) {
        auto recent = recentPaths_;
        auto snapshot = snapshot_;
        ranking_->slot.start(
            [query, recent = std::move(recent), snapshot](std::stop_token stop) {
                return rankedRows(query, recent, snapshot, stop);
            },
            [this, query](concurrency::TaskOutcome<std::vector<Row>> outcome) {
                // The slot belongs to this model and drops outcomes once it
                // is cancelled or destroyed.
                if (!outcome.hasValue()) return;
                apply(std::move(outcome.value()), query);
            });
        return;
    }
    // Without a query only the recent files are listed, on the calling thread and without a
    // snapshot. An exception leaves an empty list.
    std::vector<Row> rows;
    try {
        rows = FileSearchResults::rows(query, recentPaths_, nullptr);
    } catch (...) {
        rows.clear();
    }
    apply(std::move(rows), query);
}

void PaletteModel::apply(std::vector<Row> rows, const std::string& query)
{
    // The text may have changed since the ranking began; rows for another query are dropped here.
    if (!presented_ || query != query_) return;
    results_ = std::move(rows);
    ++rowsRevision_;
    rankedQuery_ = query;
    // With -1 as the old selection, selectRow() below searches downwards from the requested row.
    selected_ = -1;
    if (!results_.empty()) {
        std::ptrdiff_t row = firstFileRow(results_);
        if (reselect_) {
            const auto same = std::find_if(results_.begin(), results_.end(), [&](const Row& r) {
                return r.isFile() && r.entry->url() == *reselect_;
            });
            if (same != results_.end()) row = same - results_.begin();
        }
        selectRow(row);
    }
    reselect_.reset();
    changed();
    // Comes after the rows and the selection are in place, since activation opens the selected
    // row. The request is cleared first so that it runs once. If the rows are still not current,
    // it stays for the next apply().
    if (pendingActivation_ && resultsAreCurrent()) {
        const OpenTarget target = *pendingActivation_;
        pendingActivation_.reset();
        activateSelection(target);
    }
}

void PaletteModel::selectRow(std::ptrdiff_t requested)
{
    if (results_.empty()) return;
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(results_.size()) - 1;
    // Headings above the first file cannot be chosen, so Up on the first file stays there.
    const std::ptrdiff_t target = std::min(std::max(requested, firstFileRow(results_)), last);
    const int direction = target < selected_ ? -1 : 1;
    // Skips headings in the direction of travel. With heading, file, file, heading, file as rows 0
    // to 4, Down from row 2 asks for 3 and lands on 4; Up from 4 asks for 3 and lands on 2. If no
    // file lies that way, the selection stays.
    for (std::ptrdiff_t i = target; i >= 0 && i <= last; i += direction) {
        if (results_[static_cast<std::size_t>(i)].isFile()) {
            selected_ = i;
            changed();
            return;
        }
    }
}

std::size_t PaletteModel::page() const
{
    // One row less than is visible, so a page step keeps one row of context: 10 visible rows move
    // by 9. The step is at least 1.
    return visibleRows_ > 1 ? visibleRows_ - 1 : 1;
}

bool PaletteModel::handleKey(PaletteKey key, OpenTarget target)
{
    const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(results_.size()) - 1;
    auto move = [&](std::ptrdiff_t to) {
        // Must come before the clamp, whose upper bound `last` is -1 for an empty list. The key
        // still counts as handled.
        if (results_.empty()) return true;
        selectRow(std::clamp<std::ptrdiff_t>(to, 0, last));
        return true;
    };
    const auto step = static_cast<std::ptrdiff_t>(page());
    switch (key) {
    // Return can go unhandled: when the palette is not presented, or when the current rows have no
    // file selected.
    case PaletteKey::returnKey: return activateSelection(target);
    case PaletteKey::escape: dismiss(); return true;
    case PaletteKey::down: return move(selected_ + 1);
    case PaletteKey::up: return move(selected_ - 1);
    case PaletteKey::pageDown: return move(selected_ + step);
    case PaletteKey::pageUp: return move(selected_ - step);
    case PaletteKey::home: return move(firstFileRow(results_));
    case PaletteKey::end: return move(last);
    }
    return false;
}

bool PaletteModel::resultsAreCurrent() const
{
    if (!rankedQuery_ || *rankedQuery_ != query_) return false;
    if (debounce_ || ranking_->slot.isRunning() || awaitsFreshSnapshot_) return false;
    // An empty list for a query is not final while the project's first snapshot is still to come.
    // Without a project no snapshot will come, so the empty list stands.
    return !hasQuery() || !results_.empty() || !projectRoot_ || snapshot_ != nullptr;
}

std::optional<fs::path> PaletteModel::selectedPath() const
{
    if (selected_ < 0 || selected_ >= static_cast<std::ptrdiff_t>(results_.size())) return std::nullopt;
    const Row& row = results_[static_cast<std::size_t>(selected_)];
    if (!row.isFile()) return std::nullopt;
    return row.entry->url();
}

bool PaletteModel::activateSelection(OpenTarget target)
{
    if (!presented_) return false;
    if (resultsAreCurrent()) {
        const auto path = selectedPath();
        if (!path) return false;
        open(*path, target);
        return true;
    }
    pendingActivation_ = target;
    // A walk on its way ranks the rows again when it arrives.
    if (awaitsFreshSnapshot_) return true;
    // A pending timer is cut short and an idle model ranks now; a ranking already running is left
    // to finish. In each case apply() carries out the remembered activation.
    if (debounce_ || !ranking_->slot.isRunning()) refreshResults();
    return true;
}

void PaletteModel::rowActivated(std::size_t row)
{
    // Opens the row as listed, without asking whether the rows still match the query. A heading or
    // an index past the end does nothing.
    if (row >= results_.size() || !results_[row].isFile()) return;
    open(results_[row].entry->url(), OpenTarget::currentTab);
}

void PaletteModel::open(const fs::path& path, OpenTarget target)
{
    // The handler is copied before dismiss() calls onDismiss, and runs in a later main-loop job.
    // That job holds its own copies and does not depend on the model.
    auto handler = onOpen;
    dismiss();
    if (!handler) return;
    main_.post(concurrency::MainJob([handler = std::move(handler), path, target] { handler(path, target); }));
}

void PaletteModel::openFolderRequested()
{
    auto handler = onRequestOpenFolder;
    dismiss();
    if (handler) main_.post(concurrency::MainJob(std::move(handler)));
}

void PaletteModel::recentDocumentsCleared()
{
    recentPaths_.clear();
    pendingActivation_.reset();
    if (!presented_) return;
    // Ranking a query again takes a while on the worker, so the old rows are removed now instead
    // of staying visible until it ends.
    results_.clear();
    ++rowsRevision_;
    selected_ = -1;
    changed();
    refreshResults();
}

void PaletteModel::filesChanged(const std::vector<fs::path>& recentDocuments)
{
    if (!presented_) return;
    recentPaths_.clear();
    for (const auto& path : recentDocuments) {
        std::error_code error;
        // symlink_status does not follow links, so a link whose target is gone still counts as
        // existing.
        if (isListedRecent(path) && fs::exists(fs::symlink_status(path, error))) recentPaths_.push_back(path);
    }
    if (projectRoot_) {
        // The rows are ranked again once the new walk arrived.
        awaitsFreshSnapshot_ = true;
        loadProjectIndex(true);
        return;
    }
    // apply() selects this file again if the new rows still contain it.
    reselect_ = selectedPath();
    refreshResults();
}

std::vector<fs::path> PaletteModel::listedFolders() const
{
    std::vector<fs::path> folders;
    for (const Row& row : results_) {
        if (row.isFile()) folders.push_back(row.entry->url().parent_path());
    }
    // unique() removes only neighbouring duplicates, so the folders are sorted first.
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

void PaletteModel::dismiss()
{
    if (!presented_) return;
    presented_ = false;
    dismissed_ = true;
    cancelDebounce();
    ranking_->slot.cancel();
    pendingActivation_.reset();
    // Called last, when the timer, the ranking and any remembered activation are already gone.
    if (onDismiss) onDismiss();
}

void PaletteModel::loadProjectIndex(bool fresh)
{
    if (!projectRoot_) return;
    auto future = fresh ? index_.freshSnapshot(*projectRoot_) : index_.snapshot(*projectRoot_);
    std::weak_ptr<bool> alive = alive_;
    auto& loop = main_;
    // Only the latest request may deliver: if walk 1 ends after walk 2 was requested, its job
    // finds lastWalk_ at 2 and drops the snapshot.
    const std::uint64_t walk = ++lastWalk_;
    auto deliver = [alive, walk, fresh, this](std::shared_ptr<const ProjectFileIndex::Snapshot> snapshot) {
        return concurrency::MainJob([snapshot = std::move(snapshot), alive, walk, fresh, this] {
            const auto life = alive.lock();
            if (!life || !*life || !presented_ || walk != lastWalk_) return;
            snapshot_ = snapshot;
            awaitsFreshSnapshot_ = false;
            // A walk after a change keeps the file the user had selected.
            if (fresh && rankedQuery_ == query_) reselect_ = selectedPath();
            refreshResults();
        });
    };
    // A cached snapshot is ready now; otherwise a worker waits for the walk
    // (waiting blocks) and hands the snapshot to the main loop. A snapshot
    // arriving after dismissal is dropped.
    if (future.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        // Even a ready snapshot is posted, not applied here, so the caller finishes its own step
        // first.
        loop.post(deliver(std::make_shared<const ProjectFileIndex::Snapshot>(future.get())));
        return;
    }
    // The worker uses the loop by reference, so the loop has to outlive the wait. `this` is only
    // carried along and is not read before the job runs on the main loop.
    asio::post(concurrency::workerExecutor(), [future = std::move(future), &loop, deliver] {
        loop.post(deliver(std::make_shared<const ProjectFileIndex::Snapshot>(future.get())));
    });
}

PaletteStatus PaletteModel::status() const
{
    PaletteStatus status;
    if (!results_.empty()) {
        // The note on a truncated index appears only beside results for a query, as the list
        // without one holds no project files.
        if (hasQuery() && snapshot_ && snapshot_->isTruncated) {
            const std::string format = platform::localized("Showing the first %d files in this project",
                                                           "Search for Document truncated index");
            // The count goes in by hand: a translated text is no format string.
            status.text = format;
            if (const auto at = status.text.find("%d"); at != std::string::npos) {
                status.text.replace(at, 2, std::to_string(snapshot_->candidates.size()));
            }
            status.showsLabel = true;
        }
        return status;
    }
    status.text = hasQuery() ? platform::localized("No matching files", "Search for Document no results")
                             : platform::localized("No recent files", "Search for Document empty history");
    status.showsLabel = true;
    status.showsOpenFolderButton = !projectRoot_;
    return status;
}

double PaletteModel::resultsHeight(double rowSpacing) const
{
    if (results_.empty()) return kEmptyResultsHeight;
    double height = 12;
    // Rows beyond the limit add no height. Below it, one heading and two files with a spacing of 2
    // give 12 + 6 plus the heights of the three rows.
    const std::size_t shown = std::min(results_.size(), kRowsSizingThePalette);
    for (std::size_t i = 0; i < shown; ++i) {
        height += (results_[i].isFile() ? kFileRowHeight : kHeadingRowHeight) + rowSpacing;
    }
    return height;
}

}  // namespace sorvane::panels
