#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sorvane::test {

/// How a file route treats "Range: bytes=<start>-[<end>]".
struct LoopbackRangeBehaviour {
    bool ignoreRange = false;                   // answer 200 with the whole file
    std::optional<std::uint64_t> answerFromOffset;  // answer 206 from this offset instead
    std::optional<std::uint64_t> holdAfter;     // as LoopbackHttpServer::Response::holdAfter
    std::size_t dripChunk = 0;
};

/// A small HTTP/1.1 server on a loopback address and port, one thread per
/// connection, every connection closed after its answer. It records every
/// request and answers a path with its scripted route; any other path gets an
/// empty 200.
class LoopbackHttpServer {
public:
    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;  // names lower-cased
        std::string body;

        /// The header's value, or the empty text.
        std::string header(const std::string& lowerCaseName) const;

        /// The method, target and headers of a request head (the text before
        /// its blank line); the body is left empty.
        static Request fromHead(const std::string& head);
        /// Content-Length, or 0.
        std::size_t contentLength() const;
    };

    /// Bytes produced on demand, for bodies too large to hold (a benchmark).
    struct GeneratedBody {
        std::uint64_t size = 0;
        std::function<void(std::uint64_t offset, char* out, std::size_t count)> fill;
    };

    struct Response {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        std::optional<GeneratedBody> generated;  // used instead of `body` when set
        /// Content-Length announced; the actual body size when absent.
        std::optional<std::uint64_t> announcedLength;
        /// Sends this many body bytes, then waits for release() before the rest.
        std::optional<std::uint64_t> holdAfter;
        /// Closes the connection after this many body bytes.
        std::optional<std::uint64_t> closeAfter;
        /// Body bytes per send() call; 0 sends in large pieces.
        std::size_t dripChunk = 0;
        /// Sent as it stands instead of a status line, headers and body (an
        /// empty text closes the connection without a reply).
        std::optional<std::string> raw;
    };

    using Route = std::function<Response(const Request&)>;

    using RangeBehaviour = LoopbackRangeBehaviour;

    /// Listens on `host` (any address of 127.0.0.0/8) and `port` (0: an
    /// ephemeral one).
    explicit LoopbackHttpServer(std::string host = "127.0.0.1", int port = 0);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string origin() const { return "http://" + host_ + ":" + std::to_string(port_); }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return origin() + path; }

    /// Answers requests for `path` (the target without its query) with `route`.
    void route(const std::string& path, Route route);
    /// Serves `content` at `path` with byte ranges: 206 with Content-Range for
    /// a satisfiable range, 416 past the end, 200 without a Range header.
    void serveFile(const std::string& path, std::string content, RangeBehaviour behaviour = {});
    /// As serveFile, for a generated body.
    void serveGenerated(const std::string& path, GeneratedBody body, RangeBehaviour behaviour = {});

    /// Lets every held response (holdAfter) send its remaining bytes.
    void release();

    std::vector<Request> requests();
    /// Connections accepted so far, whether or not a request arrived on them.
    int connectionCount();

private:
    void serve();
    void handle(int client);
    Response answer(const Request& request);

    std::string host_;
    int listener_ = -1;
    int port_ = 0;
    int stopPipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable released_;
    bool isReleased_ = false;
    bool stopping_ = false;
    std::vector<Request> requests_;
    int connectionCount_ = 0;
    std::map<std::string, Route> routes_;
    std::vector<std::thread> connections_;
    std::thread thread_;
};

}  // namespace sorvane::test
