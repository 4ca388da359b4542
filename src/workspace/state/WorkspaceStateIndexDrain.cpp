#include "workspace/state/WorkspaceState.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/text/Utf8.h"
#include "workspace/state/SearchRecordConstruction.h"

#include <optional>
#include <unordered_set>

namespace sorvane::workspace {

namespace {

constexpr std::string_view kWriteFailedPrefix = "索引更新失败：";
constexpr std::size_t kDocumentsPerTrip = 256;

// Space separators (Unicode Zs) and the tab, but no line breaks: a query of
// only these starts no search.
bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || c == U' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isBlankOfSpacesAndTabs(std::string_view text)
{
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (!isSpaceOrTab(platform::decodeUtf8(text, offset))) return false;
    }
    return true;
}

bool isCancelledWrite(const SearchError& error) { return error.is<SearchError::Cancelled>(); }

// The record a semantic upsert stopped at because it makes more passages than
// one document may have.
std::optional<std::string> recordWithTooManyChunks(const SemanticError& error)
{
    const auto* tooLarge = error.as<SemanticError::RecordTooLarge>();
    if (!tooLarge || tooLarge->field != "chunks") return std::nullopt;
    return tooLarge->id;
}

// What one pass took from the queue and the state at its start.
struct DrainPass {
    std::shared_ptr<SearchIndexActor> index;
    std::string rootPath;
    std::int64_t generation = 0;
    std::shared_ptr<const LibrarySnapshot> snapshot;
    bool reconcile = false;
    bool semanticRebuild = false;
    std::vector<std::string> removeIDs;
    std::vector<LibraryFile> files;
    bool mediaIndexing = true;
    WorkspaceState::MediaCaptionProvider captions;
    std::map<std::string, std::string> summaries;
};

}  // namespace

bool WorkspaceState::isIndexDrainCurrent(const std::shared_ptr<SearchIndexActor>& index, std::int64_t generation,
                                         const std::string& rootPath, const std::string& drainID,
                                         const std::stop_token& stop) const
{
    if (stop.stop_requested()) return false;
    if (!currentDrainID || *currentDrainID != drainID) return false;
    if (librarySessionGeneration != generation) return false;
    if (!searchIndex || searchIndex != index) return false;
    return searchIndexRootPath && *searchIndexRootPath == rootPath;
}

void WorkspaceState::finishIndexDrain(const std::string& drainID)
{
    if (currentDrainID != drainID) return;
    indexDrainTask = {};
    currentDrainID.reset();
}

