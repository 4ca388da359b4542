/*
 * Exercises the local models step by step and reports each result as a line of text, closing with
 * a SELFTEST_RESULT line. runModelRuntimeSelfTest builds a SelfTestRun, whose run() picks a
 * catalog, opens the store, installs the selected roles and then goes through embedding,
 * generation and captioning in that order. The steps share the store, the gate from the context
 * and a failure count, which decides whether the steps start and whether the result is 0 or 1. On
 * request, a second generation follows a good one, and the application is asked to terminate while
 * it runs.
 */
#include "workspace/models/selftest/ModelRuntimeSelfTest.h"

#include "platform/concurrency/Clock.h"
#include "platform/text/Graphemes.h"
#include "workspace/models/CaptionRuntime.h"
#include "workspace/models/EmbeddingRuntime.h"
#include "workspace/models/GenerationRuntime.h"
#include "workspace/models/LocalModelCatalog.h"
#include "workspace/models/LocalRuntimeError.h"
#include "workspace/models/ModelStore.h"
#include "workspace/models/ModelStoreFolders.h"
#include "workspace/models/media/MediaFrameSampler.h"
#include "workspace/models/selftest/SelfTestArguments.h"
#include "workspace/models/selftest/SelfTestImage.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace sorvane::workspace {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kQuery = "垫付的差旅费用怎样才能拿回来";
// The order matters, since embedStep picks the texts by index: 0 answers kQuery, 1 is about
// meeting rooms and should score lower, and 2 and 3 say the same thing in different words.
const std::vector<std::string>& documents() {
    static const std::vector<std::string> texts{
        "员工出差结束后，需要在十五个工作日内提交发票和行程单，经过部门主管审批以后，由财务处统一把款项打到工资卡。",
        "所有会议室现在都要在内网门户上预约，可以提前三十天预订，如果超过十五分钟没有人签到，系统会自动把房间释放。",
        "今天天气很好，阳光明媚，适合出门散步",
        "今日晴朗，日光充沛，很适合外出走走",
    };
    return texts;
}
constexpr const char* kGenerationInput =
    "晨风科技今天在北京召开新品发布会，正式推出第三代智能手表「晨风S3」。相比上一代，S3 "
    "新增了血压趋势监测和离线语音助手两项功能，续航时间从两天提升到五天，起售价一千二百九十九元，将于下月一号在全渠道开售。"
    "官方还宣布，首批用户可以免费获得一年的延长保修服务。";

struct RoleWord {
    const char* word;
    LocalModelRole role;
};
// Links the words used on the command line to catalog roles. install() passes over a descriptor
// whose role is not listed here.
constexpr RoleWord kRoleWords[] = {{"embed", LocalModelRole::textEmbedding},
                                   {"generate", LocalModelRole::textSummary},
                                   {"caption", LocalModelRole::mediaCaption}};

// The store's own default root comes first, then XDG_DATA_HOME, then HOME. A relative or empty
// XDG_DATA_HOME is ignored, as the XDG specification asks, and without HOME the path starts at the
// root folder.
fs::path fallbackModelDir() {
    if (const auto root = defaultModelStoreRoot()) return *root;
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') return fs::path(data) / "sorvane" / "LocalModels";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "/") / ".local/share/sorvane/LocalModels";
}

double secondsSince(std::chrono::system_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::system_clock::now() - start).count();
}

// Rethrowing is the way to reach the message inside an exception_ptr. The pointer must not be
// null, so callers test it or take it from a catch block.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "unknown error";
    }
}

// The outcome of a generation run in a task of its own.
struct GenerationTask {
    // Set last, on success and on failure alike; output and error are to be read only after it is
    // true.
    bool done = false;
    std::string output;
    std::exception_ptr error;
};

// Both pointers are taken by value, so the runtime and the outcome live in the coroutine frame
// while it is suspended. The error is stored because the coroutine is spawned detached, where an
// exception would reach no one.
asio::awaitable<void> runGeneration(std::shared_ptr<GenerationRuntime> runtime, std::shared_ptr<GenerationTask> task) {
    try {
        task->output = co_await runtime->summarize(kGenerationInput);
    } catch (...) {
        task->error = std::current_exception();
    }
    task->done = true;
}

class SelfTestRun {
public:
    SelfTestRun(std::vector<std::string> arguments, ModelRuntimeSelfTestContext context)
        : context_(std::move(context)),
          main_(*context_.main),
          arguments_(SelfTestArguments::parse(arguments, context_.defaultModelDir.value_or(fallbackModelDir()))) {}

