/*
 * Runs the GitHub stars client against loopback HTTP servers and checks the requests it sends, the
 * results it returns and the waits it asks for. A test scripts replies for a path, drives a client
 * coroutine to its end, usually through the fixture's value() or failure(), then reads the
 * requests the server recorded. The fixture's clock is fixed and its sleep just notes the
 * duration, so waits can be compared as numbers. Tests that change the policy do so before
 * client() hands it over.
 */
#include "workspace/github/GitHubStarsClient.h"
#include "workspace/github/StarsImportError.h"

#include "FakeGitHubAPI.h"
#include "StarsTestSupport.h"
#include "platform/concurrency/Clock.h"

#include <asio/error.hpp>

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

using namespace std::chrono_literals;
using concurrency::ManualMainLoop;
using sorvane::test::LoopbackHttpServer;
using test::json;
using test::Reply;
using test::scripted;
using test::starItem;
using test::starPage;

// Noon UTC on 1 June 2025, or 1748779200 in Unix seconds. Reset headers in RateLimits are built
// from it, so the waits don't depend on the day of the run.
const auto fixedNow = std::chrono::sys_days(std::chrono::year(2025) / 6 / 1) + 12h;

long long epoch(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

// gtest builds a new fixture for each test, so servers, policy and logs start fresh. Clients from
// client() hold callbacks that capture the fixture and must not outlive it.
class StarsClient : public testing::Test {
protected:
    StarsClient() {
        // libcurl takes proxy settings from the environment. Without this, a configured proxy
        // would get the loopback requests and the scripted servers would see none.
        setenv("NO_PROXY", "127.0.0.1,127.0.0.2,127.0.0.3,localhost", 1);
        policy.trustedHostSuffixes = {"127.0.0.3"};
        policy.retryBackoffBase = 0.01;
        policy.secondaryMinimumWait = 0.05;
        // The longest rate-limit wait the client may sit out. Beyond it the call fails instead, as
        // RateLimits shows with 601 seconds against 5.
        policy.rateLimitMaxWait = 1;
    }

    GitHubStarsClient client(std::optional<std::string> token = std::string("SECRET")) {
        StarsClientTiming timing;
        timing.now = [] { return fixedNow; };
        // An asio awaitable starts when it is awaited, not when the lambda is called, so the
        // closure must still exist then for the captured pointer to be read. The duration is
        // passed by value and lives in the coroutine frame.
        timing.sleep = [this](std::chrono::duration<double> duration) -> asio::awaitable<void> {
            sleeps.push_back(duration.count());
            co_return;
        };
        // The real jitter is kept, so the back-off test compares against ranges and not single
        // numbers.
        timing.jitter = StarsClientTiming::system().jitter;
        return GitHubStarsClient(
            transport, api.origin(), std::make_shared<StaticStarsTokenProvider>(std::move(token)), policy,
            [this](double seconds, const std::string& explanation) { waits.emplace_back(seconds, explanation); }, timing);
    }

    // Runs the operation to its end and returns the result. An import failure is reported with its
    // text, another exception as a missing value; the test then goes on with a default object.
    template <class T>
    T value(asio::awaitable<T> operation) {
        auto finished = test::finish(main, std::move(operation));
        if (auto failure = test::thrown<StarsImportFailure>(*finished)) ADD_FAILURE() << failure->what();
        EXPECT_TRUE(finished->value);
        return finished->value.value_or(T{});
    }

    // The counterpart of value() for calls that should fail. It gives nullopt both on success and
    // when some other exception type was thrown, so comparing with an expected error catches
    // either case.
    template <class T>
    std::optional<StarsImportError> failure(asio::awaitable<T> operation) {
        auto finished = test::finish(main, std::move(operation));
        auto error = test::thrown<StarsImportFailure>(*finished);
        return error ? std::optional(error->error()) : std::nullopt;
    }

    ManualMainLoop main;
    std::shared_ptr<CurlStarsTransport> transport = std::make_shared<CurlStarsTransport>();
    StarsRequestPolicy policy;
    LoopbackHttpServer api;
    // Same address as api but another port, hence another origin. Redirects uses it to show that a
    // matching host alone doesn't earn the token.
    LoopbackHttpServer apiOtherPort;
    LoopbackHttpServer untrusted{"127.0.0.2"};
    LoopbackHttpServer trusted{"127.0.0.3"};
    std::vector<double> sleeps;
    std::vector<std::pair<double, std::string>> waits;
};

TEST_F(StarsClient, FirstPageRequestAndPagination) {
    api.route("/users/octo/starred", [&](const LoopbackHttpServer::Request& request) {
        // The leading question mark matters: the first request ends in ?per_page=2, which contains
        // page=2 but not ?page=2, so it falls through to the first page's reply.
        if (request.target.find("?page=3") != std::string::npos) return json(starPage({starItem(5, "e/e")}));
        if (request.target.find("?page=2") != std::string::npos) {
            return json(starPage({starItem(3, "c/c"), starItem(4, "d/d")}),
                        {{"Link", "<" + api.url("/users/octo/starred?page=3&per_page=2") + ">; rel=\"next\""}});
        }
        return json(starPage({starItem(1, "a/a"), starItem(2, "b/b")}),
                    {{"Link", "<" + api.url("/users/octo/starred?page=2&per_page=2") + ">; rel=\"next\", <" +
                                  api.url("/users/octo/starred?page=3&per_page=2") + ">; rel=\"last\""},
                     {"X-RateLimit-Limit", "60"},
                     {"X-RateLimit-Remaining", "57"},
                     {"X-RateLimit-Used", "3"},
                     {"X-RateLimit-Reset", "1750000000"}});
    });
    auto stars = client();
    auto first = value(stars.starListPage(std::string("octo"), 2));
    ASSERT_EQ(first.items.size(), 2u);
    EXPECT_EQ(first.items[0].repo.fullName, "a/a");
    EXPECT_EQ(first.items[0].starredAt, "2024-01-01T00:00:00Z");
    EXPECT_EQ(first.nextURL, api.url("/users/octo/starred?page=2&per_page=2"));
    ASSERT_TRUE(first.rateLimit);
    EXPECT_EQ(first.rateLimit->limit, 60);
    EXPECT_EQ(first.rateLimit->remaining, 57);
    EXPECT_EQ(first.rateLimit->used, 3);
    EXPECT_EQ(epoch(*first.rateLimit->reset), 1750000000);

    auto second = value(stars.starListPage(*first.nextURL));
    auto third = value(stars.starListPage(*second.nextURL));
    EXPECT_EQ(second.items.size(), 2u);
    EXPECT_EQ(third.items.size(), 1u);
    EXPECT_FALSE(third.nextURL);

    const auto requests = api.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/users/octo/starred?per_page=2");
    // GitHub adds starred_at to list entries for this media type; otherwise it returns bare
    // repositories.
    EXPECT_EQ(requests[0].header("accept"), "application/vnd.github.star+json");
    EXPECT_EQ(requests[0].header("user-agent"), "SorvaneNext-StarsImport/1.0");
    EXPECT_EQ(requests[0].header("x-github-api-version"), "2026-03-10");
    for (const auto& request : requests) EXPECT_EQ(request.header("authorization"), "Bearer SECRET");
    // Lists are requested without a condition, which is why StatusMappingOfPages expects a 304 to
    // be malformed.
    EXPECT_EQ(requests[0].headers.count("if-none-match"), 0u);
}

TEST_F(StarsClient, PageSizeIsClamped) {
    auto stars = client();
    // The size is held to 1 through 100: 0 and -3 are sent as 1, 250 as 100, and 100 is unchanged.
    for (auto [asked, sent] : {std::pair{0, 1}, {-3, 1}, {250, 100}, {100, 100}}) {
        api.route("/users/octo/starred", scripted({json("[]")}));
        value(stars.starListPage(std::string("octo"), asked));
        EXPECT_EQ(api.requests().back().target, "/users/octo/starred?per_page=" + std::to_string(sent));
    }
}

TEST_F(StarsClient, NextLinksElsewhereAreRefusedUnsent) {
    auto stars = client();
    // A next link must match the API's whole origin. The first has another host, the second the
    // right host under https, and the relative one has no host, so its error carries an empty
    // name.
    EXPECT_EQ(failure(stars.starListPage(untrusted.url("/users/octo/starred?page=2"))),
              StarsImportError::paginationLinkInvalid("127.0.0.2"));
    EXPECT_EQ(failure(stars.starListPage(std::string("https://127.0.0.1/users/octo/starred?page=2"))),
              StarsImportError::paginationLinkInvalid("127.0.0.1"));
    EXPECT_EQ(failure(stars.starListPage(std::string("/relative?page=2"))), StarsImportError::paginationLinkInvalid(""));
    EXPECT_TRUE(untrusted.requests().empty());
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(StarsClient, StatusMappingOfPages) {
    auto stars = client();
    struct Case {
        int status;
        StarsImportError first;
        StarsImportError following;
    };
    // A 404 on a next link has no user name to report, so that error holds an empty one. The 301
    // has no Location header and ends as an API error. The body's message appears in none of the
    // expected errors.
    const Case cases[] = {
        {401, StarsImportError::unauthorized(), StarsImportError::unauthorized()},
        {403, StarsImportError::forbidden(std::nullopt), StarsImportError::forbidden(std::nullopt)},
        {404, StarsImportError::userNotFound("octo"), StarsImportError::userNotFound("")},
        {304, StarsImportError::malformedResponse("未携带条件请求头却收到 304（星标列表）"),
         StarsImportError::malformedResponse("未携带条件请求头却收到 304（星标列表）")},
        {422, StarsImportError::apiError(422, std::nullopt), StarsImportError::apiError(422, std::nullopt)},
        {301, StarsImportError::apiError(301, std::nullopt), StarsImportError::apiError(301, std::nullopt)},
    };
    for (const auto& c : cases) {
        // One scripted reply serves both calls below, as the last entry of a script repeats.
        api.route("/users/octo/starred", scripted({json(R"({"message":"m"})", {}, c.status)}));
        EXPECT_EQ(failure(stars.starListPage(std::string("octo"), 10)), c.first) << c.status;
        EXPECT_EQ(failure(stars.starListPage(api.url("/users/octo/starred?page=2"))), c.following) << c.status;
    }
}

TEST_F(StarsClient, DecodesBothListShapes) {
    // Bare repository objects have no star time, so starredAt stays empty. A numeric name is
    // dropped without failing its entry; an absent full_name is built from owner login and name,
    // giving a/b.
    const auto items = GitHubStarsClient::decodeStarList(
        R"([{"id":1,"name":7,"full_name":"a/b","description":null},{"id":2,"name":"b","owner":{"login":"a"}}])");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[0].starredAt);
    EXPECT_FALSE(items[0].repo.name);
    EXPECT_EQ(items[0].repo.fullName, "a/b");
    EXPECT_EQ(items[1].repo.fullName, "a/b");
    EXPECT_TRUE(GitHubStarsClient::decodeStarList("[]").empty());

    // Decoding must throw for an empty full_name with nothing to rebuild it from, an entry without
    // id, an object in place of the array, text that isn't JSON, and a wrapped entry whose repo
    // has no id.
    for (const char* bad : {R"([{"id":1,"full_name":""}])", R"([{"full_name":"a/b"}])", R"({"id":1})", "nope",
                            R"([{"starred_at":"t","repo":{"full_name":"a/b"}}])"}) {
        try {
            GitHubStarsClient::decodeStarList(bad);
            ADD_FAILURE() << bad;
        } catch (const StarsImportFailure& error) {
            EXPECT_EQ(error.error(), StarsImportError::malformedResponse("星标列表不是有效的 JSON 数组")) << bad;
        }
    }
}

TEST_F(StarsClient, LinkHeaders) {
    EXPECT_EQ(GitHubStarsClient::parseLinkHeader(R"(<https://a/p1>; rel="prev", <https://a/p9>; rel="last")").count("next"),
              0u);
    // When a relation occurs twice the later link wins. Relation values are lower-cased, so NEXT
    // lands under next.
    EXPECT_EQ(GitHubStarsClient::parseLinkHeader(R"(<https://a/1>; rel="next", <https://a/2>; rel=NEXT)").at("next"),
              "https://a/2");
    // A parameter between the address and rel hides the link.
    EXPECT_EQ(GitHubStarsClient::parseLinkHeader(R"(<https://a/1>; title="x"; rel="next")").count("next"), 0u);
    // Quotes are optional, and of several relations in one value the first counts, so "next last"
    // yields next. The address starts at the first opening bracket, stray characters included. An
    // empty address or a link without rel is skipped and later links are still read. Unlike the
    // relation's value, the parameter name is case-sensitive, so REL gives nothing.
    const struct {
        std::string header;
        std::map<std::string, std::string> links;
    } cases[] = {
        {"<https://a/1>;rel=next", {{"next", "https://a/1"}}},
        {"<https://a/1> \t; rel=\"next last\"", {{"next", "https://a/1"}}},
        {"< <https://a/1>; rel=next", {{"next", " <https://a/1"}}},
        {"<>; rel=next, <https://a/2>; rel=prev", {{"prev", "https://a/2"}}},
        {"<https://a/1>; rel=\"; rel=next", {}},
        {"<https://a/1>, <https://a/2>; rel=next", {{"next", "https://a/2"}}},
        {"<https://a/1>; REL=next", {}},
    };
    for (const auto& [header, links] : cases) EXPECT_EQ(GitHubStarsClient::parseLinkHeader(header), links) << header;
    // Long headers from the server are read without exhausting the stack.
    const std::string longURL = "https://a/" + std::string(60000, 'p');
    EXPECT_EQ(GitHubStarsClient::parseLinkHeader("<" + longURL + ">; rel=\"next\"")["next"], longURL);
    EXPECT_EQ(GitHubStarsClient::parseLinkHeader(std::string(60000, '<') + "x>; rel=").count("next"), 0u);
}

TEST_F(StarsClient, RateLimitHeaders) {
    EXPECT_EQ(GitHubStarsClient::parseRateLimit(StarsHTTPResponse(200, {}, "")), std::nullopt);
    // Fields are parsed one by one: a leading space makes 5 unreadable and leaves remaining empty,
    // a plus sign is accepted, and 1e3 is read as 1000.
    auto info = GitHubStarsClient::parseRateLimit(
        StarsHTTPResponse(200, {{"x-ratelimit-remaining", " 5"}, {"x-ratelimit-limit", "+60"}, {"x-ratelimit-reset", "1e3"}}, ""));
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->remaining);
    EXPECT_EQ(info->limit, 60);
    EXPECT_EQ(epoch(*info->reset), 1000);
    // A lone header that can't be parsed counts the same as none.
    EXPECT_EQ(GitHubStarsClient::parseRateLimit(StarsHTTPResponse(200, {{"x-ratelimit-reset", " 1"}}, "")), std::nullopt);
}

