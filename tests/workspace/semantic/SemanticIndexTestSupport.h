/*
 * Lets a test drive the semantic index step by step on one `io_context`. An operation is spawned
 * as a coroutine, the context is pumped until nothing is ready, and the result is read from a slot
 * shared with the coroutine. The provider logs each embedding call, then answers from a script or
 * from its table of vectors. A call that meets the gate stays parked across pumps, which lets a
 * test act in the middle of an operation; it goes on after `open()` and one more pump.
 */
#pragma once

// A scripted embedding provider and a hand-pumped context for tests of the
// semantic index and the hybrid search.

#include "workspace/semantic/SemanticIndexActor.h"

#include "support/TempDir.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace::test {

/// A suspension point a test opens by hand: calls park in `wait()` until
/// `open()` resumes them.
class Gate {
public:
    // The gate keeps no open state: a call that arrives after `open()` parks again until the next
    // `open()`. The initiation captures `this`, so the gate must outlive the calls parked in it.
    asio::awaitable<void> wait()
    {
        auto initiate = [this](auto handler) {
            auto executor = asio::get_associated_executor(handler);
            // The handler can only be moved, while `std::function` needs a copyable target, hence
            // the shared pointer around it.
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            // Posting means a waiter doesn't run inside `open()`; the test has to pump the context
            // afterwards to see any effect.
            parked_.push_back([executor, shared]() mutable { asio::post(executor, std::move(*shared)); });
        };
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(initiate), asio::use_awaitable);
    }
    // Tests check this before they interfere, to be sure that the operation has really reached the
    // gate.
    std::size_t waiting() const { return parked_.size(); }
    void open()
    {
        // The list is taken out first, so a call that parks later belongs to the next `open()`,
        // not to this round.
        auto parked = std::move(parked_);
        parked_.clear();
        for (auto& resume : parked) resume();
    }

private:
    std::vector<std::function<void()>> parked_;
};

// Vectors in the tests are written with four components to match; another length is answered with
// a dimension mismatch.
inline constexpr std::int64_t kTestDimension = 4;

/// Fixed vectors per text (e1 for any text without one), a log of every
/// call, scripted answers, and an optional gate before a given call.
class ScriptedProvider : public SemanticEmbeddingProviding {
public:
    using Result = SemanticProviderResult<std::vector<SemanticVector>>;
    /// Returns an answer to use instead of the vectors, or nothing; may throw.
    using Script = std::function<std::optional<Result>(std::size_t call, const std::vector<std::string>& texts)>;

    // The model name is fixed, so two providers differ by their revision alone.
    explicit ScriptedProvider(std::string revision = "R1") : descriptor_{"M", std::move(revision), kTestDimension} {}

    SemanticEmbeddingModelDescriptor model() const { return descriptor_; }

    // Looked up by the exact text, for document chunks and queries alike.
    std::map<std::string, SemanticVector> vectors;
    // The position of an entry is the call number that the script and the gate settings refer to,
    // counted from 0.
    std::vector<std::vector<std::string>> documentCalls;
    std::vector<std::vector<std::string>> queryCalls;
    Script documentScript;
    Script queryScript;
    /// Calls with these indexes (per kind) wait at the gate first.
    std::optional<std::size_t> gateDocumentCall;
    std::optional<std::size_t> gateQueryCall;
    // Shared by both kinds of call, so one `open()` releases document and query calls together.
    Gate gate;

    asio::awaitable<SemanticProviderResult<SemanticEmbeddingModelDescriptor>> descriptor() override { co_return descriptor_; }

    asio::awaitable<Result> embedDocuments(std::vector<std::string> texts) override
    {
        // Numbered and logged before the gate, so a parked call already shows in the log.
        const std::size_t call = documentCalls.size();
        documentCalls.push_back(texts);
        if (gateDocumentCall == call) co_await gate.wait();
        // The script is consulted after the gate, so one set while the call is parked still
        // applies.
        co_return answer(documentScript, call, texts);
    }

    asio::awaitable<Result> embedQueries(std::vector<std::string> texts) override
    {
        const std::size_t call = queryCalls.size();
        queryCalls.push_back(texts);
        if (gateQueryCall == call) co_await gate.wait();
        co_return answer(queryScript, call, texts);
    }

private:
    // The script goes first, and what it throws leaves through the embedding coroutine. Otherwise
    // the answer holds one vector per text, in the order of the texts.
    Result answer(const Script& script, std::size_t call, const std::vector<std::string>& texts)
    {
        if (script) {
            if (auto scripted = script(call, texts)) return std::move(*scripted);
        }
        std::vector<SemanticVector> out;
        for (const auto& text : texts) {
            const auto found = vectors.find(text);
            out.push_back(found != vectors.end() ? found->second : SemanticVector{1, 0, 0, 0});
        }
        return out;
    }