    asio::awaitable<std::int32_t> run();

private:
    // Flushed line by line, because the quit check expects the process to end while the run is
    // still waiting, and the lines before that should already be out.
    void line(const std::string& text) const {
        std::fputs(text.c_str(), context_.output);
        std::fputc('\n', context_.output);
        std::fflush(context_.output);
    }
    void say(const std::string& message) const { line("selftest: " + message); }
    // Counts failed checks, not failed steps: one step can add several.
    void fail(const std::string& message) {
        say(message);
        ++failures_;
    }
    // A positive delay puts the thread that calls onDecodeStep to sleep at each step, which
    // stretches the generation. With zero no callback is set.
    GenerationRuntimeOptions generationOptions() const {
        GenerationRuntimeOptions options{.threads = context_.threads};
        if (const auto delay = context_.decodeStepDelay; delay.count() > 0) {
            options.onDecodeStep = [delay](std::size_t) { std::this_thread::sleep_for(delay); };
        }
        return options;
    }

    asio::awaitable<void> install(const std::vector<LocalModelDescriptor>& catalog);
    asio::awaitable<void> embedStep();
    asio::awaitable<void> generateStep();
    asio::awaitable<void> quitCheck(std::shared_ptr<GenerationRuntime> runtime);
    asio::awaitable<void> captionStep();
    // Waits on the main loop until `task` is done.
    asio::awaitable<void> join(std::shared_ptr<GenerationTask> task);

    // Must stay declared before main_ and arguments_: members are initialised in declaration
    // order, and both of those read context_ after the parameter has been moved into it.
    ModelRuntimeSelfTestContext context_;
    concurrency::MainLoop& main_;
    SelfTestArguments arguments_;
    std::shared_ptr<ModelStore> store_;
    int failures_ = 0;
};

asio::awaitable<std::int32_t> SelfTestRun::run() {
    say("model-dir: " + arguments_.modelDir.string());
    say("seed-dir: " + (arguments_.seedDir ? arguments_.seedDir->string() : std::string("(none)")));
    std::string roles;
    for (const auto& word : arguments_.roleWords) roles += (roles.empty() ? "" : ",") + word;
    say("roles: " + roles);

    std::vector<LocalModelDescriptor> catalog;
    // A catalog given in the context wins over the shared one. If the shared one failed to load,
    // the failure counted here keeps the store from being created.
    if (context_.catalog) {
        catalog = *context_.catalog;
    } else if (const auto* loaded = std::get_if<LocalModelCatalog>(&sharedLocalModelCatalog())) {
        catalog = loaded->descriptors();
    } else {
        fail("catalog FAILED: " + std::get<LocalModelCatalogError>(sharedLocalModelCatalog()).message);
    }
    if (failures_ == 0) {
        store_ = ModelStore::create(main_, arguments_.modelDir, arguments_.seedDir, catalog);
        co_await install(catalog);
    }
    // One failed install skips all three steps, also those whose own model was installed. A failed
    // step, by contrast, does not keep the next one from running.
    if (failures_ == 0) {
        if (arguments_.selects("embed")) co_await embedStep();
        if (arguments_.selects("generate")) co_await generateStep();
        if (arguments_.selects("caption")) co_await captionStep();
    }
    // The number in FAIL(n) is the count of fail() calls: an embedding with a wrong dimension and
    // a wrong norm alone gives FAIL(2).
    line(failures_ == 0 ? std::string("SELFTEST_RESULT PASS") : fmt::format("SELFTEST_RESULT FAIL({})", failures_));
    co_return failures_ == 0 ? 0 : 1;
}

asio::awaitable<void> SelfTestRun::install(const std::vector<LocalModelDescriptor>& catalog) {
    for (const auto& descriptor : catalog) {
        const auto word = std::find_if(std::begin(kRoleWords), std::end(kRoleWords),
                                       [&](const RoleWord& r) { return r.role == descriptor.role; });
        if (word == std::end(kRoleWords) || !arguments_.selects(word->word)) continue;
        say("installing " + descriptor.repository + "@" + descriptor.revision.substr(0, 8) + " \u2026");
        const auto start = std::chrono::system_clock::now();
        std::exception_ptr error;
        // Caught for each role, so that one failed install is reported and the remaining roles are
        // still tried.
        try {
            co_await store_->install(descriptor.role);
        } catch (...) {
            error = std::current_exception();
        }
        const std::string raw(rawValue(descriptor.role));
        if (error) {
            fail("install FAILED " + raw + ": " + describe(error));
        } else {
            say("install " + raw + " seconds=" + shortestDecimal(secondsSince(start)));
        }
    }
}

