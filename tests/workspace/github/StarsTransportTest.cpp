/*
 * Runs the curl transport against a loopback HTTP server and checks which outcomes are responses
 * and which are errors. A request starts as a coroutine on a ManualMainLoop that the test drives
 * itself, and its result or exception lands in a shared Started object. Redirects and error
 * statuses count as replies, while a refused connection or an oversized body gives a
 * StarsImportFailure and cancellation a std::system_error.
 */
#include "workspace/github/StarsHTTPTransport.h"
#include "workspace/github/StarsImportError.h"

#include "StarsTestSupport.h"
#include "support/LoopbackHttpServer.h"

#include <asio/error.hpp>

#include <gtest/gtest.h>

#include <algorithm>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sorvane::workspace {
namespace {

using concurrency::ManualMainLoop;
using sorvane::test::LoopbackHttpServer;

class StarsTransport : public testing::Test {
protected:
    // curl honours proxy variables from the environment; without this a configured proxy would
    // receive the loopback requests.
    void SetUp() override { setenv("NO_PROXY", "127.0.0.1,127.0.0.2,127.0.0.3,localhost", 1); }

    // If the 60 second limit runs out, the object comes back with neither value nor error, so
    // tests assert on one of them before using it.
    std::shared_ptr<test::Started<StarsHTTPResponse>> send(StarsHTTPRequest request) {
        return test::finish(main, transport.send(std::move(request)));
    }

    ManualMainLoop main;
    CurlStarsTransport transport;
    LoopbackHttpServer server;
};

TEST_F(StarsTransport, RedirectComesBackWithItsLocation) {
    server.route("/moved", [](const auto&) {
        return LoopbackHttpServer::Response{.status = 302, .headers = {{"Location", "/elsewhere"}}, .body = "gone"};
    });
    auto sent = send({server.url("/moved"), "GET", {}});
    ASSERT_TRUE(sent->value) << (sent->error ? "threw" : "");
    EXPECT_EQ(sent->value->statusCode, 302);
    EXPECT_EQ(sent->value->headers.at("location"), "/elsewhere");
    EXPECT_EQ(sent->value->body, "gone");
    // One request in the log shows the redirect was not followed.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(StarsTransport, HeadersAreFoundInAnyCaseAndRepeatsAreJoined) {
    server.route("/h", [](const auto&) {
        return LoopbackHttpServer::Response{
            .headers = {{"X-RateLimit-Remaining", "59"}, {"Link", "<a>; rel=\"next\""}, {"LINK", "<b>; rel=\"last\""}}};
    });
    auto sent = send({server.url("/h"), "GET", {}});
    ASSERT_TRUE(sent->value);
    EXPECT_EQ(sent->value->headers.count("x-ratelimit-remaining"), 1u);
    EXPECT_EQ(sent->value->header("x-ratelimit-remaining"), "59");
    EXPECT_EQ(sent->value->header("X-RATELIMIT-REMAINING"), "59");
    // Link and LINK count as one header, joined with a comma and a space in the order they were
    // sent.
    EXPECT_EQ(sent->value->header("link"), "<a>; rel=\"next\", <b>; rel=\"last\"");
    EXPECT_EQ(sent->value->header("absent"), std::nullopt);
}

TEST_F(StarsTransport, ErrorStatusesAreResponses) {
    for (int status : {404, 500}) {
        server.route("/s", [status](const auto&) { return LoopbackHttpServer::Response{.status = status, .body = "{}"}; });
        auto sent = send({server.url("/s"), "GET", {}});
        ASSERT_TRUE(sent->value) << status;
        EXPECT_EQ(sent->value->statusCode, status);
        EXPECT_EQ(sent->value->body, "{}");
    }
}

TEST_F(StarsTransport, HeadersAreSentAndAnEmptyValueIsKept) {
    // libcurl leaves out a header given as a name and colon with nothing after it, so an empty
    // value needs its own form. The count below shows the line was really sent.
    auto sent = send({server.url("/r"), "GET", {{"Accept", "application/vnd.github.raw"}, {"If-None-Match", ""}}});
    ASSERT_TRUE(sent->value);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("accept"), "application/vnd.github.raw");
    EXPECT_EQ(requests[0].headers.count("if-none-match"), 1u);
    EXPECT_EQ(requests[0].header("if-none-match"), "");
    EXPECT_EQ(requests[0].headers.count("cookie"), 0u);
    EXPECT_FALSE(requests[0].header("accept-encoding").empty());
}

TEST_F(StarsTransport, ClosedPortIsANetworkFailure) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port. The socket never listens and is closed again, so
    // a connection to that port should be refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);

    auto sent = send({"http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x", "GET", {}});
    auto failure = test::thrown<StarsImportFailure>(*sent);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->error().kind, StarsImportError::Kind::network);
    EXPECT_FALSE(failure->error().text.empty());
}

TEST_F(StarsTransport, CancelDuringAStalledReplyIsCancellation) {
    server.route("/stall", [](const auto&) {
        // The reply stops short of its 1000 bytes, so the operation cannot complete by itself
        // before the cancel.
        return LoopbackHttpServer::Response{.body = std::string(1000, 'x'), .holdAfter = 10};
    });
    auto started = test::start(main, transport.send({server.url("/stall"), "GET", {}}));
    // Waiting for the server to see the request makes sure the cancel hits a transfer under way,
    // not one still waiting to start.
    ASSERT_TRUE(main.runUntil([&] { return !server.requests().empty(); }, std::chrono::seconds(60)));
    started->cancel.emit(asio::cancellation_type::terminal);
    ASSERT_TRUE(main.runUntil([&] { return started->done; }, std::chrono::seconds(60)));
    // Cancellation must stay distinct from a network failure, which would arrive as
    // StarsImportFailure.
    EXPECT_FALSE(test::thrown<StarsImportFailure>(*started));
    auto cancelled = test::thrown<std::system_error>(*started);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->code(), asio::error::operation_aborted);
    server.release();
}

TEST_F(StarsTransport, BodiesPast16MiBAreRefused) {
    // The limit is inclusive: 16 << 20 = 16777216 bytes pass, and 16777217 are refused as
    // malformedResponse.
    for (std::uint64_t size : {std::uint64_t{16} << 20, (std::uint64_t{16} << 20) + 1}) {
        server.route("/big", [size](const auto&) {
            return LoopbackHttpServer::Response{
                .generated = LoopbackHttpServer::GeneratedBody{size, [](std::uint64_t, char* out, std::size_t count) {
                                                                   std::fill(out, out + count, 'x');
                                                               }}};
        });
        auto sent = send({server.url("/big"), "GET", {}});
        if (size == std::uint64_t{16} << 20) {
            ASSERT_TRUE(sent->value);
            EXPECT_EQ(sent->value->body.size(), size);
        } else {
            auto failure = test::thrown<StarsImportFailure>(*sent);
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->error().kind, StarsImportError::Kind::malformedResponse);
        }
    }
}

TEST_F(StarsTransport, ReachesOtherLoopbackAddresses) {
    // Linux treats the whole 127 block as local, so a second server can bind here without setup;
    // SetUp lists this address in NO_PROXY too.
    LoopbackHttpServer other("127.0.0.2");
    auto sent = send({other.url("/x"), "GET", {}});
    ASSERT_TRUE(sent->value);
    EXPECT_EQ(sent->value->statusCode, 200);
    EXPECT_EQ(other.requests().size(), 1u);
}

}  // namespace
}  // namespace sorvane::workspace
