/*
 * Runs parallelFor and the static idle wait of ThreadPool on real threads. The tests count how
 * often an index is visited, let a chunk throw, stop a job by its token, and hold a job open while
 * another thread waits for idleness. The callbacks may run on several threads at once, so the
 * counters they write are atomic, and the results are read after parallelFor has returned.
 */
#include "workspace/models/engine/EngineError.h"
#include "workspace/models/engine/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <stdexcept>
#include <vector>

namespace sorvane::workspace::engine {
namespace {

TEST(ThreadPoolTest, CoversEveryIndexOnceJobAfterJob) {
    ThreadPool pool(4);
    // Covers an empty job, a single index, 7, which is no multiple of the 3 passed below, and
    // 1000, all served in turn by one pool.
    for (std::size_t count : {0u, 1u, 7u, 1000u}) {
        std::vector<std::atomic<int>> hits(count);
        pool.parallelFor(count, 3, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                hits[i].fetch_add(1);
            }
        });
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(hits[i].load(), 1) << "count " << count << ", index " << i;
        }
    }
}

// Threads claim chunks without a lock while the next job is laid out: a thread
// late from one job must never run a chunk of the next with the old job's work.
TEST(ThreadPoolTest, ShortJobsBackToBackFromTwoThreadsEachCoverTheirOwnIndices) {
    ThreadPool pool(4);
    auto caller = [&pool](std::size_t salt) {
        for (std::size_t job = 0; job < 2000; ++job) {
            // The count runs from 1 to 40 and changes from job to job: salt 0 starts with 1, 8, 15
            // and salt 3 with 4, 11, 18, so a chunk range left from another job seldom fits this
            // one.
            const std::size_t count = 1 + (job * 7 + salt) % 40;
            std::vector<std::atomic<int>> hits(count);
            pool.parallelFor(count, 1, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) hits[i].fetch_add(1);
            });
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(hits[i].load(), 1) << "job " << job << ", index " << i;
            }
        }
    };
    // Declared after the pool, so it is joined before the pool is destroyed.
    std::jthread other(caller, 3);
    caller(0);
}

TEST(ThreadPoolTest, RethrowsAChunksFailureAndStaysUsable) {
    ThreadPool pool(3);
    EXPECT_THROW(pool.parallelFor(100, 1,
                                  [](std::size_t begin, std::size_t end) {
                                      // True for the chunk that covers index 50, however the pool
                                      // cuts the range, so one chunk throws.
                                      if (begin <= 50 && 50 < end) {
                                          throw std::runtime_error("chunk failed");
                                      }
                                  }),
                 std::runtime_error);
    std::atomic<std::size_t> total = 0;
    pool.parallelFor(10, 1, [&](std::size_t begin, std::size_t end) { total += end - begin; });
    EXPECT_EQ(total.load(), 10u);
}

TEST(ThreadPoolTest, StopsHandingOutWorkOnceCancelled) {
    ThreadPool pool(2);
    std::stop_source stop;
    stop.request_stop();
    try {
        pool.parallelFor(10, 1, [](std::size_t, std::size_t) {}, stop.get_token());
        // FAIL returns from the test, so the second half does not run after a missing error.
        FAIL() << "not cancelled";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), EngineErrorCode::Cancelled);
    }
    std::stop_source midway;
    std::atomic<std::size_t> done = 0;
    try {
        pool.parallelFor(
            1000, 1,
            [&](std::size_t begin, std::size_t end) {
                done += end - begin;
                // Chunks already under way may still add their indices after this request, so the
                // test can bound the sum below 1000 but not name it.
                midway.request_stop();
            },
            midway.get_token());
        FAIL() << "not cancelled";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), EngineErrorCode::Cancelled);
    }
    EXPECT_LT(done.load(), 1000u);
}

// The termination drain relies on this: it returns only once the job running
// in any pool, here a job held on another thread, has ended.
TEST(ThreadPoolTest, TheIdleWaitReturnsOnlyAfterTheRunningJobEnded) {
    ThreadPool::waitUntilEveryPoolIsIdle();  // nothing runs: at once
    ThreadPool pool(2);
    std::latch entered(1), release(1), waiting(1);
    std::atomic<bool> jobEnded{false};
    std::atomic<bool> sawEnded{false};
    std::jthread job([&] {
        pool.parallelFor(1, 1, [&](std::size_t, std::size_t) {
            entered.count_down();
            release.wait();
            jobEnded = true;
        });
    });
    entered.wait();
    std::jthread waiter([&] {
        // Counted down before the wait, since a blocked wait cannot report itself. The job may
        // therefore end before the wait starts, and the test must pass in that case too.
        waiting.count_down();
        ThreadPool::waitUntilEveryPoolIsIdle();
        // Had the wait returned while the job was still held, this would copy false.
        sawEnded = jobEnded.load();
    });
    waiting.wait();
    release.count_down();
    job.join();
    waiter.join();
    EXPECT_TRUE(sawEnded);
}

}  // namespace
}  // namespace sorvane::workspace::engine