TEST_F(StarsClient, Readmes) {
    auto stars = client();
    api.route("/repos/a/b/readme", scripted({Reply{.headers = {{"ETag", "W/\"e1\""}}, .body = "ok \xff!"},
                                             Reply{.status = 304}, Reply{.status = 304}, Reply{.status = 404}}));
    auto content = value(stars.readme("a", "b", std::nullopt));
    // The lone 0xFF byte is not valid UTF-8 and comes back as U+FFFD, bytes EF BF BD, with the
    // text around it kept.
    EXPECT_EQ(content.kind, ReadmeResult::Kind(ReadmeResult::Content{"ok \xEF\xBF\xBD!"}));
    EXPECT_EQ(content.etag, "W/\"e1\"");
    EXPECT_EQ(api.requests().back().header("accept"), "application/vnd.github.raw+json");

    auto notModified = value(stars.readme("a", "b", std::string("W/\"e1\"")));
    EXPECT_EQ(notModified.kind, ReadmeResult::Kind(ReadmeResult::NotModified{}));
    // The 304 carries no ETag header, so this is the tag the caller passed in.
    EXPECT_EQ(notModified.etag, "W/\"e1\"");
    EXPECT_EQ(api.requests().back().header("if-none-match"), "W/\"e1\"");
    // An unconditional readme request accepts a 304, unlike a list request; with no tag sent there
    // is none to return.
    EXPECT_EQ(value(stars.readme("a", "b", std::nullopt)).etag, std::nullopt);

    auto missing = value(stars.readme("a", "b", std::string("x")));
    EXPECT_EQ(missing.kind, ReadmeResult::Kind(ReadmeResult::NotFound{}));
    EXPECT_FALSE(missing.etag);
}

