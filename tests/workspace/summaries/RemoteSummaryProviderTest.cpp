/*
 * Runs the remote summary provider and its curl transport against servers on this machine, and
 * checks both what goes over the wire and which failure each outcome turns into. A typical test
 * scripts a reply for a path, makes a call that is driven to its end on the fixture's io_context,
 * then reads the requests the server recorded. The fixtures build on one another: the first goes
 * through the provider, the second adds direct calls to the transport for redirects and the host
 * fence, and the third adds a TLS server reached under a name of its own.
 */
#include "FakeChatServer.h"
#include "SummaryTestSupport.h"
#include "support/LoopbackTlsServer.h"
#include "support/TempDir.h"

#include "workspace/library/InMemoryCredentialStore.h"
#include "workspace/summaries/CurlSummaryTransport.h"
#include "workspace/summaries/RemoteSummaryProvider.h"
#include "workspace/summaries/SummaryPromptTemplate.h"
#include "workspace/summaries/SummaryRedirectFence.h"

#include <arpa/inet.h>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace sorvane::workspace {
namespace {

using test::FakeChatServer;
using test::runNow;

constexpr const char* kKey = "sk-test-SECRET";

SummaryURL url(const std::string& text)
{
    auto parsed = SummaryURL::parse(text);
    EXPECT_TRUE(parsed) << text;
    return *parsed;
}

// Waits for a condition that another thread makes true; never for time itself.
template <class Condition>
bool eventually(Condition condition)
{
    // The deadline only bounds a run that would otherwise hang. The condition is polled every 2
    // ms, so a success returns soon after it turns true, and the steady clock keeps changes of the
    // system time out of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Answers true for the first `grants` questions, false afterwards.
class CountingAuthorization final : public OutboundContentAuthorizing {
public:
    explicit CountingAuthorization(int grants) : grants_(grants) {}
    // fetch_add returns the count before this question. With grants 1 the first call compares 0 <
    // 1 and says yes, the second compares 1 < 1 and says no; with grants 0 the first is already
    // refused.
    bool isAuthorized() const override { return asked_.fetch_add(1) < grants_; }

private:
    int grants_;
    // Mutable because the const isAuthorized counts in it, and atomic so that the count stays
    // right whichever thread asks.
    mutable std::atomic<int> asked_{0};
};

class RemoteSummaryProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fence's hosts outlive a fixture, so a host that an earlier test contacted would
        // otherwise still be allowed in this one.
        SummaryRedirectFence::removeAllHosts();
        // Stored under the same pair that remote() names, so the provider finds this key unless a
        // test removes or replaces it.
        ASSERT_TRUE(credentials->save(kKey, "svc", "acct"));
    }

    // The base may end in a slash or not: tests pass both "/v1" and "/v1/" and expect the same
    // request target. The timeout is in seconds.
    RemoteSummaryProviderConfiguration remote(const std::string& base, double timeout = 10) const
    {
        return {url(base), "m1", CredentialKey{"svc", "acct"}, timeout, 6000};
    }

    // Runs one whole summary to its end. A null authorization is replaced by one that says yes, so
    // only tests about permission need to pass their own. The provider is new for each call, while
    // the transport and the credentials are the fixture's and carry over.
    SummaryResult<std::string, RemoteSummaryError> summarize(const std::string& text, RemoteSummaryProviderConfiguration config,
                                                             std::shared_ptr<const OutboundContentAuthorizing> authorization = nullptr)
    {
        if (!authorization) authorization = std::make_shared<ConstantOutboundAuthorization>(true);
        RemoteSummaryProvider provider(transport);
        return runNow(context, provider.summarize(text, SummaryGenerationConfig::defaultConfig(), std::move(config),
                                                  std::move(authorization), credentials));
    }

    // Takes the SummaryFailure out of an error. A success is recorded as a test failure, and both
    // it and a cancellation give a default SummaryFailure, so that std::get does not meet the
    // wrong alternative and throw.
    static SummaryFailure failureOf(const SummaryResult<std::string, RemoteSummaryError>& result)
    {
        EXPECT_FALSE(result.ok());
        if (result.ok() || !std::holds_alternative<SummaryFailure>(result.error())) return {};
        return std::get<SummaryFailure>(result.error());
    }