asio::awaitable<void> SelfTestRun::embedStep() {
    auto runtime = std::make_shared<EmbeddingRuntime>(main_, store_, *context_.gate,
                                                      EmbeddingRuntimeOptions{.threads = context_.threads});
    const auto start = std::chrono::system_clock::now();
    std::vector<std::vector<float>> query, docs;
    std::exception_ptr error;
    // Named first: g++ 12 copies brace-initialised temporaries inside a
    // co_await expression bitwise.
    std::vector<std::string> queries{kQuery};
    try {
        query = co_await runtime->embedQueries(std::move(queries));
        docs = co_await runtime->embedDocuments(documents());
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        fail("embed FAILED: " + describe(error));
        co_return;
    }
    // Checked before the vectors are picked by index below, where query[0] and docs[3] must exist.
    if (query.size() != 1 || docs.size() != documents().size()) {
        fail(fmt::format("embed FAILED: {} query and {} document vectors for 1 and {} texts", query.size(), docs.size(),
                         documents().size()));
        co_return;
    }
    const double seconds = secondsSince(start);
    // Sums in double over the shorter of the two lengths, so vectors of unequal size do not read
    // past an end. The result is a cosine only for vectors of unit length.
    auto dot = [](const std::vector<float>& a, const std::vector<float>& b) {
        double sum = 0;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += double(a[i]) * double(b[i]);
        return sum;
    };
    const auto& q = query[0];
    const double l2norm = std::sqrt(dot(q, q));
    const double synonym = dot(docs[2], docs[3]);
    const double reimbursement = dot(q, docs[0]);
    const double meetingRoom = dot(q, docs[1]);
    say(fmt::format("embed seconds={:.2f} dim={} l2norm={:.4f}", seconds, q.size(), l2norm));
    say(fmt::format("embed synonym_pair_cosine={:.4f}", synonym));
    say(fmt::format("embed retrieval reimbursement={:.4f} meetingRoom={:.4f}", reimbursement, meetingRoom));
    // A tie counts as true, in line with the check below, which fails only when the reimbursement
    // text scores lower.
    say(std::string("embed retrieval_top1_reimbursement=") + (reimbursement >= meetingRoom ? "true" : "false"));
    // The four checks are independent and each adds its own failure; PASS is printed only if the
    // count has not moved since here.
    const int before = failures_;
    if (q.size() != 1024) fail("embed FAILED: dim != 1024");
    // Accepts norms from about 0.99 to 1.01, which leaves room for float rounding.
    if (std::abs(l2norm - 1.0) > 0.01) fail("embed FAILED: not L2-normalized");
    if (synonym <= 0.3) fail("embed FAILED: synonym pair cosine too low");
    if (reimbursement < meetingRoom) fail("embed FAILED: retrieval top1 mismatch");
    if (failures_ == before) say("embed PASS");
}

// Polls every millisecond. Each co_await hands the loop back, without which the task spawned on
// the same executor could not go on and set done.
asio::awaitable<void> SelfTestRun::join(std::shared_ptr<GenerationTask> task) {
    while (!task->done) co_await concurrency::sleepFor(main_.clock(), 1ms);
}

asio::awaitable<void> SelfTestRun::generateStep() {
    auto runtime = std::make_shared<GenerationRuntime>(main_, store_, *context_.gate, generationOptions());
    const auto start = std::chrono::system_clock::now();
    std::string output;
    std::exception_ptr error;
    try {
        output = co_await runtime->summarize(kGenerationInput);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        fail("generate FAILED: " + describe(error));
        co_return;
    }
    say(fmt::format("generate seconds={:.2f}", secondsSince(start)));
    say("generate output: " + output);
    bool bad = false;
    // Counts graphemes, not bytes: nine Chinese characters take 27 bytes in UTF-8 and are still
    // too short.
    if (platform::graphemeCount(output) < 10) {
        fail("generate FAILED: output too short");
        bad = true;
    }
    if (output.find("<think>") != std::string::npos || output.find("</think>") != std::string::npos) {
        fail("generate FAILED: think block leaked");
        bad = true;
    }
    // An earlier failure, such as one from embedStep, also ends the step here: the output may be
    // good, but neither PASS nor the quit check follows.
    if (bad || failures_ != 0) co_return;
    say("generate PASS");
    if (arguments_.quitDuringGeneration) co_await quitCheck(runtime);
}