// Only GitHub's notice of a blocked repository is kept from a README 403;
// every other 403 reads as before, with no server text.
TEST_F(StarsClient, AReadmeRefusalKeepsOnlyTheNoticeOfABlockedRepository) {
    auto stars = client();
    // The notice is matched without regard to case and kept in the server's own spelling. It is
    // looked for in message alone, so the same words under reason give no text.
    const std::pair<std::string, StarsImportError> cases[] = {
        {R"({"message":"Repository access blocked","block":{"reason":"tos"}})",
         StarsImportError::forbidden("Repository access blocked")},
        {R"({"message":"repository access blocked"})", StarsImportError::forbidden("repository access blocked")},
        {R"({"message":"Resource not accessible"})", StarsImportError::forbidden(std::nullopt)},
        {R"({"reason":"Repository access blocked"})", StarsImportError::forbidden(std::nullopt)},
        {"{}", StarsImportError::forbidden(std::nullopt)},
    };
    for (const auto& [body, expected] : cases) {
        api.route("/repos/a/b/readme", scripted({json(body, {}, 403)}));
        const auto error = failure(stars.readme("a", "b", std::nullopt));
        ASSERT_TRUE(error) << body;
        EXPECT_EQ(*error, expected) << body;
        EXPECT_EQ(isRepositoryAccessBlocked(*error), expected.message.has_value()) << body;
    }
}

