/*
 * Brings stored documents in line with given records, and deletes them. An upsert first sorts the
 * records into those it can settle at once and those that need vectors, then embeds the chunks of
 * the latter in batches and writes each document when its last vector arrives. Both kinds of write
 * take the turn, fetch the store only once they hold it, and check for cancellation before
 * changing anything. Work already written stays when a later step fails, and the stored hash lets
 * the next upsert skip it.
 */
#include "workspace/semantic/SemanticIndexActor.h"

#include "workspace/semantic/SemanticChunker.h"
#include "workspace/semantic/SemanticValidation.h"
#include "workspace/semantic/detail/SemanticEmbedding.h"

#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace sorvane::workspace {

// One record whose chunks must be embedded; a vector slot per chunk, filled
// batch by batch.
struct SemanticIndexActor::EmbedJob {
    // Points into the record list held by `upsertOnActor`, which outlives the jobs because it
    // awaits `indexRecords`.
    const SearchRecord* record = nullptr;
    // Written with the document, so that a later upsert can tell whether its content changed.
    std::string semanticHash;
    std::vector<SemanticChunk> chunks;
    std::vector<std::optional<std::vector<float>>> vectors;
};

namespace {

// One text to embed and the slot its vector belongs in. Flattening the jobs into a single list of
// these lets a batch span several records.
struct PendingChunk {
    std::size_t job = 0;
    std::size_t chunk = 0;
    std::string text;
};

// Stored dates come back from a REAL column; a millisecond of slack keeps a
// round trip through it from looking like a change.
bool sameInstant(SearchTime stored, SearchTime given)
{
    // Stored 100.0004 and given 100.0 count as equal, while 100.002 does not and leads to a
    // metadata update.
    return std::abs(secondsSince1970(stored) - secondsSince1970(given)) <= 0.001;
}

// The range is half open: with a batch size of 8, the second full batch is named 8..<16.
std::string batchLabel(std::size_t start, std::size_t end)
{
    return "embedding batch " + std::to_string(start) + "..<" + std::to_string(end);
}

}  // namespace

// Posting to the current executor puts this coroutine behind work already queued on the strand, so
// that waiting operations get to run.
asio::awaitable<void> SemanticIndexActor::yieldToActor()
{
    auto executor = co_await asio::this_coro::executor;
    co_await asio::post(executor, asio::use_awaitable);
}

asio::awaitable<SemanticResult<SemanticIndexUpdateResult>> SemanticIndexActor::upsert(std::vector<SearchRecord> records)
{
    return call(upsertOnActor(std::move(records)));
}

asio::awaitable<SemanticResult<SemanticIndexUpdateResult>> SemanticIndexActor::upsertOnActor(std::vector<SearchRecord> records)
{
    if (closed_) co_return SemanticError::closed();
    // One invalid record rejects the whole call before anything is written.
    for (const auto& record : records) {
        if (auto valid = validateSemanticRecord(record, configuration_); !valid) co_return valid.error();
    }
    // Cancellation is read at the checks, never thrown from a suspension.
    co_await asio::this_coro::throw_if_cancelled(false);
    const Turn turn = co_await beginOnActor();
    // The starting value is never returned: either `indexRecords` replaces it or an exception
    // leaves the function.
    SemanticResult<SemanticIndexUpdateResult> result = SemanticError::cancelled();
    // The turn must be given back on an exception too, or every later writer would wait for it
    // forever.
    try {
        result = co_await indexRecords(records, turn);
    } catch (...) {
        endOnActor();
        throw;
    }
    endOnActor();
    co_return result;
}