    asio::io_context context;
    FakeChatServer server;
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    // A test may put another transport here before it calls summarize, as the HTTPS tests do;
    // summarize picks up whatever this holds at that moment.
    std::shared_ptr<CurlSummaryTransport> transport = std::make_shared<CurlSummaryTransport>();
};

TEST_F(RemoteSummaryProviderTest, SendsThePromptWithTheKeyAndReadsTheFirstChoice)
{
    // The reply has line breaks and spaces around the sentence, and the result below must come
    // back without them.
    server.script("/v1/chat/completions", FakeChatServer::chatReply("\n  一句话概述。 \n"));
    auto result = summarize("# 标题\n正文", remote(server.origin() + "/v1"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), "一句话概述。");

    const auto requests = server.http().requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/chat/completions");
    EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + kKey);
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.headers.count("cookie"), 0u);
    // libcurl can add "Expect: 100-continue" to a larger POST by itself and then wait for the
    // server before it sends the body, so this header must stay away.
    EXPECT_EQ(request.headers.count("expect"), 0u);

    const auto body = nlohmann::json::parse(request.body);
    // Exactly model, temperature, max_tokens and messages: a further field in the body fails here
    // even if the ones checked below are right.
    EXPECT_EQ(body.size(), 4u);
    EXPECT_EQ(body["model"], "m1");
    EXPECT_DOUBLE_EQ(body["temperature"].get<double>(), 0.2);
    EXPECT_EQ(body["max_tokens"], 200);
    ASSERT_EQ(body["messages"].size(), 2u);
    const auto generation = SummaryGenerationConfig::defaultConfig();
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_EQ(body["messages"][0]["content"], SummaryPromptTemplate::systemPrompt(generation.language, generation.lengthRange));
    EXPECT_EQ(body["messages"][1]["role"], "user");
    EXPECT_EQ(body["messages"][1]["content"],
              SummaryPromptTemplate::userMessage("# 标题\n正文", false, generation.language, generation.lengthRange));
}

TEST_F(RemoteSummaryProviderTest, CutsTheTextAtTheContentLimitInCharacters)
{
    // A thumbs-up with a skin tone is one character of two code points.
    const std::string emoji = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
    // The slash at the end must not be doubled when the path is joined on; the target checked in
    // the loop would show it.
    auto config = remote(server.origin() + "/v1/");
    config.maxContentCharacters = 3;
    const auto generation = SummaryGenerationConfig::defaultConfig();
    struct Case { std::string text; std::string sent; bool truncated; };
    // With a limit of 3, "ab" and the emoji are 3 characters, though 4 code points and 10 bytes,
    // so the text goes out whole and is not marked as truncated. The added "c" makes 4 characters,
    // so it is cut off and the flag is set. Counting bytes or code points would split the emoji.
    for (const Case& c : {Case{"ab" + emoji, "ab" + emoji, false}, Case{"ab" + emoji + "c", "ab" + emoji, true}}) {
        server.script("/v1/chat/completions", FakeChatServer::chatReply("好"));
        ASSERT_TRUE(summarize(c.text, config).ok());
        // The server keeps the requests of both rounds, so the one just made is the last.
        const auto body = nlohmann::json::parse(server.http().requests().back().body);
        EXPECT_EQ(server.http().requests().back().target, "/v1/chat/completions");
        EXPECT_EQ(body["messages"][1]["content"],
                  SummaryPromptTemplate::userMessage(c.sent, c.truncated, generation.language, generation.lengthRange));
    }
}

