/*
 * Checks the vectors of EmbeddingRuntime on small crafted models: their size, length and order,
 * the batches they are made in, cancellation, the query instruction and the answers to empty input
 * or a deleted model. Many tests go through documents(), which starts embedDocuments, runs the
 * main loop until the call ends and reports a failed call as a test failure. The fixture has one
 * store, gate and runtime per test, so gate counts add up over the calls of a test. The
 * onBatchDone hook records batches or holds one open.
 */
#include "workspace/models/EmbeddingRuntime.h"

#include "TinyRuntimeModels.h"
#include "workspace/models/LocalRuntimeError.h"
#include "workspace/models/SerialGate.h"
#include "workspace/models/detail/RuntimeText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

using namespace std::chrono_literals;
using concurrency::ManualMainLoop;
using test::startOn;
using tools::tinymodels::PlantedReply;
using Vectors = std::vector<std::vector<float>>;

// Sums in double over the shorter of the two lengths. For unit vectors the result is the cosine, 1
// for the same direction.
double dot(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += double(a[i]) * b[i];
    return sum;
}

class EmbeddingRuntimeTest : public ::testing::Test {
protected:
    ManualMainLoop main;
    SerialGate gate;
    // Has to stay above runtime, whose initializer reads models->store, because members are
    // initialized in the order of their declaration.
    std::unique_ptr<test::TinyRuntimeModels> models =
        std::make_unique<test::TinyRuntimeModels>(main, PlantedReply::sentenceAfterThinkBlock);
    EmbeddingRuntime runtime{main, models->store, gate, {.threads = 2}};

    Vectors documents(std::vector<std::string> texts) {
        auto call = startOn(main, runtime.embedDocuments(std::move(texts)));
        EXPECT_TRUE(test::runToEnd(main, call));
        // The ASSERT macros cannot be used in a function that returns a value, so the failure is
        // added by hand and the caller gets an empty list. Callers that index into it check the
        // size first or rely on the call having worked.
        if (call->failed()) {
            ADD_FAILURE() << "embedding failed";
            return {};
        }
        return *call->result.value;
    }
};

TEST_F(EmbeddingRuntimeTest, TwentyFiveTextsRunAsThreeBatchesOfUnitVectorsInOrder) {
    std::vector<std::string> texts;
    // The lengths jump about within a batch: the run of letters has 1, 8, 15, 22 and then 6
    // characters for i = 0 to 4. The number at the end makes each text different.
    for (int i = 0; i < 25; ++i) texts.push_back(std::string(std::size_t(1 + (i * 7) % 23), char('a' + i % 26)) + "文档" + std::to_string(i));
    std::vector<std::size_t> batches;
    runtime.onBatchDone = [&](std::size_t batch) { batches.push_back(batch); };
    const Vectors all = documents(texts);
    ASSERT_EQ(all.size(), 25u);
    EXPECT_EQ(batches, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(gate.startedOperationCount(), 4) << "the load, then one gate job per batch of 10, 10 and 5";
    EXPECT_EQ(gate.maxObservedConcurrency(), 1);
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i].size(), 1024u);
        EXPECT_NEAR(std::sqrt(dot(all[i], all[i])), 1.0, 1e-5) << i;
    }
    // Each vector is that of its text embedded alone: in order, and not
    // changed by the other lengths in its batch.
    runtime.onBatchDone = nullptr;
    // Picks the first and last text of the first batch, the first of the second, one from its
    // middle and the last of the short third batch.
    for (std::size_t i : {0u, 9u, 10u, 17u, 24u}) {
        const Vectors alone = documents({texts[i]});
        ASSERT_EQ(alone.size(), 1u);
        for (std::size_t d = 0; d < 1024; ++d) ASSERT_NEAR(all[i][d], alone[0][d], 1e-5) << "text " << i;
    }
}

TEST_F(EmbeddingRuntimeTest, ACancelDuringTheSecondBatchEndsBeforeTheThird) {
    std::vector<std::string> texts(25, "一段文字");
    std::atomic<bool> held{false};
    std::binary_semaphore resume(0);
    std::vector<std::size_t> batches;
    // Must be called off the main loop's thread: acquire() blocks until the test body, which is
    // turning that loop, releases it.
    runtime.onBatchDone = [&](std::size_t batch) {
        batches.push_back(batch);
        if (batch == 1) {
            held = true;
            resume.acquire();
        }
    };
    auto call = startOn(main, runtime.embedDocuments(texts));
    ASSERT_TRUE(main.runUntil([&] { return held.load(); }, 60s));
    // The cancel comes before the release. The other way round, the third batch could start before
    // the cancel arrived.
    call->cancel.emit(asio::cancellation_type::all);
    resume.release();
    ASSERT_TRUE(test::runToEnd(main, call));
    EXPECT_TRUE(call->cancelled());
    EXPECT_EQ(batches, (std::vector<std::size_t>{0, 1}));
    // The load and two batches; a full run of 25 texts starts four jobs.
    EXPECT_EQ(gate.startedOperationCount(), 3);
    EXPECT_FALSE(gate.isBusy());
}