TEST_F(StarsClient, BlankTokenSendsNoAuthorization) {
    api.route("/users/octo/starred", scripted({json("[]")}));
    // A token of nothing but whitespace counts as no token, so the header is left out.
    auto stars = client(std::string(" \n\t"));
    value(stars.starListPage(std::string("octo"), 1));
    EXPECT_EQ(api.requests().back().headers.count("authorization"), 0u);
}

TEST_F(StarsClient, Redirects) {
    trusted.route("/r", scripted({Reply{.status = 302, .headers = {{"Location", api.url("/done")}}}}));
    apiOtherPort.route("/p", scripted({Reply{.status = 307, .headers = {{"Location", api.url("/done")}}}}));
    api.route("/done", scripted({json("[]")}));
    auto stars = client();

    api.route("/users/octo/starred", scripted({Reply{.status = 302, .headers = {{"Location", "/done?x=1"}}}}));
    value(stars.starListPage(std::string("octo"), 1));
    auto requests = api.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/done?x=1");
    EXPECT_EQ(requests[1].header("authorization"), "Bearer SECRET");

    api.route("/users/octo/starred", scripted({Reply{.status = 302, .headers = {{"Location", trusted.url("/r")}}}}));
    value(stars.starListPage(std::string("octo"), 1));
    ASSERT_EQ(trusted.requests().size(), 1u);
    EXPECT_EQ(trusted.requests()[0].headers.count("authorization"), 0u);
    EXPECT_EQ(api.requests().back().header("authorization"), "Bearer SECRET");

    api.route("/users/octo/starred", scripted({Reply{.status = 302, .headers = {{"Location", apiOtherPort.url("/p")}}}}));
    value(stars.starListPage(std::string("octo"), 1));
    ASSERT_EQ(apiOtherPort.requests().size(), 1u);
    EXPECT_EQ(apiOtherPort.requests()[0].headers.count("authorization"), 0u);

    api.route("/users/octo/starred", scripted({Reply{.status = 302, .headers = {{"Location", untrusted.url("/x")}}}}));
    EXPECT_EQ(failure(stars.starListPage(std::string("octo"), 1)), StarsImportError::untrustedRedirect("127.0.0.2"));
    EXPECT_TRUE(untrusted.requests().empty());
}