TEST_F(RemoteSummaryProviderTest, StatusesBecomeTheirFailures)
{
    // 204 is a success in HTTP but brings no summary, so it counts as an unexpected status just
    // like 404. 401 and 403 share a code, as do 500 and 503, while the message keeps the exact
    // number.
    struct Case { int status; SummaryFailureCode code; std::string message; };
    const Case cases[] = {
        {204, SummaryFailureCode::remoteInvalidResponse, "生成摘要失败：服务返回意外状态（HTTP 204）。"},
        {302, SummaryFailureCode::redirectBlocked, "生成摘要失败：已阻止跳转到其他主机（HTTP 302），请检查服务地址。"},
        {401, SummaryFailureCode::remoteUnauthorized, "生成摘要失败：API 密钥无效或未授权（HTTP 401）。"},
        {403, SummaryFailureCode::remoteUnauthorized, "生成摘要失败：API 密钥无效或未授权（HTTP 403）。"},
        {404, SummaryFailureCode::remoteInvalidResponse, "生成摘要失败：服务返回意外状态（HTTP 404）。"},
        {429, SummaryFailureCode::remoteRateLimited, "生成摘要失败：请求过于频繁或额度不足（HTTP 429），请稍后重试。"},
        {500, SummaryFailureCode::remoteServerError, "生成摘要失败：服务端错误（HTTP 500），请稍后重试。"},
        {503, SummaryFailureCode::remoteServerError, "生成摘要失败：服务端错误（HTTP 503），请稍后重试。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // For 302 this reply names no place to go, so there is nothing for the transport to
        // follow; the provider still reports the bare status as a blocked redirect.
        server.script("/v1/chat/completions", FakeChatServer::status(c.status));
        EXPECT_EQ(failureOf(summarize("text", remote(server.origin() + "/v1"))), (SummaryFailure{c.code, c.message}));
    }
    // The second argument is the action that the message begins with, so the same mapping serves
    // the model list, as the 503 in the ModelList test shows.
    EXPECT_EQ(RemoteSummaryProvider::statusFailure(503, "获取模型列表").message,
              "获取模型列表失败：服务端错误（HTTP 503），请稍后重试。");
}

TEST_F(RemoteSummaryProviderTest, RepliesThatHoldNoSummary)
{
    const std::string unreadable = "服务返回的内容无法解析为聊天补全结果。";
    const std::string noContent = "服务返回的结果中不包含任何摘要内容。";
    struct Case { std::string body; SummaryFailureCode code; std::string message; };
    // Three outcomes are kept apart: a body without the expected shape, a well-formed one that
    // holds no content, and content that is blank once trimmed. The last case has usable text in
    // its second choice and must still fail, because only the first choice counts.
    const Case cases[] = {
        {"not json", SummaryFailureCode::remoteInvalidResponse, unreadable},
        {R"({"id":"x"})", SummaryFailureCode::remoteInvalidResponse, unreadable},
        {R"({"choices":[{"message":{"content":["a"]}}]})", SummaryFailureCode::remoteInvalidResponse, unreadable},
        {R"({"choices":[]})", SummaryFailureCode::remoteInvalidResponse, noContent},
        {R"({"choices":[{"message":{"role":"assistant"}}]})", SummaryFailureCode::remoteInvalidResponse, noContent},
        {R"({"choices":[{"message":{"content":" \n "}},{"message":{"content":"second"}}]})",
         SummaryFailureCode::remoteEmptySummary, "模型没有返回任何摘要内容。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto step = FakeChatServer::status(200, c.body);
        server.script("/v1/chat/completions", step);
        EXPECT_EQ(failureOf(summarize("text", remote(server.origin() + "/v1"))), (SummaryFailure{c.code, c.message}));
    }
}

TEST_F(RemoteSummaryProviderTest, BrokenConnectionsAreNetworkErrors)
{
    struct Case { std::string name; FakeChatServer::Response step; };
    FakeChatServer::Response garbage;
    garbage.raw = "garbage without a status line\r\n\r\n";
    FakeChatServer::Response nothing;
    nothing.raw = "";
    for (const Case& c : {Case{"garbage", garbage}, Case{"closed", nothing}}) {
        SCOPED_TRACE(c.name);
        server.script("/v1/chat/completions", c.step);
        const auto failure = failureOf(summarize("text", remote(server.origin() + "/v1")));
        EXPECT_EQ(failure.code, SummaryFailureCode::networkError);
        // rfind with position 0 can match only at the start, so this is a prefix test. The size
        // check after it demands that some detail follows the prefix.
        EXPECT_EQ(failure.message.rfind("网络请求失败：", 0), 0u) << failure.message;
        EXPECT_GT(failure.message.size(), std::string("网络请求失败：").size());
    }

    // A port nobody listens on: bound once, then closed.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port asks the kernel for a free one, and getsockname then tells which was given.
    // Once the socket is closed, a connection to that port is refused as long as no other program
    // takes it in between.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    const auto refused = failureOf(summarize("text", remote("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/v1")));
    EXPECT_EQ(refused.code, SummaryFailureCode::networkError);
    EXPECT_EQ(refused.message.rfind("网络请求失败：", 0), 0u) << refused.message;
    // The stored key belongs to this request too, but the error text must not quote it.
    EXPECT_EQ(refused.message.find(kKey), std::string::npos);
}

TEST_F(RemoteSummaryProviderTest, AStalledReplyTimesOut)
{
    auto stalled = FakeChatServer::chatReply("late");
    stalled.holdAfter = 0;
    server.script("/v1/chat/completions", stalled);
    // The message gives whole seconds, so a timeout of 0.2 shows as 0.
    EXPECT_EQ(failureOf(summarize("text", remote(server.origin() + "/v1", 0.2))),
              (SummaryFailure{SummaryFailureCode::networkTimeout, "请求超时（0 秒），请稍后重试。"}));
    // Ends the hold, so that the server is not left with a waiting reply when the fixture is torn
    // down.
    server.http().release();
}

TEST_F(RemoteSummaryProviderTest, CancellingDuringAStallEndsAsCancelled)
{
    auto stalled = FakeChatServer::chatReply("late");
    stalled.holdAfter = 0;
    server.script("/v1/chat/completions", stalled);
    asio::cancellation_signal signal;
    // Shared with the spawned coroutine, which fills it when summarize ends. If it is still empty
    // after run(), the operation did not deliver a result.
    auto result = std::make_shared<std::optional<SummaryResult<std::string, RemoteSummaryError>>>();
    RemoteSummaryProvider provider(transport);
    // Spawned by hand and not through summarize(), because the completion handler has to carry the
    // cancellation slot through which the signal reaches the coroutine. The timeout of 600 seconds
    // keeps a time-out from ending the stall before the cancellation does.
    asio::co_spawn(context,
                   test::storeResult(provider.summarize("text", SummaryGenerationConfig::defaultConfig(),
                                                        remote(server.origin() + "/v1", 600),
                                                        std::make_shared<ConstantOutboundAuthorization>(true), credentials),
                                     result),
                   asio::bind_cancellation_slot(signal.slot(), [](std::exception_ptr) {}));
    std::thread canceller([&] {
        // One recorded request shows that the exchange is under way; cancelling earlier would test
        // a call that had not sent anything yet.
        if (eventually([&] { return server.http().requests().size() == 1; })) {
            // A cancellation signal must not be emitted while another thread uses its slot, so the
            // emit is posted and runs on the thread that is inside context.run().
            asio::post(context, [&] { signal.emit(asio::cancellation_type::terminal); });
        }
    });
    context.run();
    canceller.join();
    ASSERT_TRUE(result->has_value());
    ASSERT_FALSE((*result)->ok());
    EXPECT_TRUE(std::holds_alternative<SummaryCancelled>((*result)->error()));
    server.http().release();
}

TEST_F(RemoteSummaryProviderTest, NothingIsSentWithoutAuthorisation)
{
    const SummaryFailure refused{SummaryFailureCode::remoteNotAuthorized, "尚未授权把文档内容发送到外部 API，请先在隐私设置中开启。"};
    // Refused at once, and switched off between building and sending.
    for (int grants : {0, 1}) {
        SCOPED_TRACE(grants);
        EXPECT_EQ(failureOf(summarize("text", remote(server.origin() + "/v1"), std::make_shared<CountingAuthorization>(grants))),
                  refused);
    }
    // Counts connections, not requests: without permission the provider must not even open one.
    // With one grant, the first question passes and the refusal has to come from a second question
    // asked before the transport connects.
    EXPECT_EQ(server.http().connectionCount(), 0);
}

TEST_F(RemoteSummaryProviderTest, KeyProblems)
{
    struct Case { std::string name; std::optional<std::string> stored; SummaryFailureCode code; };
    // A stored but empty key counts as a missing one. A key with a line break is refused as
    // unreadable, because inside the Authorization header it would end that line and begin a
    // header of its own, here X-Injected.
    const Case cases[] = {
        {"none", std::nullopt, SummaryFailureCode::remoteMissingAPIKey},
        {"empty", std::string(), SummaryFailureCode::remoteMissingAPIKey},
        {"line break", std::string("sk\r\nX-Injected: 1"), SummaryFailureCode::credentialReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has stored kKey, so without this the "none" case would find it. In the second
        // round nothing is stored, and remove must report success for that as well.
        ASSERT_TRUE(credentials->remove("svc", "acct"));
        if (c.stored) ASSERT_TRUE(credentials->save(*c.stored, "svc", "acct"));
        EXPECT_EQ(failureOf(summarize("text", remote(server.origin() + "/v1"))).code, c.code);
    }
    EXPECT_EQ(server.http().connectionCount(), 0);

    // A key of spaces is a key, sent as it stands.
    ASSERT_TRUE(credentials->save("  k  ", "svc", "acct"));
    server.script("/v1/chat/completions", FakeChatServer::chatReply("ok"));
    ASSERT_TRUE(summarize("text", remote(server.origin() + "/v1")).ok());
    // The three spaces after Bearer are the separator and the key's own two; the two at the end
    // must survive as well.
    EXPECT_EQ(server.http().requests().back().header("authorization"), "Bearer   k  ");
}

TEST_F(RemoteSummaryProviderTest, ModelList)
{
    RemoteSummaryProvider provider(transport);
    server.script("/v1/models", FakeChatServer::status(200, R"({"data":[{"id":"b"},{"id":"a"},{"id":"b"},{"id":"C"}]})"));
    auto models = runNow(context, provider.modelIDs(remote(server.origin() + "/v1"), credentials));
    ASSERT_TRUE(models.ok());
    // Sorted by byte value, which puts the capital C before a, and the repeated b is kept.
    EXPECT_EQ(models.value(), (std::vector<std::string>{"C", "a", "b", "b"}));
    const auto request = server.http().requests().back();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v1/models");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + kKey);

    // A reply without a data list is an accepted connection check with a count of 0, not an error.
    server.script("/v1/models", FakeChatServer::status(200, R"({"object":"list"})"));
    auto check = runNow(context, provider.checkConnection(remote(server.origin() + "/v1/"), credentials));
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(check.value(), (RemoteSummaryProvider::ConnectionCheck{true, 0}));

    // One entry without an id spoils the whole list; it is not dropped to save the others.
    server.script("/v1/models", FakeChatServer::status(200, R"({"data":[{"id":"a"},{"name":"b"}]})"));
    auto broken = runNow(context, provider.modelIDs(remote(server.origin() + "/v1"), credentials));
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(std::get<SummaryFailure>(broken.error()),
              (SummaryFailure{SummaryFailureCode::remoteInvalidResponse, "模型列表格式无法解析。"}));

    server.script("/v1/models", FakeChatServer::status(503));
    auto down = runNow(context, provider.checkConnection(remote(server.origin() + "/v1"), credentials));
    ASSERT_FALSE(down.ok());
    EXPECT_EQ(std::get<SummaryFailure>(down.error()).message, "获取模型列表失败：服务端错误（HTTP 503），请稍后重试。");
}

// The transport's redirect loop and fence, through the provider where the
// outcome is a provider text.
class SummaryTransportTest : public RemoteSummaryProviderTest {
protected:
    // send lets the host of its own request through the fence before it connects. exchange, which
    // a test below calls directly, does not, and is refused for a host that has not been let in.
    SummaryHTTPResult send(SummaryHTTPRequest request) { return runNow(context, transport->send(std::move(request))); }

    // Carries headers and a body, so a test can see whether each of them survives a redirect.
    SummaryHTTPRequest post(const std::string& target) const
    {
        return {url(target), "POST", {{"Authorization", "Bearer k"}, {"Content-Type", "application/json"}}, "{\"a\":1}", 10};
    }
};

TEST_F(SummaryTransportTest, ASameHostRedirectKeepsMethodBodyAndHeaders)
{
    server.script("/v1/a", FakeChatServer::redirect(302, server.origin() + "/v1/b"));
    server.script("/v1/b", FakeChatServer::redirect(307, "c?x=1"));  // relative to /v1/b
    server.script("/v1/c", FakeChatServer::status(200, "done"));
    auto result = send(post(server.origin() + "/v1/a"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->statusCode, 200);
    EXPECT_EQ(result->body, "done");
    const auto requests = server.http().requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].target, "/v1/c?x=1");
    // A POST answered by 302 is commonly repeated as a GET without its body, by libcurl's own
    // redirect handling too. Here all three requests must be alike, or the service behind the
    // redirect would get no prompt.
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, "{\"a\":1}");
        EXPECT_EQ(request.header("authorization"), "Bearer k");
    }
}