// Runs with the turn held and may return from any step, because the caller ends the turn. The
// first loop settles or queues each record; the second embeds and writes the queue.
asio::awaitable<SemanticResult<SemanticIndexUpdateResult>> SemanticIndexActor::indexRecords(const std::vector<SearchRecord>& records,
                                                                                            Turn turn)
{
    // Fetched after the turn is taken, since the provider may have changed during the wait. The
    // store stays valid across the suspensions below because replacing or closing it needs the
    // turn.
    auto access = requireStore();
    if (!access) co_return access.error();
    SemanticVectorStore& store = *access->store;
    const auto total = static_cast<std::int64_t>(records.size());
    SemanticIndexUpdateResult counts;
    std::int64_t completed = 0;
    // Captures the counters by reference, so each call reports their values at that moment.
    const auto publish = [&](SemanticIndexProgress::Phase phase) {
        publishOnActor(SemanticIndexProgress{phase, turn.operationID, total, completed, counts.skippedUnchanged});
    };
    publish(SemanticIndexProgress::Phase::indexing);

    auto stored = store.allDocuments();
    if (!stored) co_return stored.error();
    std::unordered_map<std::string, SemanticStoredDocument> snapshot;
    // Read once, so records are compared with the state before this call. Of two queued records
    // with the same id, the later one is written last.
    for (auto& document : *stored) snapshot.insert_or_assign(document.id, std::move(document));

    std::vector<EmbedJob> jobs;
    for (const auto& record : records) {
        if (auto status = co_await checkOnActor(turn.generation, turn.operationID); !status) co_return status.error();
        // The strategy version is part of the hash, so raising it makes stored documents count as
        // changed and be embedded again.
        std::string hash = SemanticChunker::semanticHash(record, configuration_.strategyVersion);
        auto chunks = SemanticChunker::chunks(record, configuration_, access->descriptor.maxTokensPerText);
        if (!chunks) co_return chunks.error();
        const std::string kind(rawValue(record.kind));
        const auto existing = snapshot.find(record.id);
        // Tested before the hash, so that a record which lost all its text also loses its old
        // document. It also guarantees that every queued job has at least one chunk.
        if (chunks->empty()) {
            if (existing != snapshot.end()) {
                auto deleted = store.deleteDocuments({record.id});
                if (!deleted) co_return deleted.error();
                ++counts.removedEmpty;
            } else {
                ++counts.skippedNoChunks;
            }
            ++completed;
            continue;
        }
        // An equal hash means the stored vectors still fit, so a record that was only moved or
        // renamed costs a metadata update and no embedding.
        if (existing != snapshot.end() && existing->second.semanticHash == hash) {
            const auto& document = existing->second;
            if (document.relativePath == record.relativePath && document.title == record.title && document.kindRaw == kind &&
                sameInstant(document.modifiedAt, record.modifiedAt)) {
                ++counts.skippedUnchanged;
            } else {
                auto updated = store.updateMetadata(record.id, record.relativePath, record.title, kind, record.modifiedAt);
                if (!updated) co_return updated.error();
                ++counts.metadataRefreshed;
            }
            ++completed;
            continue;
        }
        // Read before the chunks are moved into the job; afterwards the size would come from a
        // moved-from vector.
        const std::size_t chunkCount = chunks->size();
        jobs.push_back(EmbedJob{&record, std::move(hash), std::move(*chunks), std::vector<std::optional<std::vector<float>>>(chunkCount)});
    }

    // With jobs of 3 and 7 chunks and a batch size of 8, the first batch holds all of job 0 and
    // chunks 0 to 4 of job 1. Job 0 is written after that batch, job 1 after the second.
    std::vector<PendingChunk> pending;
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        for (std::size_t c = 0; c < jobs[j].chunks.size(); ++c) pending.push_back({j, c, jobs[j].chunks[c].embeddingText()});
    }
    // A size of 0 or less becomes 1, because the loop below advances by this amount and would
    // otherwise never end.
    const std::size_t batchSize =
        configuration_.embeddingBatchSize > 1 ? static_cast<std::size_t>(configuration_.embeddingBatchSize) : 1;
    const std::size_t pendingCount = pending.size();
    if (pendingCount == 0) {
        publish(SemanticIndexProgress::Phase::idle);
        co_return counts;
    }

    // Pending chunks are in job order, so jobs complete in order: the walk
    // after a batch starts at the first job not yet written and stops at the
    // first one still missing a vector, never revisiting the whole list.
    std::size_t nextJob = 0;
    for (std::size_t start = 0; start < pendingCount;) {
        if (auto status = co_await checkOnActor(turn.generation, turn.operationID); !status) co_return status.error();
        const std::size_t end = std::min(pendingCount, start + batchSize);
        const std::string label = batchLabel(start, end);
        std::vector<std::string> texts;
        texts.reserve(end - start);
        for (std::size_t i = start; i < end; ++i) texts.push_back(pending[i].text);
        auto vectors = co_await detail::embedTexts(access->provider, std::move(texts), detail::EmbeddingPurpose::documents);
        if (!vectors) co_return vectors.error();
        // Vectors are matched to texts by position alone, so a different count would pair them
        // wrongly or read past the end.
        if (vectors->size() != end - start) {
            co_return SemanticError::invalidVector(label + ": provider returned " + std::to_string(vectors->size()) +
                                                   " vectors for " + std::to_string(end - start) + " texts");
        }
        // The whole batch is validated before the walk below, so one bad vector ends the call
        // without writing any document this batch completes.
        for (std::size_t i = start; i < end; ++i) {
            auto unit = validatedUnitVector(std::move((*vectors)[i - start]), access->descriptor.dimension, label);
            if (!unit) co_return unit.error();
            jobs[pending[i].job].vectors[pending[i].chunk] = std::move(*unit);
        }

        for (; nextJob < jobs.size(); ++nextJob) {
            if (auto status = co_await checkOnActor(turn.generation, turn.operationID); !status) co_return status.error();
            // `back()` is valid here: no job is queued without chunks, and the vectors are cleared
            // only once the walk moves past the job.
            auto& job = jobs[nextJob];
            // Its chunks are filled in order: the last one set means all are.
            if (!job.vectors.back().has_value()) break;
            std::vector<SemanticPreparedChunk> prepared;
            prepared.reserve(job.chunks.size());
            for (std::size_t c = 0; c < job.chunks.size(); ++c) prepared.push_back({job.chunks[c], std::move(*job.vectors[c])});
            const SearchRecord& record = *job.record;
            auto replaced = store.replaceDocument(record.id, record.relativePath, record.title, std::string(rawValue(record.kind)),
                                                  record.modifiedAt, job.semanticHash, prepared);
            if (!replaced) co_return replaced.error();
            ++counts.upserted;
            counts.embeddedChunks += static_cast<std::int64_t>(prepared.size());
            ++completed;
            // Frees the texts and vectors early; the remaining pending entries refer only to later
            // jobs.
            job.chunks.clear();
            job.vectors.clear();
            publish(SemanticIndexProgress::Phase::indexing);
        }

        // Lets queued searches, counts and cancel requests run between batches while the turn
        // stays held.
        co_await yieldToActor();
        start = end;
    }
    publish(SemanticIndexProgress::Phase::idle);
    co_return counts;
}