TEST_F(StarsClient, RedirectLimit) {
    auto stars = client();
    for (int i = 0; i < 6; ++i) {
        api.route("/hop" + std::to_string(i),
                  scripted({Reply{.status = 301, .headers = {{"Location", "/hop" + std::to_string(i + 1)}}}}));
    }
    api.route("/hop6", scripted({json("[]")}));
    // Ends the chain at hop5 for now: the start leads to hop1 and four more hops follow, five
    // redirects in total.
    api.route("/hop5", scripted({json("[]")}));
    api.route("/users/octo/starred", scripted({Reply{.status = 302, .headers = {{"Location", "/hop1"}}}}));
    value(stars.starListPage(std::string("octo"), 1));  // five redirects
    api.route("/hop5", scripted({Reply{.status = 308, .headers = {{"Location", "/hop6"}}}}));
    const auto before = api.requests().size();
    // With hop5 redirecting too, the sixth redirect is refused unsent: the log gains the starting
    // request and hop1 to hop5, six requests.
    EXPECT_EQ(failure(stars.starListPage(std::string("octo"), 1)), StarsImportError::tooManyRedirects());
    EXPECT_EQ(api.requests().size() - before, 6u);
}

TEST_F(StarsClient, ETagIsDroppedAfterARedirectAndKeptOnRetries) {
    auto stars = client();
    api.route("/repos/a/b/readme", scripted({Reply{.status = 302, .headers = {{"Location", "/elsewhere"}}}}));
    api.route("/elsewhere", scripted({Reply{.status = 304}}));
    // The tag describes the original address, so /elsewhere doesn't get it. The unconditional 304
    // from there is still a valid result.
    value(stars.readme("a", "b", std::string("\"e\"")));
    auto requests = api.requests();
    EXPECT_EQ(requests[0].header("if-none-match"), "\"e\"");
    EXPECT_EQ(requests[1].headers.count("if-none-match"), 0u);

    // Retries go to the same address, so the tag stays. This one call adds three requests to the
    // two already logged, at indices 2 to 4.
    api.route("/repos/a/b/readme", scripted({json("{}", {}, 503), Reply{.status = 429}, Reply{.status = 304}}));
    value(stars.readme("a", "b", std::string("\"e\"")));
    requests = api.requests();
    ASSERT_EQ(requests.size(), 5u);
    for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(requests[i].header("if-none-match"), "\"e\"") << i;
}