TEST_F(SummaryTransportTest, RefusedRedirectsComeBackAsTheirResponse)
{
    // 127.0.0.1 and localhost are two hosts, though both are this machine.
    server.script("/v1/chat/completions", FakeChatServer::redirect(302, server.localhostOrigin() + "/v1/chat/completions"));
    EXPECT_EQ(failureOf(summarize("text", remote(server.origin() + "/v1"))),
              (SummaryFailure{SummaryFailureCode::redirectBlocked,
                              "生成摘要失败：已阻止跳转到其他主机（HTTP 302），请检查服务地址。"}));
    // One request in all, to the first host: the redirect was not followed, so the key did not
    // travel to the second name.
    EXPECT_EQ(server.http().requests().size(), 1u);

    server.script("/v1/x", FakeChatServer::status(303));  // no Location to follow
    auto result = send(post(server.origin() + "/v1/x"));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->statusCode, 303);
    EXPECT_EQ(server.http().requests().size(), 2u);
}

TEST_F(SummaryTransportTest, SixRedirectsAreTooMany)
{
    // /r0 leads to /r1 and so on until /r5 leads to /r6, for which nothing is scripted. The
    // requests for /r0 to /r5 are the six counted below; the sixth redirect ends the chain with an
    // error before /r6 is asked for.
    for (int hop = 0; hop < 6; ++hop) {
        server.script("/r" + std::to_string(hop), FakeChatServer::redirect(302, "/r" + std::to_string(hop + 1)));
    }
    auto result = send(post(server.origin() + "/r0"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().failure, (SummaryFailure{SummaryFailureCode::networkError, "重定向次数过多。"}));
    EXPECT_EQ(server.http().requests().size(), 6u);
}

TEST_F(SummaryTransportTest, TheFenceRefusesBeforeConnecting)
{
    const SummaryFailure fenced{SummaryFailureCode::redirectBlocked, "已阻止把请求发送到未配置的主机（重定向保护）。"};
    // SetUp has emptied the fence, so even the test's own loopback server is an unknown host to
    // exchange.
    auto unregistered = runNow(context, transport->exchange(post(server.origin() + "/v1")));
    ASSERT_FALSE(unregistered.ok());
    EXPECT_EQ(unregistered.error().failure, fenced);

    // Plain http to a name that is not a loopback host, even one that leads here.
    CurlSummaryTransport resolving({{"summaries.test:" + server.origin().substr(server.origin().rfind(':') + 1) + ":127.0.0.1"}, {}});
    // The override has libcurl's host:port:address form, with the port taken from behind the last
    // colon of the origin. The name would therefore reach the running server, so the zero
    // connections checked below show that the refusal came first and not that the lookup failed.
    auto plain = runNow(context, resolving.send(post("http://summaries.test:" + server.origin().substr(server.origin().rfind(':') + 1) + "/v1")));
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error().failure, fenced);
    EXPECT_EQ(server.http().connectionCount(), 0);

    // Once contacted, a host stays allowed.
    ASSERT_TRUE(send(post(server.origin() + "/v1")).ok());
    EXPECT_TRUE(runNow(context, transport->exchange(post(server.origin() + "/v1"))).ok());
}

