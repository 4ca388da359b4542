/*
 * Lets an ordinary test body call the search index's coroutines like plain functions. The fixture
 * owns a temporary folder and an io_context; its run overloads spawn one coroutine and turn the
 * context until that one has finished. Other coroutines spawned on the same context advance during
 * those turns, which is how a test interleaves readers and rival writers. The sqlite3 program
 * shows the file without going through the actor, and drained progress streams become tuples that
 * can be compared.
 */
#pragma once

#include "workspace/search/SearchIndexActor.h"
#include "support/TempDir.h"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::workspace::test {

// Runs the actor on a context the test drives on its own thread, so that
// every interleaving is the one the test sets up.
template <class T>
asio::awaitable<std::optional<T>> wrapOptional(asio::awaitable<T> operation)
{
    // co_spawn hands its handler a default-made value when the coroutine throws, so the optional
    // gives a result type without a default constructor an empty state.
    co_return std::optional<T>(co_await std::move(operation));
}

inline asio::awaitable<bool> wrapVoid(asio::awaitable<void> operation)
{
    co_await std::move(operation);
    co_return true;
}

template <class T>
T runToEnd(asio::io_context& context, asio::awaitable<T> operation)
{
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    // The handler writes to this function's locals by reference, so the loop below must not be
    // left before done is set.
    asio::co_spawn(context, wrapOptional(std::move(operation)), [&](std::exception_ptr error, std::optional<T> value) {
        failure = error;
        result = std::move(value);
        done = true;
    });
    // Until this operation ends, not until the context runs dry: a cancelled
    // stream reader may leave work counted on it.
    context.restart();
    while (!done) context.run_one();
    // A failed operation leaves the result empty, so the rethrow has to come before the
    // dereference.
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
}

inline void runToEnd(asio::io_context& context, asio::awaitable<void> operation)
{
    runToEnd(context, wrapVoid(std::move(operation)));
}

// Number 1 gives id-1, "Note 1" and "body text number 1". An empty title or body means the
// default, so a record that needs an empty one must be changed afterwards.
inline SearchRecord makeRecord(int i, std::string title = {}, std::string body = {})
{
    SearchRecord record;
    record.id = "id-" + std::to_string(i);
    record.relativePath = "notes/note-" + std::to_string(i) + ".md";
    record.title = title.empty() ? "Note " + std::to_string(i) : std::move(title);
    record.body = body.empty() ? "body text number " + std::to_string(i) : std::move(body);
    record.summary = "";
    record.kind = SearchRecordKind::document;
    record.modifiedAt = searchTimeFromSeconds(1'700'000'000.0 + i);
    record.contentHash = "hash-" + std::to_string(i);
    return record;
}

inline std::vector<SearchRecord> makeRecords(int count)
{
    std::vector<SearchRecord> records;
    for (int i = 0; i < count; ++i) records.push_back(makeRecord(i));
    return records;
}

/// Output of the sqlite3 program on a file.
inline std::string sqlite3Output(const std::filesystem::path& file, const std::string& command)
{
    // The shell sees the command in double quotes, so SQL passed here may use single quotes but no
    // double quotes or dollar signs. Errors join the output and so show up in a failed comparison.
    const std::string line = "sqlite3 '" + file.string() + "' \"" + command + "\" 2>&1";
    std::string out;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class SearchIndexFixture : public testing::Test {
protected:
    // Returns null after recording a failure, so callers check the pointer. Calls share one
    // folder: opening again with the same library finds the earlier records.
    std::unique_ptr<SearchIndexActor> openIndex(std::string libraryID = "library-one",
                                                SearchIndexConfiguration configuration = {})
    {
        auto opened = SearchIndexActor::open(dir.path(), libraryID, std::move(configuration), context.get_executor());
        if (!opened) {
            ADD_FAILURE() << describe(opened.error());
            return nullptr;
        }
        return std::move(*opened);
    }

    template <class T>
    T run(asio::awaitable<T> operation) { return runToEnd(context, std::move(operation)); }
    void run(asio::awaitable<void> operation) { runToEnd(context, std::move(operation)); }

    sorvane::test::TempDir dir;
    asio::io_context context;
};

}  // namespace sorvane::workspace::test

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>

namespace sorvane::workspace::test {

inline asio::awaitable<void> readProgress(std::shared_ptr<SearchIndexActor::ProgressStream> stream,
                                          std::vector<SearchIndexProgress>* out)
{
    while (auto value = co_await stream->next()) out->push_back(*value);
}

/// The values a progress stream holds now, without waiting for more.
inline std::vector<SearchIndexProgress> takeAvailable(asio::io_context& context,
                                                      std::shared_ptr<SearchIndexActor::ProgressStream> stream)
{
    std::vector<SearchIndexProgress> values;
    asio::cancellation_signal signal;
    asio::co_spawn(context, readProgress(std::move(stream), &values),
                   asio::bind_cancellation_slot(signal.slot(), [](std::exception_ptr) {}));
    // The first poll drains the stored values and leaves the reader waiting; the second lets the
    // cancelled reader unwind while the vector it points to still exists. A context that ran dry
    // needs the restart before it will poll again.
    context.restart();
    context.poll();
    signal.emit(asio::cancellation_type::terminal);
    context.restart();
    context.poll();
    return values;
}

using Phase = SearchIndexProgress::Phase;

/// (phase, total, completed, skipped) of each value, for comparing.
inline std::vector<std::tuple<Phase, std::int64_t, std::int64_t, std::int64_t>> shapes(
    const std::vector<SearchIndexProgress>& values)
{
    std::vector<std::tuple<Phase, std::int64_t, std::int64_t, std::int64_t>> out;
    for (const auto& v : values) out.emplace_back(v.phase, v.total, v.completed, v.skippedUnchanged);
    return out;
}

}  // namespace sorvane::workspace::test