TEST_F(StarsClient, ServerErrorsAreRetriedWithBackoff) {
    // The ranges below rest on the default back-off base, not the fixture's tiny one.
    policy = StarsRequestPolicy{};
    auto stars = client();
    api.route("/users/octo/starred", scripted({json("{}", {}, 503), json("{}", {}, 502), json("[]")}));
    value(stars.starListPage(std::string("octo"), 1));
    ASSERT_EQ(sleeps.size(), 2u);
    // The wait starts at 0.5 and doubles, with up to 0.25 of jitter on top: 0.5 to 0.75, then 1.0
    // to 1.25.
    EXPECT_GE(sleeps[0], 0.5);
    EXPECT_LE(sleeps[0], 0.75);
    EXPECT_GE(sleeps[1], 1.0);
    EXPECT_LE(sleeps[1], 1.25);
    EXPECT_EQ(api.requests().size(), 3u);
}

TEST_F(StarsClient, ServerErrorsRunOutWithTheTokenRedacted) {
    auto stars = client();
    // The 503 repeats until the attempts run out: one request and two retries. The final error
    // keeps the server's message, with both occurrences of the token replaced by a marker that
    // means redacted.
    api.route("/users/octo/starred", scripted({json(R"({"message":"bad token SECRET, really SECRET"})", {}, 503)}));
    EXPECT_EQ(failure(stars.starListPage(std::string("octo"), 1)),
              StarsImportError::apiError(503, "bad token «已脱敏», really «已脱敏»"));
    EXPECT_EQ(api.requests().size(), 3u);
    api.route("/users/octo/starred", scripted({json("{}", {}, 501)}));
    EXPECT_EQ(failure(stars.starListPage(std::string("octo"), 1)), StarsImportError::apiError(501, std::nullopt));
}

TEST_F(StarsClient, RetryAfterOnServerErrorsIsHonouredUpToTheCap) {
    policy = StarsRequestPolicy{};
    auto stars = client();
    // Retry-After replaces the computed back-off and gets no jitter, so the sleeps compare
    // exactly: 30 is used as given and 600 is cut to 120.
    api.route("/users/octo/starred", scripted({json("{}", {{"Retry-After", "30"}}, 503), json("[]")}));
    value(stars.starListPage(std::string("octo"), 1));
    api.route("/users/octo/starred", scripted({json("{}", {{"Retry-After", "600"}}, 500), json("[]")}));
    value(stars.starListPage(std::string("octo"), 1));
    EXPECT_EQ(sleeps, (std::vector<double>{30, 120}));
}