    SemanticEmbeddingModelDescriptor descriptor_;
};

/// A document record; with `segments` its chunks are those segments alone.
inline SearchRecord testRecord(std::string id, std::string body, double modified = 1000.0,
                               std::optional<std::vector<SearchRecordSegment>> segments = std::nullopt)
{
    SearchRecord record;
    record.id = id;
    record.relativePath = id + ".md";
    record.title = "Title " + id;
    record.body = std::move(body);
    record.kind = SearchRecordKind::document;
    record.modifiedAt = searchTimeFromSeconds(modified);
    // Derived from the id, not the body: two records with one id and different bodies carry the
    // same hash.
    record.contentHash = "hash-" + id;
    record.segments = std::move(segments);
    return record;
}

/// A record of `count` media segments, "<id> part <n>", each one chunk.
inline SearchRecord segmentedRecord(std::string id, int count)
{
    std::vector<SearchRecordSegment> segments;
    // Segments start ten seconds apart: `segmentedRecord("b", 7)` runs from "b part 0" at 0 to "b
    // part 6" at 60.
    for (int i = 0; i < count; ++i) segments.push_back({id + " part " + std::to_string(i), i * 10.0});
    return testRecord(std::move(id), "", 1000.0, std::move(segments));
}

template <class T>
struct Pending {
    // Owned jointly by the test and the coroutine, so the slot survives whichever of them ends
    // first.
    std::shared_ptr<std::optional<T>> result = std::make_shared<std::optional<T>>();
    bool done() const { return result->has_value(); }
    // Requires `done()`; the optional is read without a check.
    T& value() { return **result; }
};

// Fills the slot on normal completion only. An exception leaves it empty and goes to the
// completion handler of `co_spawn`.
template <class T>
asio::awaitable<void> storeInto(asio::awaitable<T> operation, std::shared_ptr<std::optional<T>> out)
{
    out->emplace(co_await std::move(operation));
}

/// Runs operations on one context the test pumps; nothing waits on a clock.
class SemanticHarness : public testing::Test {
protected:
    // Only queues the operation; it makes no progress until `settle()`. A signal passed in must
    // outlive the operation.
    template <class T>
    Pending<T> spawn(asio::awaitable<T> operation, asio::cancellation_signal* signal = nullptr)
    {
        Pending<T> pending;
        // Rethrowing here carries the exception out of `poll()` into the test body, where it fails
        // the test instead of vanishing.
        auto rethrow = [](std::exception_ptr error) {
            if (error) std::rethrow_exception(error);
        };
        if (signal) asio::co_spawn(context, storeInto(std::move(operation), pending.result), asio::bind_cancellation_slot(signal->slot(), rethrow));
        else asio::co_spawn(context, storeInto(std::move(operation), pending.result), rethrow);
        return pending;
    }

    Pending<bool> spawn(asio::awaitable<void> operation) { return spawn(asBool(std::move(operation))); }

    void settle()
    {
        // A context that has run out of work counts as stopped, and `poll()` would then return
        // without running what was spawned since.
        context.restart();
        context.poll();
    }

    template <class T>
    T run(asio::awaitable<T> operation)
    {
        // For operations that finish within one pump; one that is meant to park at a gate belongs
        // in `spawn()`.
        auto pending = spawn(std::move(operation));
        settle();
        EXPECT_TRUE(pending.done());
        return std::move(pending.value());
    }
    void run(asio::awaitable<void> operation)
    {
        auto done = spawn(asBool(std::move(operation)));
        settle();
        EXPECT_TRUE(done.done());
    }

    // Without a directory the index lives in the fixture's own. Tests that create one index per
    // case pass a separate directory, because stored documents would carry over. Returns null
    // after recording a failure.
    std::shared_ptr<SemanticIndexActor> createIndex(std::shared_ptr<ScriptedProvider> provider,
                                                    SemanticIndexConfiguration configuration = {},
                                                    std::optional<std::filesystem::path> directory = std::nullopt)
    {
        auto created = run(SemanticIndexActor::create(directory.value_or(dir.path()), "lib", std::move(provider), configuration, context.get_executor()));
        if (!created) {
            ADD_FAILURE() << created.error().description();
            return nullptr;
        }
        return std::shared_ptr<SemanticIndexActor>(std::move(*created));
    }

    // Declared before the context and so destroyed after it: operations still queued there are
    // torn down while the directory exists.
    sorvane::test::TempDir dir;
    asio::io_context context;

private:
    // Gives a void operation a value, so that it can use the same result slot as the others.
    static asio::awaitable<bool> asBool(asio::awaitable<void> operation)
    {
        co_await std::move(operation);
        co_return true;
    }
};

}  // namespace sorvane::workspace::test