TEST_F(EmbeddingRuntimeTest, OnlyQueriesGetTheInstruction) {
    // Equal sizes mean that a request for 100 characters returns the whole instruction.
    EXPECT_EQ(detail::firstCharacters(EmbeddingRuntime::kQueryInstruction, 100).size(),
              std::string(EmbeddingRuntime::kQueryInstruction).size());
    EXPECT_EQ(std::string_view(EmbeddingRuntime::kQueryInstruction).substr(0, 9), "Instruct:");
    auto query = startOn(main, runtime.embedQueries({"报销"}));
    ASSERT_TRUE(test::runToEnd(main, query));
    ASSERT_FALSE(query->failed());
    // Puts the instruction in front by hand. The same vector as for the query shows that
    // embedQueries adds this text and nothing else that changes the result.
    const Vectors instructed = documents({std::string(EmbeddingRuntime::kQueryInstruction) + "报销"});
    const Vectors plain = documents({"报销"});
    const auto& vector = query->result.value->at(0);
    for (std::size_t d = 0; d < 1024; ++d) ASSERT_NEAR(vector[d], instructed[0][d], 1e-5);
    EXPECT_LT(dot(vector, plain[0]), 0.999) << "a document is embedded without the instruction";
}

// The 4000-character cut is RuntimeTextTest's: a text that long costs minutes
// of attention in a sanitizer build.
TEST_F(EmbeddingRuntimeTest, TextsAreNotTrimmed) {
    // The two texts differ only in the leading space, so trimming would make their vectors equal
    // and their product 1.
    const Vectors vectors = documents({" 文", "文"});
    ASSERT_EQ(vectors.size(), 2u);
    EXPECT_LT(dot(vectors[0], vectors[1]), 0.999) << "leading white space is kept";
}

TEST_F(EmbeddingRuntimeTest, EmptyListsAndMissingModels) {
    // The two empty lists differ: queries fail with emptyInput before any load, while documents
    // load the model and return an empty list.
    auto queries = startOn(main, runtime.embedQueries({}));
    ASSERT_TRUE(test::runToEnd(main, queries));
    EXPECT_EQ(queries->errorAs<LocalRuntimeError>(), LocalRuntimeError::emptyInput());
    EXPECT_EQ(gate.startedOperationCount(), 0) << "the store is not asked";

    EXPECT_TRUE(documents({}).empty());
    EXPECT_EQ(gate.startedOperationCount(), 1) << "the model is loaded even for an empty list";

    // An empty text still gets a unit vector.
    const Vectors empty = documents({""});
    ASSERT_EQ(empty.size(), 1u);
    // The product of a vector with itself is its squared length, which is also 1 for a unit
    // vector.
    EXPECT_NEAR(dot(empty[0], empty[0]), 1.0, 1e-5);

    // The model has been loaded by now, so the failure below shows that the store is asked on each
    // call, even when there is nothing to embed.
    models->store->deleteModel(LocalModelRole::textEmbedding);
    auto missing = startOn(main, runtime.embedDocuments({}));
    ASSERT_TRUE(test::runToEnd(main, missing));
    const auto error = missing->errorAs<LocalRuntimeError>();
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "模型尚未就绪：中文语义搜索");
}

// The checks the runtime self test applies to the embedding model, on the
// crafted one: its vectors are a bag of its bytes.
TEST_F(EmbeddingRuntimeTest, TheCraftedModelPassesTheSelfTestChecks) {
    auto query = startOn(main, runtime.embedQueries({"垫付的差旅费用怎样才能拿回来"}));
    ASSERT_TRUE(test::runToEnd(main, query));
    ASSERT_FALSE(query->failed());
    const auto& q = query->result.value->at(0);
    const Vectors docs = documents({
        "员工出差结束后，需要在十五个工作日内提交发票和行程单，经过部门主管审批以后，由财务处统一把款项打到工资卡。",
        "所有会议室现在都要在内网门户上预约，可以提前三十天预订，如果超过十五分钟没有人签到，系统会自动把房间释放。",
        "今天天气很好，阳光明媚，适合出门散步",
        "今日晴朗，日光充沛，很适合外出走走",
    });
    ASSERT_EQ(docs.size(), 4u);
    EXPECT_EQ(q.size(), 1024u);
    // A wider tolerance than the 1e-5 used above.
    EXPECT_LE(std::abs(std::sqrt(dot(q, q)) - 1.0), 0.01);
    EXPECT_GT(dot(docs[2], docs[3]), 0.3) << "synonym pair";
    // Compares the matching document with an unrelated one; a tie also passes.
    EXPECT_GE(dot(q, docs[0]), dot(q, docs[1])) << "retrieval order";
}

}  // namespace
}  // namespace sorvane::workspace