// Starts another generation, waits until the gate shows it running, asks for termination and then
// waits for the generation to finish. Success does not return from here: the process is expected
// to end during the last sleep, so each way out of this function reports a failure.
asio::awaitable<void> SelfTestRun::quitCheck(std::shared_ptr<GenerationRuntime> runtime) {
    // A summary is two gate jobs, its load and its generation: reaching the
    // second means the generation runs.
    const int target = context_.gate->startedOperationCount() + 2;
    auto task = std::make_shared<GenerationTask>();
    // The target was read before this spawn, so the task's own jobs are not yet in it: with 3
    // operations started so far, the loop below waits for 5.
    asio::co_spawn(main_.executor(), runGeneration(runtime, task), asio::detached);
    const auto deadline = main_.clock().now() + 15s;
    while (context_.gate->startedOperationCount() < target) {
        if (main_.clock().now() >= deadline) {
            // The task cannot be cut short from here; its result is ignored.
            co_await join(task);
            fail(std::string("generate FAILED: ") + LocalRuntimeError::timedOut(15).what());
            co_return;
        }
        try {
            co_await concurrency::sleepFor(main_.clock(), 1ms);
        } catch (...) {
            fail("generate FAILED: " + describe(std::current_exception()));
            co_return;
        }
    }
    say("requesting application termination during generation");
    // Set before the request is posted, so the termination code finds it already true. Posting
    // lets this coroutine reach the join first instead of running the request inside it.
    context_.quitProgress->running = true;
    asio::post(main_.executor(), context_.requestTermination);
    co_await join(task);
    // Termination must let the running generation finish: an error from it, even one caused by the
    // shutdown, fails the check. The running flag is then taken back, since no generation is left
    // to wait for.
    if (task->error) {
        fail("generate FAILED: " + describe(task->error));
        context_.quitProgress->running = false;
        co_return;
    }
    say("generation joined; waiting for application termination");
    // Set only after the generation has ended without an error, and before the long sleep gives
    // the loop back.
    context_.quitProgress->joined = true;
    std::exception_ptr slept;
    try {
        co_await concurrency::sleepFor(main_.clock(), 30s);
    } catch (...) {
        slept = std::current_exception();
    }
    // Reached only when the application is still alive, either because 30 seconds passed or
    // because the sleep itself threw.
    fail(slept ? "generate FAILED: " + describe(slept) : std::string("termination FAILED: application did not exit"));
}

asio::awaitable<void> SelfTestRun::captionStep() {
    auto runtime = std::make_shared<CaptionRuntime>(main_, store_, *context_.gate,
                                                    CaptionRuntimeOptions{.threads = context_.threads});
    fs::path folder;
    fs::path image;
    try {
        folder = makePrivateTemporaryFolder("zrt-selftest-");
        image = folder / "red_circle.png";
        SelfTestImage::write(image);
    } catch (...) {
        const auto error = std::current_exception();
        // The path is still empty when creating the folder was what failed, and then there is
        // nothing to remove.
        if (!folder.empty()) removeTemporaryItem(folder);
        fail("caption FAILED: " + describe(error));
        co_return;
    }
    const auto start = std::chrono::system_clock::now();
    std::string caption;
    std::exception_ptr error;
    try {
        caption = co_await runtime->captionImage(image);
        // Thrown inside the try, so that an empty caption takes the same route as a runtime error,
        // with its own message and the folder removed.
        if (caption.empty()) throw LocalRuntimeError::emptyOutput();
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        removeTemporaryItem(folder);
        fail("caption FAILED: " + describe(error));
        co_return;
    }
    say(fmt::format("caption seconds={:.2f}", secondsSince(start)));
    say("caption output: " + caption);
    // Four graphemes are the least that passes; three fail.
    if (platform::graphemeCount(caption) > 3) {
        say("caption PASS");
    } else {
        fail("caption FAILED: output too short");
    }
    removeTemporaryItem(folder);
}

}  // namespace

// Gives the shortest digits that read back as the same double, with a mark that shows it is not an
// integer: 12 becomes 12.0, while 0.25 and 1e+20 stay as they are. Infinity and NaN get no suffix.
std::string shortestDecimal(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

asio::awaitable<std::int32_t> runModelRuntimeSelfTest(std::vector<std::string> arguments,
                                                      ModelRuntimeSelfTestContext context) {
    // Held in this coroutine's frame until run() has finished, because run() and its steps use the
    // object across their suspensions.
    auto run = std::make_shared<SelfTestRun>(std::move(arguments), std::move(context));
    co_return co_await run->run();
}

}  // namespace sorvane::workspace
