#include "platform/http/HttpTransfer.h"

#include "platform/concurrency/ManualMainLoop.h"
#include "platform/concurrency/RunOn.h"
#include "support/LoopbackHttpServer.h"

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

namespace sorvane::platform::http {
namespace {

using concurrency::ManualMainLoop;
using test::LoopbackHttpServer;

// Collects what the transfer thread delivers.
class Recorder final : public HttpHandler {
public:
    bool onResponse(const HttpResponseHead& head) override {
        std::lock_guard lock(mutex);
        heads.push_back(head);
        return acceptResponse;
    }
    bool onData(std::span<const char> chunk) override {
        std::lock_guard lock(mutex);
        body.append(chunk.data(), chunk.size());
        return true;
    }
    std::string received() {
        std::lock_guard lock(mutex);
        return body;
    }

    std::mutex mutex;
    std::vector<HttpResponseHead> heads;
    std::string body;
    bool acceptResponse = true;
};

struct Finished {
    bool done = false;
    std::optional<HttpTransferResult> result;
    std::exception_ptr error;
    asio::cancellation_signal cancel;
};

std::shared_ptr<Finished> start(ManualMainLoop& main, HttpRequest request, std::shared_ptr<HttpHandler> handler) {
    auto finished = std::make_shared<Finished>();
    asio::co_spawn(main.executor(), performHttpTransfer(std::move(request), std::move(handler)),
                   asio::bind_cancellation_slot(finished->cancel.slot(),
                                                [finished](std::exception_ptr error, HttpTransferResult result) {
                                                    finished->error = error;
                                                    if (!error) finished->result = std::move(result);
                                                    finished->done = true;
                                                }));
    return finished;
}

std::shared_ptr<Finished> perform(ManualMainLoop& main, HttpRequest request, std::shared_ptr<HttpHandler> handler) {
    auto finished = start(main, std::move(request), std::move(handler));
    EXPECT_TRUE(main.runUntil([&] { return finished->done; }, std::chrono::seconds(60)));
    return finished;
}

std::optional<HttpTransportError> transportError(const Finished& finished) {
    if (!finished.error) return std::nullopt;
    try {
        std::rethrow_exception(finished.error);
    } catch (const HttpTransportError& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

LoopbackHttpServer::Route redirectTo(std::string location) {
    return [location](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.status = 302;
        response.headers.push_back({"Location", location});
        response.headers.push_back({"X-Linked-Etag", "\"abc\""});
        return response;
    };
}

TEST(HttpTransferTest, onlyHttpsOrPlainHttpToThisMachineIsPermitted) {
    struct Case {
        const char* url;
        bool permitted;
    };
    const Case cases[] = {
        {"https://huggingface.co/a/b/resolve/c/d", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://localhost/x", true},
        {"http://[::1]:9/x", true},
        {"http://example.com/x", false},
        {"http://127.0.0.2/x", false},
        {"https://user:secret@example.com/x", false},
        {"https://user@example.com/x", false},
        {"ftp://example.com/x", false},
        {"file:///etc/passwd", false},
        {"not a url", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPermittedURL(c.url), c.permitted) << c.url;
}

TEST(HttpTransferTest, theWholeLoopbackRangeOnlyWhenAskedFor) {
    struct Case {
        const char* url;
        bool permitted;
    };
    const Case cases[] = {
        {"http://127.0.0.2/x", true},
        {"http://127.255.0.9:81/x", true},
        {"http://128.0.0.1/x", false},
        {"http://127.0.0.1.example.com/x", false},
        {"http://u:p@127.0.0.3/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPermittedURL(c.url, true), c.permitted) << c.url;
}

TEST(HttpTransferTest, anEmptyHeaderValueIsWrittenSoLibcurlSendsIt) {
    EXPECT_EQ(requestHeaderLine({"If-None-Match", ""}), "If-None-Match;");
    EXPECT_EQ(requestHeaderLine({"Accept", "a/b"}), "Accept: a/b");
}

TEST(HttpTransferTest, redirectsAreFollowedHopByHopUpToTen) {
    ManualMainLoop main;
    LoopbackHttpServer server;
    server.route("/end", [](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.body = "arrived";
        return response;
    });
    for (int hop = 0; hop < 11; ++hop) {
        const std::string next = hop == 0 ? "/end" : "/hop" + std::to_string(hop - 1);
        server.route("/hop" + std::to_string(hop), redirectTo(server.url(next)));
    }
    struct Case {
        const char* start;
        bool arrives;
    };
    for (const Case& c : {Case{"/hop9", true}, Case{"/hop10", false}}) {
        SCOPED_TRACE(c.start);
        auto recorder = std::make_shared<Recorder>();
        auto finished = perform(main, {.url = server.url(c.start)}, recorder);
        if (c.arrives) {
            ASSERT_FALSE(finished->error);
            EXPECT_EQ(recorder->received(), "arrived");
            ASSERT_EQ(recorder->heads.size(), 1u) << "redirects are not handed on";
            EXPECT_EQ(recorder->heads[0].status, 200);
            EXPECT_EQ(recorder->heads[0].url, server.url("/end"));
        } else {
            const auto error = transportError(*finished);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), HttpTransportError::Kind::tooManyRedirects);
        }
    }
}

TEST(HttpTransferTest, aHeadWithoutRedirectsSeesTheRedirectItself) {
    ManualMainLoop main;
    LoopbackHttpServer server;
    server.route("/file", redirectTo("https://cdn.example/blob"));
    auto recorder = std::make_shared<Recorder>();
    HttpRequest request{.url = server.url("/file"), .method = HttpMethod::head, .followRedirects = false};
    auto finished = perform(main, request, recorder);
    ASSERT_FALSE(finished->error);
    ASSERT_EQ(recorder->heads.size(), 1u);
    EXPECT_EQ(recorder->heads[0].status, 302);
    EXPECT_EQ(recorder->heads[0].header("x-linked-etag"), "\"abc\"");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_FALSE(requests[0].headers.count("cookie"));
    EXPECT_FALSE(requests[0].headers.count("authorization"));
}

TEST(HttpTransferTest, requestHeadersAreSentAndAHandlerCanStopAtTheResponse) {
    ManualMainLoop main;
    LoopbackHttpServer server;
    server.serveFile("/file", std::string(10'000, 'x'));
    auto recorder = std::make_shared<Recorder>();
    recorder->acceptResponse = false;
    auto finished = perform(main, {.url = server.url("/file"), .headers = {{"Range", "bytes=10-"}}}, recorder);
    ASSERT_FALSE(finished->error);
    ASSERT_TRUE(finished->result);
    EXPECT_TRUE(finished->result->stoppedByHandler);
    EXPECT_EQ(recorder->received(), "") << "no body byte after the handler said no";
    ASSERT_TRUE(finished->result->response);
    EXPECT_EQ(finished->result->response->status, 206);
    EXPECT_EQ(server.requests().back().header("range"), "bytes=10-");
}

TEST(HttpTransferTest, cancellingTheCallerStopsTheTransfer) {
    ManualMainLoop main;
    LoopbackHttpServer server;
    server.serveFile("/file", std::string(100'000, 'y'), {.holdAfter = 1000});
    auto recorder = std::make_shared<Recorder>();
    auto finished = start(main, {.url = server.url("/file")}, recorder);
    ASSERT_TRUE(main.runUntil([&] { return recorder->received().size() == 1000; }, std::chrono::seconds(60)));
    finished->cancel.emit(asio::cancellation_type::terminal);
    server.release();
    ASSERT_TRUE(main.runUntil([&] { return finished->done; }, std::chrono::seconds(60)));
    ASSERT_TRUE(finished->error);
    try {
        std::rethrow_exception(finished->error);
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), asio::error::operation_aborted);
    }
    EXPECT_LT(recorder->received().size(), 100'000u);
}

TEST(HttpTransferTest, aRefusedConnectionIsATransportError) {
    // A port that was just free: nothing listens there.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(probe);

    ManualMainLoop main;
    auto finished = perform(main, {.url = "http://127.0.0.1:" + std::to_string(port) + "/x"}, std::make_shared<Recorder>());
    const auto error = transportError(*finished);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), HttpTransportError::Kind::transport);
}

}  // namespace
}  // namespace sorvane::platform::http
