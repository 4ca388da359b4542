/*
 * Accepts connections on one thread and hands each to a thread of its own, which reads a request,
 * records it, looks up the route for its path and sends the scripted response. File routes are
 * built on the same mechanism: they turn a Range header into a response whose body is produced
 * piece by piece while it is sent. One mutex guards the routes, the recorded requests, the
 * connection list and the two flags that wake held responses. The destructor sets those flags,
 * stops the accept loop and then joins the connection threads, in that order.
 */
#include "support/LoopbackHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace sorvane::test {

namespace {

std::string reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 307: return "Temporary Redirect";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// Repeats send() because it may take only part of the data. MSG_NOSIGNAL turns a client that has
// gone into a false result instead of a SIGPIPE that would end the process.
bool sendAll(int client, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(client, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// "bytes=1000-" or "bytes=1000-1999": the first and optional last byte.
std::optional<std::pair<std::uint64_t, std::optional<std::uint64_t>>> parseRange(const std::string& value) {
    if (value.rfind("bytes=", 0) != 0) return std::nullopt;
    const auto dash = value.find('-', 6);
    // A dash right after "bytes=" is a suffix range such as "bytes=-500"; it is treated like no
    // range, so the whole body is sent.
    if (dash == std::string::npos || dash == 6) return std::nullopt;
    const std::uint64_t first = std::stoull(value.substr(6, dash - 6));
    std::optional<std::uint64_t> last;
    if (dash + 1 < value.size()) last = std::stoull(value.substr(dash + 1));
    return std::make_pair(first, last);
}

// Chooses between 200 with everything, 416 without a body and 206 with a part. The behaviour can
// override the client's range, but the headers describe what is really sent.
LoopbackHttpServer::Response rangedAnswer(const LoopbackHttpServer::Request& request,
                                          const LoopbackHttpServer::GeneratedBody& whole,
                                          const LoopbackHttpServer::RangeBehaviour& behaviour) {
    LoopbackHttpServer::Response response;
    // Counted in bytes of the body sent, so in a 206 it starts at the range's first byte, not at
    // the file's.
    response.holdAfter = behaviour.holdAfter;
    response.dripChunk = behaviour.dripChunk;
    response.headers.push_back({"Accept-Ranges", "bytes"});
    const auto range = request.headers.count("range") ? parseRange(request.header("range")) : std::nullopt;
    if (!range || behaviour.ignoreRange) {
        response.generated = whole;
        return response;
    }
    const std::uint64_t size = whole.size;
    std::uint64_t first = behaviour.answerFromOffset.value_or(range->first);
    // This also catches an empty body, for which the size - 1 below would wrap.
    if (first >= size) {
        response.status = 416;
        response.headers.push_back({"Content-Range", "bytes */" + std::to_string(size)});
        return response;
    }
    // The last byte is inclusive and cut to the body: with 5000 bytes, "bytes=1000-9999" ends at
    // 4999 and sends 4000 bytes.
    const std::uint64_t last = std::min<std::uint64_t>(range->second.value_or(size - 1), size - 1);
    response.status = 206;
    response.headers.push_back({"Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                                                     std::to_string(size)});
    // The sender counts from 0 within the part, so the wrapper adds the start: with first = 1000,
    // offset 0 reads byte 1000 of the whole.
    auto fill = whole.fill;
    response.generated = LoopbackHttpServer::GeneratedBody{
        last - first + 1, [fill, first](std::uint64_t offset, char* out, std::size_t count) { fill(first + offset, out, count); }};
    return response;
}

}  // namespace

std::string LoopbackHttpServer::Request::header(const std::string& lowerCaseName) const {
    const auto found = headers.find(lowerCaseName);
    return found == headers.end() ? std::string() : found->second;
}

LoopbackHttpServer::Request LoopbackHttpServer::Request::fromHead(const std::string& head) {
    Request request;
    std::size_t lineStart = 0;
    for (bool first = true; lineStart < head.size(); first = false) {
        std::size_t lineEnd = head.find("\r\n", lineStart);
        // The head is cut before its blank line, so its last line has no line break; stepping two
        // past the end then stops the loop.
        if (lineEnd == std::string::npos) lineEnd = head.size();
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        if (first) {
            const auto space = line.find(' ');
            request.method = line.substr(0, space);
            // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, which gives 8 - 3 - 1 = 4
            // characters from position 4: "/a?b".
            request.target = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
            continue;
        }
        const auto colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
        // Drops leading spaces only. A value of nothing but spaces becomes empty, since the search
        // then returns npos and everything is erased.
        value.erase(0, value.find_first_not_of(' '));
        // A header sent twice keeps its last value.
        request.headers[name] = value;
    }
    return request;
}

std::size_t LoopbackHttpServer::Request::contentLength() const {
    const auto found = headers.find("content-length");
    return found == headers.end() ? 0 : std::stoul(found->second);
}

LoopbackHttpServer::LoopbackHttpServer(std::string host, int port) : host_(std::move(host)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    // Lets a fixed port be bound again while old connections to it are still in TIME_WAIT.
    if (listener_ >= 0) ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) throw std::runtime_error("not an IPv4 address: " + host_);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot listen on " + host_);
    }
    // With port 0 the kernel picks the port, so the real one has to be asked for after bind().
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because serve() uses the listener and the stop pipe at once.
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard lock(mutex_);
        // Both flags change together under the lock: isReleased_ ends the wait of a held response,
        // and stopping_ then tells it to give up instead of sending the rest.
        stopping_ = true;
        isReleased_ = true;
    }
    released_.notify_all();
    (void)!::write(stopPipe_[1], "x", 1);
    // The accept thread must end first: it alone adds to connections_, so afterwards the list can
    // be walked without the lock. Clients should have finished or closed by now, as each join
    // waits for its connection.
    thread_.join();
    for (auto& connection : connections_) connection.join();
    ::close(listener_);
    ::close(stopPipe_[0]);
    ::close(stopPipe_[1]);
}

void LoopbackHttpServer::route(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    // Replaces an earlier route for the same path; a request already being answered keeps the copy
    // it took.
    routes_[path] = std::move(route);
}

void LoopbackHttpServer::serveFile(const std::string& path, std::string content, RangeBehaviour behaviour) {
    // The filler is copied into every response, so the copies share one text, which lives as long
    // as the last of them.
    auto shared = std::make_shared<const std::string>(std::move(content));
    GeneratedBody body{shared->size(), [shared](std::uint64_t offset, char* out, std::size_t count) {
                           std::copy_n(shared->data() + offset, count, out);
                       }};
    serveGenerated(path, std::move(body), behaviour);
}

void LoopbackHttpServer::serveGenerated(const std::string& path, GeneratedBody body, RangeBehaviour behaviour) {
    route(path, [body = std::move(body), behaviour](const Request& request) { return rangedAnswer(request, body, behaviour); });
}

void LoopbackHttpServer::release() {
    {
        std::lock_guard lock(mutex_);
        // Never set back to false, so responses that reach their hold point later pass it without
        // waiting.
        isReleased_ = true;
    }
    released_.notify_all();
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() {
    std::lock_guard lock(mutex_);
    return requests_;
}

int LoopbackHttpServer::connectionCount() {
    std::lock_guard lock(mutex_);
    return connectionCount_;
}

void LoopbackHttpServer::serve() {
    for (;;) {
        // Waits on the listener and the stop pipe together, since a thread blocked in accept alone
        // would not notice the destructor. The pipe is checked first, so a stop wins over a
        // waiting connection.
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Held until the thread is in the list, so the count and the list change together. The
        // finished threads stay there until the destructor joins them.
        std::lock_guard lock(mutex_);
        ++connectionCount_;
        connections_.emplace_back([this, client] {
            handle(client);
            ::close(client);
        });
    }
}

LoopbackHttpServer::Response LoopbackHttpServer::answer(const Request& request) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    Route route;
    {
        // The route is copied out and called after the lock is dropped, so it may itself call
        // release(), requests() or route() without a deadlock.
        std::lock_guard lock(mutex_);
        if (auto found = routes_.find(path); found != routes_.end()) route = found->second;
    }
    if (!route) return Response{};
    return route(request);
}

// Serves one request on a connection; the calling thread closes the socket on every way out. A
// client that leaves before its request is complete is counted as a connection but not recorded as
// a request.
void LoopbackHttpServer::handle(int client) {
    std::string data;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    std::size_t contentLength = 0;
    Request request;
    for (;;) {
        const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
        if (count <= 0) return;
        data.append(buffer, static_cast<std::size_t>(count));
        if (headerEnd == std::string::npos) {
            // Searches all the data so far, because the blank line may be split between two reads.
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd == std::string::npos) continue;
            request = Request::fromHead(data.substr(0, headerEnd));
            contentLength = request.contentLength();
        }
        // The 4 is the length of the blank line's "\r\n\r\n", which headerEnd points at.
        if (data.size() >= headerEnd + 4 + contentLength) break;
    }
    request.body = data.substr(headerEnd + 4, contentLength);
    {
        std::lock_guard lock(mutex_);
        // Recorded before the answer, so a client that has its reply can rely on finding the
        // request in requests().
        requests_.push_back(request);
    }
    Response response = answer(request);
    if (response.raw) {
        sendAll(client, response.raw->data(), response.raw->size());
        return;
    }
    // Wraps a plain body as a generated one, so that a single sending loop handles both.
    if (!response.generated) {
        auto body = std::make_shared<const std::string>(std::move(response.body));
        response.generated = GeneratedBody{body->size(), [body](std::uint64_t offset, char* out, std::size_t count) {
                                               std::copy_n(body->data() + offset, count, out);
                                           }};
    }
    const std::uint64_t size = response.generated->size;
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    // Only the header changes with announcedLength: announcing 100 for a body of 40 bytes leaves
    // the client 60 short when the connection closes.
    head += "Content-Length: " + std::to_string(response.announcedLength.value_or(size)) + "\r\nConnection: close\r\n\r\n";
    if (!sendAll(client, head.data(), head.size())) return;
    if (request.method == "HEAD") return;

    std::vector<char> chunk(std::size_t{1} << 20);
    const std::uint64_t stopAt = std::min(size, response.closeAfter.value_or(size));
    std::uint64_t offset = 0;
    while (offset < stopAt) {
        // Reached with the head already sent, so a hold at 0 delays just the body. A hold at or
        // beyond the stopping point never waits.
        if (response.holdAfter && offset == *response.holdAfter) {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [this] { return isReleased_; });
            if (stopping_) return;
        }
        std::uint64_t limit = stopAt;
        // Cuts the piece at the hold point, since the test above needs an exact match. With
        // holdAfter 1500 and dripChunk 1000 the pieces are 1000 and 500 bytes, then it waits.
        if (response.holdAfter && offset < *response.holdAfter) limit = std::min(limit, *response.holdAfter);
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(limit - offset, chunk.size()));
        if (response.dripChunk > 0) count = std::min(count, response.dripChunk);
        response.generated->fill(offset, chunk.data(), count);
        if (!sendAll(client, chunk.data(), count)) return;
        offset += count;
    }
}

}  // namespace sorvane::test