// A listener on one of this machine's addresses that is not a loopback address,
// counting the bytes that reach it.
class OutsideListener {
public:
    // Takes the first IPv4 address outside loopback, listens there on a port the kernel picks, and
    // starts a thread that serves one connection. When a step fails, address_ ends up empty and no
    // thread is started; ready() reports that, and must be asked before address() and port() are
    // used.
    OutsideListener()
    {
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0) return;
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            // An interface without an address has a null ifa_addr, so that check has to come
            // before the family is read.
            if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
            const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) continue;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
            address_ = text;
            // Copied whole, because address points into the list that freeifaddrs releases.
            bind_ = *address;
            break;
        }
        ::freeifaddrs(list);
        if (address_.empty()) return;
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the kernel choose a free one; getsockname writes the choice back into bind_.
        bind_.sin_port = 0;
        socklen_t length = sizeof bind_;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&bind_), sizeof bind_) != 0 || ::listen(listener_, 4) != 0) {
            address_.clear();
            return;
        }
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bind_), &length);
        port_ = ntohs(bind_.sin_port);
        thread_ = std::thread([this] {
            // Returns a negative value when the destructor shuts the listener down before a client
            // has come, which lets the thread end.
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            char buffer[512];
            // recv gives 0 when the peer closes and -1 on an error, and both end the loop.
            // accepted_ is set only afterwards, so whoever sees it true can take bytes_ as final.
            for (ssize_t count; (count = ::recv(client, buffer, sizeof buffer, 0)) > 0;) bytes_ += static_cast<int>(count);
            ::close(client);
            accepted_ = true;
        });
    }
    ~OutsideListener()
    {
        // The order matters: shutdown wakes a thread that still waits in accept, join waits until
        // it has finished, and only then is the descriptor closed, so the thread cannot use a
        // number that has been given to another file.
        if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
    }

    bool ready() const { return !address_.empty(); }
    const std::string& address() const { return address_; }
    int port() const { return port_; }
    // Turns true when the one client has come and gone, not at the moment it connects.
    bool accepted() const { return accepted_; }
    int bytes() const { return bytes_; }

