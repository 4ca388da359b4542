/*
 * Tokenises the text columns of a record for the full-text index, and spreads such per-item work
 * over threads. Caller and helpers draw item numbers from one shared counter, each thread with its
 * own tokenizer. Helpers borrow theirs from a locked spare list and return them for later runs.
 */
#include "workspace/search/detail/SearchIndexForms.h"

#include "workspace/search/detail/SearchRecordWriter.h"

#include "platform/concurrency/ThreadPool.h"

#include <asio/post.hpp>

#include <atomic>
#include <condition_variable>

namespace sorvane::workspace::detail {

SearchFtsTexts makeFtsTexts(const SearchTextTokenizer& tokenizer, const SearchRecord& record)
{
    // A named empty vector lets both arms of the conditional be references, so a record's segments
    // are not copied.
    static const std::vector<SearchRecordSegment> noSegments;
    return SearchFtsTexts{tokenizer.indexForm(record.title), tokenizer.indexForm(record.relativePath),
                          tokenizer.indexForm(record.summary),
                          ftsBody(tokenizer, record.body, record.segments ? *record.segments : noSegments)};
}

std::unique_ptr<SearchTextTokenizer> SearchTokenizerPool::take()
{
    {
        std::lock_guard guard(lock_);
        if (!spare_.empty()) {
            auto tokenizer = std::move(spare_.back());
            spare_.pop_back();
            return tokenizer;
        }
    }
    // Built after the lock is released, so a slow construction does not hold up other threads.
    return std::make_unique<SearchTextTokenizer>();
}

void SearchTokenizerPool::give(std::unique_ptr<SearchTextTokenizer> tokenizer)
{
    std::lock_guard guard(lock_);
    spare_.push_back(std::move(tokenizer));
}

void SearchTokenizerPool::forEach(std::size_t count, std::size_t helpers, const SearchTextTokenizer& own,
                                  const std::function<void(std::size_t, const SearchTextTokenizer&)>& work)
{
    // A helper joins only while the caller is still taking items; the caller
    // waits for the helpers that joined, never for ones still queued, so a
    // pool whose threads are all busy (even with callers like this one)
    // cannot hold it up.
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::mutex lock;
        std::condition_variable finished;
        std::size_t running = 0;
        bool closed = false;
    };
    auto shared = std::make_shared<Shared>();
    const auto drain = [&](const SearchTextTokenizer& tokenizer) {
        for (std::size_t i = shared->next++; i < count; i = shared->next++) work(i, tokenizer);
    };
    for (std::size_t h = 0; h < helpers && h + 1 < count; ++h) {
        // A task may start after forEach has returned, so it owns `shared` but must not touch
        // `drain` or `this` until it has seen `closed` unset and counted itself in `running`.
        asio::post(concurrency::workerExecutor(), [this, shared, &drain] {
            {
                std::lock_guard guard(shared->lock);
                if (shared->closed) return;
                ++shared->running;
            }
            auto tokenizer = take();
            drain(*tokenizer);
            // Returned before `running` drops, because the caller may leave, and the pool may go
            // away, once the count is 0.
            give(std::move(tokenizer));
            std::lock_guard guard(shared->lock);
            if (--shared->running == 0) shared->finished.notify_all();
        });
    }
    drain(own);
    std::unique_lock guard(shared->lock);
    shared->closed = true;
    shared->finished.wait(guard, [&] { return shared->running == 0; });
}

}  // namespace sorvane::workspace::detail