asio::awaitable<SemanticResult<std::int64_t>> SemanticIndexActor::remove(std::vector<std::string> ids)
{
    return call(removeOnActor(std::move(ids), false));
}

asio::awaitable<SemanticStatus> SemanticIndexActor::removeAllDocuments()
{
    std::vector<std::string> none;
    auto removed = co_await call(removeOnActor(std::move(none), true));
    if (!removed) co_return removed.error();
    co_return SemanticStatus{};
}

// With `all` set, `ids` is ignored and the result stays 0. Errors are kept in `result` rather than
// returned, so that each later step is skipped and control still reaches `endOnActor`.
asio::awaitable<SemanticResult<std::int64_t>> SemanticIndexActor::removeOnActor(std::vector<std::string> ids, bool all)
{
    if (closed_) co_return SemanticError::closed();
    co_await asio::this_coro::throw_if_cancelled(false);
    const Turn turn = co_await beginOnActor();
    SemanticResult<std::int64_t> result = std::int64_t{0};
    auto access = requireStore();
    if (!access) result = access.error();
    if (result) {
        // Checked after the wait for the turn, so a superseded or cancelled call deletes nothing.
        if (auto status = co_await checkOnActor(turn.generation, turn.operationID); !status) result = status.error();
    }
    if (result) {
        if (all) {
            if (auto status = access->store->removeAll(); !status) result = status.error();
        } else {
            result = access->store->deleteDocuments(ids);
        }
    }
    if (result) co_await yieldToActor();
    endOnActor();
    co_return result;
}

}  // namespace sorvane::workspace