private:
    std::string address_;
    sockaddr_in bind_{};
    int listener_ = -1;
    int port_ = 0;
    std::atomic<int> bytes_{0};
    std::atomic<bool> accepted_{false};
    std::thread thread_;
};

TEST_F(SummaryTransportTest, LocalhostThatLeadsElsewhereIsFencedBeforeAnyByte)
{
    OutsideListener outside;
    if (!outside.ready()) GTEST_SKIP() << "this machine has no address besides loopback";
    const std::string port = std::to_string(outside.port());
    // Makes localhost lead to the outside address. The name alone looks like loopback, so the
    // fence has to judge the address that the connection really reaches.
    CurlSummaryTransport resolving({{"localhost:" + port + ":" + outside.address()}, {}});
    auto result = runNow(context, resolving.send(post("http://localhost:" + port + "/v1/chat/completions")));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().failure,
              (SummaryFailure{SummaryFailureCode::redirectBlocked, "已阻止把请求发送到未配置的主机（重定向保护）。"}));
    // The connection does get made and closed again; what must not happen is that a byte of the
    // request follows it. Waiting for accepted() makes the count below final.
    ASSERT_TRUE(eventually([&] { return outside.accepted(); }));
    EXPECT_EQ(outside.bytes(), 0);
}

TEST_F(SummaryTransportTest, LoopbackRequestsBypassTheProxy)
{
    sorvane::test::LoopbackHttpServer proxy;
    // Ties the proxy variables to this scope, so they are gone however the test ends and later
    // tests in the process do not run into the closed proxy. They are unset, not put back to
    // earlier values.
    struct ProxyVariable {
        explicit ProxyVariable(const std::string& value)
        {
            // libcurl reads http_proxy in lower case only, while it accepts the other two in upper
            // case.
            for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) ::setenv(name, value.c_str(), 1);
        }
        ~ProxyVariable()
        {
            for (const char* name : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) ::unsetenv(name);
        }
    } variable(proxy.origin());
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    server.script("/v1/chat/completions", FakeChatServer::chatReply("ok"));
    EXPECT_TRUE(summarize("text", remote(server.origin() + "/v1")).ok());
    EXPECT_EQ(server.http().requests().size(), 1u);
    EXPECT_EQ(proxy.connectionCount(), 0);
}

