/*
 * Puts an actor under calls from the main loop and from worker threads, and checks that its jobs
 * are serialised, interleave only where one suspends, and hand results, failures and cancellation
 * back to the caller. JournalActor's public methods wrap private coroutines in call(), so the jobs
 * touch its plain fields on the actor's side while the tests read them after the jobs have ended.
 * ManualMainLoop supplies both the callers' executor and the clock that the actor's sleeps wait
 * on, so a paused job stays paused until the test advances time or cancels it.
 */
#include "platform/concurrency/Actor.h"
#include "platform/concurrency/ManualMainLoop.h"
#include "platform/concurrency/TaskHandle.h"
#include "platform/concurrency/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace sorvane::concurrency;
using namespace std::chrono_literals;

namespace {

// Counts calls made on the actor from any thread, so that a job can wait
// until every caller has made its call.
class CallCount {
public:
    // The count changes under the mutex, so a waiter cannot miss it between its check and its
    // sleep. Notifying after the unlock spares the woken thread a wait for the same mutex.
    void add() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    // Calls made before the wait count as well, because the predicate is checked first. After 20 s
    // it returns false, so a lost call fails the test instead of hanging it.
    bool waitFor(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// State is plain, unguarded data: the strand is the only protection, and the
// thread sanitizer build checks that it is enough.
class JournalActor : public Actor {
public:
    explicit JournalActor(Clock& clock) : clock_(clock) {}

    asio::awaitable<std::vector<std::string>> step(std::string name, Clock::Duration pause) {
        // The name is moved into the coroutine's own parameter, because the body runs later than
        // this method returns.
        return call(stepOnActor(std::move(name), pause));
    }
    asio::awaitable<int> exclusive() { return call(exclusiveOnActor()); }
    asio::awaitable<std::thread::id> whereAmI() { return call(whereOnActor()); }
    asio::awaitable<int> fail() { return call(failOnActor()); }

    // Reads a plain field, so call it only when no exclusive job can still be running.
    int highestOverlap() const { return highestOverlap_; }
    /// The first exclusive job holds the actor until `count` calls were made.
    void holdFirstJobUntil(CallCount& calls, int count) {
        // Set this before the first call is spawned, since the jobs read both fields without a
        // lock. The counter has to outlive the job that waits on it.
        holdCalls_ = &calls;
        holdCount_ = count;
    }
    bool heldUntilAllCalled() const { return heldUntilAllCalled_; }

private:
    asio::awaitable<std::vector<std::string>> stepOnActor(std::string name, Clock::Duration pause) {
        journal_.push_back(name + " begins");
        // A zero pause skips the co_await, so the job writes both lines without giving up the
        // actor. With a pause it suspends here, and other jobs may write between "begins" and
        // "ends".
        if (pause > Clock::Duration::zero()) co_await sleepFor(clock_, pause);
        journal_.push_back(name + " ends");
        // Returns a copy of the journal as it stands when this job ends, including lines from
        // other jobs.
        co_return journal_;
    }
    asio::awaitable<int> exclusiveOnActor() {
        // Nothing suspends between this increment and the decrement, so serialised jobs see 1
        // here. Two jobs inside at once could see 2, which the highest value then keeps.
        int inside = ++inside_;
        if (inside > highestOverlap_) highestOverlap_ = inside;
        // Every other call is queued, from several threads, while the first
        // job is still inside: any of them that got in would overlap it.
        if (holdCalls_ && finished_ == 0) heldUntilAllCalled_ = holdCalls_->waitFor(holdCount_);
        --inside_;
        // Numbers the jobs 1, 2, 3 and so on in the order they finish, so a repeated number would
        // reveal a lost update.
        co_return ++finished_;
    }
    asio::awaitable<std::thread::id> whereOnActor() { co_return std::this_thread::get_id(); }
    asio::awaitable<int> failOnActor() {
        throw std::runtime_error("index is locked");
        // Not reached, but it makes the function a coroutine, so the exception is raised when the
        // job is awaited and not while fail() is still building the call.
        co_return 0;
    }

    // Held by reference: the loop that owns the clock must outlive the actor, which is why the
    // tests declare the loop first.
    Clock& clock_;
    std::vector<std::string> journal_;
    int inside_ = 0;
    int highestOverlap_ = 0;
    int finished_ = 0;
    CallCount* holdCalls_ = nullptr;
    int holdCount_ = 0;
    bool heldUntilAllCalled_ = false;
};

asio::awaitable<int> callExclusive(JournalActor& actor, CallCount& calls) {
    // Counted before the await. Counting afterwards would leave the first job waiting for callers
    // that are themselves waiting for it.
    calls.add();
    co_return co_await actor.exclusive();
}

template <class T>
struct Collected {
    std::vector<TaskOutcome<T>> outcomes;
    // The returned callback points at this object, so the object must stay in place and outlive
    // the tasks that report to it.
    auto sink() {
        return [this](TaskOutcome<T> outcome) { outcomes.push_back(std::move(outcome)); };
    }
};

asio::awaitable<void> callerSide(JournalActor& actor, std::thread::id* onActor, std::thread::id* afterwards) {
    *onActor = co_await actor.whereAmI();
    *afterwards = std::this_thread::get_id();
}

}  // namespace

TEST(Actor, RunsOneJobAtATime) {
    ManualMainLoop main;
    JournalActor actor(main.clock());
    Collected<int> done;
    std::vector<TaskHandle> tasks;
    constexpr int jobs = 64;
    CallCount calls;
    // Each round below spawns two callers, so the first job waits for 2 * 64 = 128 calls, its own
    // included. The 64 callers on the main executor start only while runUntil pumps, so the held
    // job must not occupy this thread.
    actor.holdFirstJobUntil(calls, 2 * jobs);
    for (int i = 0; i < jobs; ++i) {
        tasks.push_back(spawnTask(main.executor(), callExclusive(actor, calls), done.sink()));
        // Callers on worker threads too, so that calls arrive from several threads at once.
        tasks.push_back(spawnTask(workerExecutor(), callExclusive(actor, calls), [](TaskOutcome<int>) {}));
    }
    // Waits for the worker callers too, although their outcomes are discarded: the actor's plain
    // fields are read below.
    ASSERT_TRUE(main.runUntil([&] {
        return std::none_of(tasks.begin(), tasks.end(), [](const TaskHandle& task) { return task.isRunning(); });
    }));
    ASSERT_EQ(done.outcomes.size(), std::size_t(jobs));
    std::set<int> numbers;
    for (const auto& outcome : done.outcomes) numbers.insert(outcome.value());
    // The 64 results kept are some of the numbers 1 to 128, so the check is that they differ, not
    // which ones they are.
    EXPECT_EQ(numbers.size(), std::size_t(jobs));
    EXPECT_TRUE(actor.heldUntilAllCalled());
    EXPECT_EQ(actor.highestOverlap(), 1);
}

TEST(Actor, OtherJobsRunWhileOneIsSuspended) {
    ManualMainLoop main;
    JournalActor actor(main.clock());
    Collected<std::vector<std::string>> slow, quick;
    spawnTask(main.executor(), actor.step("slow", 10ms), slow.sink());
    // One pending timer shows that "slow" has written its first line and is now suspended in its
    // sleep.
    ASSERT_TRUE(main.runUntil([&] { return main.clock().pendingTimers() == 1; }));
    spawnTask(main.executor(), actor.step("quick", {}), quick.sink());
    ASSERT_TRUE(main.runUntil([&] { return quick.outcomes.size() == 1; }));
    EXPECT_EQ(quick.outcomes[0].value(), (std::vector<std::string>{"slow begins", "quick begins", "quick ends"}));
    EXPECT_TRUE(slow.outcomes.empty());

    main.advance(10ms);
    ASSERT_TRUE(main.runUntil([&] { return slow.outcomes.size() == 1; }));
    EXPECT_EQ(slow.outcomes[0].value(),
              (std::vector<std::string>{"slow begins", "quick begins", "quick ends", "slow ends"}));
}

TEST(Actor, CallerResumesOnItsOwnExecutor) {
    ManualMainLoop main;
    JournalActor actor(main.clock());
    std::thread::id onActor, afterwards;
    auto task = spawnTask(main.executor(), callerSide(actor, &onActor, &afterwards), [](TaskOutcome<void>) {});
    ASSERT_TRUE(main.runUntil([&] { return !task.isRunning(); }));
    EXPECT_NE(onActor, std::this_thread::get_id());
    EXPECT_EQ(afterwards, std::this_thread::get_id());
}

TEST(Actor, FailureReachesTheCaller) {
    ManualMainLoop main;
    JournalActor actor(main.clock());
    Collected<int> done;
    spawnTask(main.executor(), actor.fail(), done.sink());
    ASSERT_TRUE(main.runUntil([&] { return done.outcomes.size() == 1; }));
    EXPECT_EQ(done.outcomes[0], TaskOutcome<int>::failed("index is locked"));
}

TEST(Actor, CancellingTheCallerCancelsTheJob) {
    ManualMainLoop main;
    JournalActor actor(main.clock());
    Collected<std::vector<std::string>> done;
    auto task = spawnTask(main.executor(), actor.step("long", 1h), done.sink());
    // Cancelling before the sleep is registered would not test that a suspended job on the actor
    // is reached.
    ASSERT_TRUE(main.runUntil([&] { return main.clock().pendingTimers() == 1; }));
    task.cancel();
    ASSERT_TRUE(main.runUntil([&] { return done.outcomes.size() == 1; }));
    EXPECT_TRUE(done.outcomes[0].isCancelled());
    EXPECT_EQ(main.clock().pendingTimers(), 0u);  // the actor's sleep was woken, not left to run out
}