TEST_F(StarsClient, RateLimits) {
    policy.rateLimitMaxWait = 5;
    auto stars = client();
    const auto resetIn = [](int seconds) { return std::to_string(epoch(fixedNow) + seconds); };

    // Remaining 0 marks the primary limit. The wait is the time to reset plus one second, 1 + 1 =
    // 2, which fits under the ceiling of 5, so the client waits and retries.
    api.route("/users/octo/starred",
              scripted({json(R"({"message":"API rate limit exceeded"})",
                             {{"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", resetIn(1)}}, 403),
                        json("[]")}));
    value(stars.starListPage(std::string("octo"), 1));
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_DOUBLE_EQ(waits[0].first, 2);
    EXPECT_EQ(waits[0].second, "GitHub 主级限额已用尽，等待约 1 分钟后重试");
    EXPECT_EQ(sleeps, std::vector<double>{2});

    // 600 + 1 = 601 is above the ceiling, so the call fails and passes the time on in resetIn.
    api.route("/users/octo/starred",
              scripted({json("{}", {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", resetIn(600)}}, 403)}));
    auto limited = failure(stars.starListPage(std::string("octo"), 1));
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->kind, StarsImportError::Kind::rateLimited);
    EXPECT_DOUBLE_EQ(limited->resetIn.value_or(0), 601);
    EXPECT_FALSE(limited->retryAfter);

    sleeps.clear();
    waits.clear();
    // Without rate headers the message is the clue, matched regardless of case. The wait is the
    // policy's minimum of 0.05, which the notice shows as 0 seconds.
    api.route("/users/octo/starred",
              scripted({json(R"({"message":"You have exceeded a Secondary Rate Limit"})", {}, 403), json("[]")}));
    value(stars.starListPage(std::string("octo"), 1));
    EXPECT_EQ(sleeps, std::vector<double>{0.05});
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].second, "疑似触发 GitHub 次级限流，按官方建议至少等待 0 秒");

    sleeps.clear();
    // A bare 429 that doesn't clear is requested four times, with three waits between, before the
    // call fails.
    api.route("/users/octo/starred", scripted({Reply{.status = 429}}));
    const auto before = api.requests().size();
    EXPECT_EQ(failure(stars.starListPage(std::string("octo"), 1)), StarsImportError::rateLimited(std::nullopt, std::nullopt));
    EXPECT_EQ(api.requests().size() - before, 4u);
    EXPECT_EQ(sleeps.size(), 3u);

    sleeps.clear();
    waits.clear();
    // Retry-After may be a fraction: the client waits the full 0.5, though the notice says 0
    // seconds.
    api.route("/users/octo/starred", scripted({Reply{.status = 429, .headers = {{"Retry-After", "0.5"}}}, json("[]")}));
    value(stars.starListPage(std::string("octo"), 1));
    EXPECT_EQ(sleeps, std::vector<double>{0.5});
    EXPECT_EQ(waits[0].second, "GitHub 返回 Retry-After=0 秒，按其要求等待后重试");

    api.route("/users/octo/starred", scripted({json(R"({"message":"Resource not accessible"})", {}, 403)}));
    EXPECT_EQ(failure(stars.starListPage(std::string("octo"), 1)), StarsImportError::forbidden(std::nullopt));
}

TEST_F(StarsClient, CancelDuringARateLimitWaitIsCancellation) {
    api.route("/users/octo/starred", scripted({Reply{.status = 429}}));
    StarsClientTiming timing = StarsClientTiming::system();
    // Unlike the fixture's, this sleep waits on the loop's clock, so there is a pending wait to
    // cancel. Logging before the wait tells the test that it has been reached.
    timing.sleep = [this](std::chrono::duration<double> duration) -> asio::awaitable<void> {
        sleeps.push_back(duration.count());
        co_await concurrency::sleepFor(main.clock(), std::chrono::duration_cast<concurrency::Clock::Duration>(duration));
    };
    GitHubStarsClient stars(transport, api.origin(), std::make_shared<NoStarsTokenProvider>(), policy, nullptr, timing);
    auto started = test::start(main, stars.starListPage(std::string("octo"), 1));
    // Cancelling before the sleep starts could stop the HTTP request instead, and the wait would
    // go untested.
    ASSERT_TRUE(main.runUntil([&] { return !sleeps.empty(); }, 60s));
    started->cancel.emit(asio::cancellation_type::terminal);
    ASSERT_TRUE(main.runUntil([&] { return started->done; }, 60s));
    // Cancellation must reach the caller as operation_aborted; as an import failure it would look
    // like a GitHub error.
    EXPECT_FALSE(test::thrown<StarsImportFailure>(*started));
    auto cancelled = test::thrown<std::system_error>(*started);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->code(), asio::error::operation_aborted);
    EXPECT_EQ(api.requests().size(), 1u);
}

}  // namespace
}  // namespace sorvane::workspace