// HTTPS to a name of its own, resolved to the loopback server through the
// transport's seam, trusting only the authority the test made.
class SummaryHttpsTest : public SummaryTransportTest {
protected:
    // Declared before tls, which puts its authority file here: members are built in this order and
    // destroyed in reverse, so the folder outlives the server.
    sorvane::test::TempDir folder;
    // The targets in the order the handler saw them. The handler appends while the server is
    // answering, so a test reads this only after its exchange has ended.
    std::vector<std::string> paths;
    sorvane::test::LoopbackTlsServer tls{"summaries.test", (folder.path() / "ca.pem").string(), [this](const auto& request) {
                                             paths.push_back(request.target);
                                             // Leads from HTTPS to plain HTTP under the same host
                                             // name, so only the change of scheme and port sets
                                             // the redirect apart.
                                             if (request.target == "/v1/down") {
                                                 return FakeChatServer::redirect(302, "http://summaries.test:" + std::to_string(plainPort()) + "/v1/plain");
                                             }
                                             return FakeChatServer::chatReply("安全");
                                         }};

    int plainPort() const { return std::stoi(server.origin().substr(server.origin().rfind(':') + 1)); }
    std::string base() const { return "https://summaries.test:" + std::to_string(tls.port()); }
    // Resolves the name for the plain port as well as the TLS one. A redirect down to http would
    // then really reach a server if it were followed, which makes a connection count of 0
    // meaningful.
    CurlSummaryTransport trusting(bool withAuthority) const
    {
        return CurlSummaryTransport({{"summaries.test:" + std::to_string(tls.port()) + ":127.0.0.1",
                                      "summaries.test:" + std::to_string(plainPort()) + ":127.0.0.1"},
                                     withAuthority ? tls.caFile() : std::string()});  // without: the system trust store
    }
};

