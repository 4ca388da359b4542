// Reading documents on worker threads: the answer comes back on the caller's
// main context, later, and a read that blocks holds up nothing else.
#include "app/core/WorkerDocumentReader.h"

#include "support/MainContextPump.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace sorvane::app {
namespace {

using namespace std::chrono_literals;

// Only a hang would ever use these up.
constexpr auto kGenerous = 60s;

// Stays empty until the completion has run, which is what the pump loops below poll for.
struct Answer {
    std::optional<DocumentReadResult> result;
    std::thread::id thread;
};

// The completion holds a reference, so the Answer must outlive the pending read. The thread is
// stored before the result, because the result is what ends the wait.
DocumentReader::Completion recordInto(Answer& answer) {
    return [&answer](DocumentReadResult result) {
        answer.thread = std::this_thread::get_id();
        answer.result = std::move(result);
    };
}

struct ReadCase {
    const char* name;
    const char* contents;  // nullptr: no file
    // Exactly one of markdown and error is set in a row. The test branches on markdown and
    // dereferences error without a check when markdown is empty.
    std::optional<std::string> markdown;
    std::optional<MarkdownDocumentError::Kind> error;
};

class WorkerDocumentReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(WorkerDocumentReaderTest, answersOnTheCallersContextAfterReadReturns) {
    const ReadCase& c = GetParam();
    test::TempDir dir;
    const auto file = c.contents ? dir.write("notes.md", c.contents) : dir / "notes.md";
    WorkerDocumentReader reader;
    Answer answer;

    reader.read(file, recordInto(answer));
    // Even if the worker has already finished, the answer has to wait until the main context is
    // pumped, which first happens on the next line.
    EXPECT_FALSE(answer.result.has_value()) << "answered inside read()";
    ASSERT_TRUE(test::pumpUntil(nullptr, [&] { return answer.result.has_value(); }, kGenerous));

    // The pump runs completions on this thread, so equal ids show that the answer was handed back
    // and not delivered from the worker.
    EXPECT_EQ(answer.thread, std::this_thread::get_id());
    auto* document = std::get_if<std::unique_ptr<MarkdownDocument>>(&*answer.result);
    if (c.markdown) {
        ASSERT_NE(document, nullptr);
        EXPECT_EQ((*document)->markdown(), *c.markdown);
        EXPECT_EQ((*document)->fileURL(), file);
    } else {
        ASSERT_EQ(document, nullptr);
        EXPECT_EQ(std::get<MarkdownDocumentError>(*answer.result).kind, *c.error);
    }
}

// The first row starts with the UTF-8 byte order mark EF BB BF, which must be gone from the
// markdown. In the second, E9 opens a multi-byte sequence that never continues, so the file is
// reported as corrupt and not as unreadable.
INSTANTIATE_TEST_SUITE_P(
    Files, WorkerDocumentReaderTest,
    ::testing::Values(ReadCase{"note", "\xEF\xBB\xBF# Notes\n", "# Notes\n", std::nullopt},
                      ReadCase{"notUtf8", "caf\xE9", std::nullopt, MarkdownDocumentError::Kind::corruptFile},
                      ReadCase{"missing", nullptr, std::nullopt, MarkdownDocumentError::Kind::readFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WorkerDocumentReaderBlockingTest, aBlockedReadStallsNeitherTheMainContextNorOtherReads) {
    test::TempDir dir;
    const auto slow = dir.write("slow.md", "# Slow\n");
    const auto quick = dir.write("quick.md", "# Quick\n");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> entered;
    // Runs on a worker thread and picks its behaviour by path: the slow file blocks until release
    // is set, the quick one goes straight to the real open. A promise can be set just once, so the
    // slow file may be read just once here.
    WorkerDocumentReader reader([&](const std::filesystem::path& url) -> DocumentReadResult {
        if (url == slow) {
            entered.set_value();
            // Stands for a stalled network mount.
            released.wait();
        }
        return MarkdownDocument::open(url);
    });
    Answer slowAnswer;
    Answer quickAnswer;

    reader.read(slow, recordInto(slowAnswer));
    // Waits until the slow read is truly inside the function. Without this the quick read could
    // finish before the slow one had begun, and the test would prove nothing.
    ASSERT_EQ(entered.get_future().wait_for(kGenerous), std::future_status::ready);
    reader.read(quick, recordInto(quickAnswer));
    bool idleRan = false;
    // An idle callback runs only while the main context is being served, so the flag shows that
    // the blocked read does not hold up the loop.
    g_idle_add_once([](gpointer data) { *static_cast<bool*>(data) = true; }, &idleRan);

    ASSERT_TRUE(test::pumpUntil(nullptr, [&] { return idleRan && quickAnswer.result.has_value(); }, kGenerous));
    // Release has not been given yet, so an answer here would mean that the reader did not wait
    // for its read function.
    EXPECT_FALSE(slowAnswer.result.has_value());

    release.set_value();
    ASSERT_TRUE(test::pumpUntil(nullptr, [&] { return slowAnswer.result.has_value(); }, kGenerous));
    auto* document = std::get_if<std::unique_ptr<MarkdownDocument>>(&*slowAnswer.result);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ((*document)->markdown(), "# Slow\n");
}

// The reader is destroyed before the context is first pumped, so delivery cannot depend on the
// reader object. The Answer lives in the outer scope because the completion still writes to it.
TEST(WorkerDocumentReaderLifetimeTest, anAnswerStillArrivesAfterTheReaderIsGone) {
    test::TempDir dir;
    const auto file = dir.write("notes.md", "# Notes\n");
    Answer answer;
    {
        WorkerDocumentReader reader;
        reader.read(file, recordInto(answer));
    }
    ASSERT_TRUE(test::pumpUntil(nullptr, [&] { return answer.result.has_value(); }, kGenerous));
    EXPECT_NE(std::get_if<std::unique_ptr<MarkdownDocument>>(&*answer.result), nullptr);
}

// The exception starts on the worker, where the caller cannot catch it, so it has to come back
// through the completion as an ordinary error value. An allocation failure maps to ENOMEM as the
// cause.
TEST(WorkerDocumentReaderFailureTest, aReadFunctionThatThrowsBecomesAReadError) {
    WorkerDocumentReader reader([](const std::filesystem::path&) -> DocumentReadResult { throw std::bad_alloc(); });
    Answer answer;
    reader.read("/notes.md", recordInto(answer));
    ASSERT_TRUE(test::pumpUntil(nullptr, [&] { return answer.result.has_value(); }, kGenerous));
    auto* error = std::get_if<MarkdownDocumentError>(&*answer.result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, MarkdownDocumentError::Kind::readFailed);
    EXPECT_EQ(error->cause.code, ENOMEM);
}

}  // namespace
}  // namespace sorvane::app