asio::awaitable<void> WorkspaceState::drainIndexOperations(std::string drainID, std::stop_token stop)
{
    // Held only between suspensions: a window closed meanwhile ends the drain.
    const std::weak_ptr<WorkspaceState> weak = weak_from_this();
    auto self = weak.lock();
    const auto calls = dependencies_.indexCalls;

    // Builds the records of `files`, one after another; false when stopped or the state went.
    auto buildRecords = [&](const DrainPass& pass, const std::vector<LibraryFile>& files,
                            std::vector<SearchRecord>& records) -> asio::awaitable<bool> {
        const auto limits = SearchRecordLimits::of(pass.index->configuration());
        for (std::size_t next = 0; next < files.size();) {
            if (stop.stop_requested()) co_return false;
            // Consecutive documents are read in one trip to a worker, still
            // one after another and checking for cancellation before each.
            std::size_t end = next;
            while (end < files.size() && end - next < kDocumentsPerTrip && files[end].kind == LibraryFileKind::document) ++end;
            if (end > next) {
                std::vector<std::pair<LibraryFile, std::string>> batch;
                for (std::size_t i = next; i < end; ++i) {
                    const auto found = pass.summaries.find(files[i].id);
                    batch.emplace_back(files[i], found != pass.summaries.end() ? found->second : std::string());
                }
                auto build = [batch = std::move(batch), limits, stop]() mutable {
                    std::vector<SearchRecord> built;
                    for (auto& [file, summary] : batch) {
                        if (stop.stop_requested()) break;
                        built.push_back(documentSearchRecord(file, std::move(summary), limits));
                    }
                    return built;
                };
                self.reset();
                auto built = co_await concurrency::runOn(concurrency::workerExecutor(), std::move(build));
                self = weak.lock();
                if (!self || stop.stop_requested()) co_return false;
                records.insert(records.end(), std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
                next = end;
                continue;
            }
            const auto& file = files[next++];
            const auto found = pass.summaries.find(file.id);
            auto summary = found != pass.summaries.end() ? found->second : std::string();
            auto extractor = self->mediaTextExtractor;
            self.reset();
            auto record = co_await makeSearchRecord(file, std::move(summary), pass.mediaIndexing, pass.captions,
                                                    std::move(extractor), limits);
            self = weak.lock();
            if (!self) co_return false;
            records.push_back(std::move(record));
        }
        co_return true;
    };
    auto current = [&](const DrainPass& pass) {
        return self && self->isIndexDrainCurrent(pass.index, pass.generation, pass.rootPath, drainID, stop);
    };
    // Mirrors `records` into `semantic`; false when the pass is no longer
    // current. A semantic upsert that meets a record it cannot take (a note
    // of more passages than one document may have) ends before it embeds
    // anything: that record leaves the semantic index, old passages and all,
    // and the other records are sent again (those already up to date cost no
    // embedding), so one long note keeps no other note out of semantic
    // search. Other failures are ignored.
    auto semanticUpsert = [&](const DrainPass& pass, std::shared_ptr<SemanticIndexActor> semantic,
                              std::vector<SearchRecord> records) -> asio::awaitable<bool> {
        while (true) {
            self.reset();
            auto upserted = co_await calls.semanticUpsert(semantic, records);
            self = weak.lock();
            if (!current(pass)) co_return false;
            if (upserted) co_return true;
            const auto refused = recordWithTooManyChunks(upserted.error());
            if (!refused) co_return true;
            const auto erased = std::erase_if(records, [&](const SearchRecord& record) { return record.id == *refused; });
            if (erased == 0) co_return true;
            std::vector<std::string> dropped{*refused};
            self.reset();
            (void)co_await calls.semanticRemove(semantic, std::move(dropped));
            self = weak.lock();
            if (!current(pass)) co_return false;
            if (records.empty() || self->semanticIndex != semantic) co_return true;
        }
    };
    auto writeFailed = [&](const DrainPass& pass, const SearchError& error) {
        if (isCancelledWrite(error)) return;
        if (self && self->librarySessionGeneration == pass.generation) {
            self->searchState.set({WorkspaceSearchState::Failed{std::string(kWriteFailedPrefix) + error.description()}});
        }
    };

    while (self && (!self->pendingIndexOperations.empty() || self->indexNeedsInitialReconcile ||
                    self->semanticNeedsFullReconcile)) {
        if (self->currentDrainID != drainID) break;
        if (stop.stop_requested()) break;
        DrainPass pass;
        pass.reconcile = std::exchange(self->indexNeedsInitialReconcile, false);
        pass.semanticRebuild = std::exchange(self->semanticNeedsFullReconcile, false);
        if (!self->searchIndex || !self->searchIndexRootPath) break;
        pass.index = self->searchIndex;
        pass.rootPath = *self->searchIndexRootPath;
        pass.snapshot = self->libraryTree.get();
        if (!pass.snapshot) break;
        pass.generation = self->librarySessionGeneration;
        const auto taken = std::exchange(self->pendingIndexOperations, {});
        for (const auto& [id, op] : taken) {
            if (op == PendingIndexOp::remove) {
                pass.removeIDs.push_back(id);
            } else if (auto found = pass.snapshot->filesByID.find(id); found != pass.snapshot->filesByID.end()) {
                pass.files.push_back(found->second);
            }
        }
        pass.mediaIndexing = self->settings.mediaIndexingEnabled();
        pass.captions = self->mediaCaptionProvider;
        pass.summaries = self->summaryTexts.get();

        std::vector<SearchRecord> records;
        if (!co_await buildRecords(pass, pass.files, records)) break;
        if (!current(pass)) break;

        bool failed = false;
        if (pass.reconcile) {
            self.reset();
            auto reconciled = co_await calls.reconcile(pass.index, std::move(records));
            self = weak.lock();
            if (!self) break;
            if (!reconciled) {
                writeFailed(pass, reconciled.error());
                failed = true;
            } else if (!current(pass)) {
                break;
            }
        } else {
            if (!records.empty()) {
                self.reset();
                auto upserted = co_await calls.upsert(pass.index, records);
                self = weak.lock();
                if (!self) break;
                if (!upserted) {
                    writeFailed(pass, upserted.error());
                    failed = true;
                } else {
                    if (!current(pass)) break;
                    if (auto semantic = self->semanticIndex; semantic && !pass.semanticRebuild) {
                        if (!co_await semanticUpsert(pass, std::move(semantic), records)) break;
                    }
                }
            }
            if (!failed && !pass.removeIDs.empty()) {
                self.reset();
                auto removed = co_await calls.remove(pass.index, pass.removeIDs);
                self = weak.lock();
                if (!self) break;
                if (!removed) {
                    writeFailed(pass, removed.error());
                    failed = true;
                } else {
                    if (!current(pass)) break;
                    if (auto semantic = self->semanticIndex; semantic && !pass.semanticRebuild) {
                        self.reset();
                        (void)co_await calls.semanticRemove(std::move(semantic), pass.removeIDs);
                        self = weak.lock();
                        if (!current(pass)) break;
                    }
                }
            }
        }
        // A failed write skips the rest of its pass; what it took is not queued again.
        if (failed) continue;

        if (pass.semanticRebuild && self->semanticIndex) {
            const auto rebuilt = self->semanticIndex;
            std::vector<LibraryFile> all;
            libraryFiles(pass.snapshot->children, all);
            std::vector<SearchRecord> allRecords;
            if (!co_await buildRecords(pass, all, allRecords)) break;
            if (!current(pass)) break;
            // A model changed meanwhile: its new index asked for a pass of its
            // own, which the loop takes next (its drain request found this
            // drain running).
            if (self->semanticIndex != rebuilt) continue;
            // The stored vectors stay: only the documents of notes that are
            // no longer in the library go, and the upsert embeds just the
            // notes that are new or changed, so reopening a library costs no
            // embedding for what it already holds and search keeps answering
            // meanwhile.
            self.reset();
            auto stored = co_await calls.semanticDocumentIDs(rebuilt);
            self = weak.lock();
            if (!current(pass)) break;
            if (stored) {
                std::unordered_set<std::string> kept;
                for (const auto& record : allRecords) kept.insert(record.id);
                std::vector<std::string> gone;
                for (auto& id : *stored) {
                    if (!kept.contains(id)) gone.push_back(std::move(id));
                }
                if (!gone.empty()) {
                    self.reset();
                    (void)co_await calls.semanticRemove(rebuilt, std::move(gone));
                    self = weak.lock();
                    if (!current(pass)) break;
                }
            }
            if (!co_await semanticUpsert(pass, rebuilt, std::move(allRecords))) break;
        }

        self->recommendationRevision.set(self->recommendationRevision.get() + 1);
        if (!isBlankOfSpacesAndTabs(self->query.get()) && !self->usingSample.get() && current(pass)) self->runSearch();
    }
    if (!self) self = weak.lock();
    if (self) self->finishIndexDrain(drainID);
}

}  // namespace sorvane::workspace