TEST_F(SummaryHttpsTest, VerifiedHttpsReachesTheService)
{
    auto secure = std::make_shared<CurlSummaryTransport>(trusting(true));
    // summarize hands the fixture's transport to its provider, so replacing it here sends the call
    // through the one that trusts the test's authority.
    transport = secure;
    auto result = summarize("text", remote(base() + "/v1"));
    ASSERT_TRUE(result.ok()) << (result.ok() ? "" : std::get<SummaryFailure>(result.error()).message);
    EXPECT_EQ(result.value(), "安全");
    ASSERT_EQ(tls.requests().size(), 1u);
    EXPECT_EQ(tls.requests()[0].header("authorization"), std::string("Bearer ") + kKey);
}

TEST_F(SummaryHttpsTest, WithoutTheAuthorityTheConnectionFails)
{
    transport = std::make_shared<CurlSummaryTransport>(trusting(false));
    const auto failure = failureOf(summarize("text", remote(base() + "/v1")));
    EXPECT_EQ(failure.code, SummaryFailureCode::networkError);
    // The TLS handshake has to fail before HTTP begins, so no request, and no key inside one, gets
    // as far as the server.
    EXPECT_TRUE(tls.requests().empty());
}

TEST_F(SummaryHttpsTest, HttpsToPlainHttpIsRefused)
{
    auto secure = trusting(true);
    auto result = runNow(context, secure.send(post(base() + "/v1/down")));
    ASSERT_TRUE(result.ok());
    // A refused redirect is not a transport error: the 302 itself comes back as the result, as it
    // does for a redirect to another host.
    EXPECT_EQ(result->statusCode, 302);
    EXPECT_EQ(paths, (std::vector<std::string>{"/v1/down"}));
    EXPECT_EQ(server.http().connectionCount(), 0);
}

}  // namespace
}  // namespace sorvane::workspace
