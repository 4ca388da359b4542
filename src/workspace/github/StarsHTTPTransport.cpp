/*
 * Sends one stars request through the platform's HTTP layer and turns the outcome into a
 * StarsHTTPResponse or a StarsImportFailure. A Collector gathers the body under a size limit while
 * the transfer runs; send() asks it about overflow before taking the body. Header names are
 * lower-cased both when stored and when looked up, so the two sides must keep using
 * asciiLowercased().
 */
#include "workspace/github/StarsHTTPTransport.h"

#include "platform/http/HttpTransfer.h"
#include "workspace/github/StarsImportError.h"

#include <mutex>

namespace sorvane::workspace {

namespace http = platform::http;

namespace {

// Decoded bytes kept of one response; a larger (or inflating) body ends
// the transfer instead of filling memory.
constexpr std::size_t bodyLimit = std::size_t{16} << 20;

// Gathers the one response of a transfer that follows no redirect.
class Collector final : public http::HttpHandler {
public:
    bool onResponse(const http::HttpResponseHead&) override { return true; }
    bool onData(std::span<const char> chunk) override {
        std::lock_guard lock(mutex_);
        // Subtracting cannot wrap, because body_ never grows past bodyLimit. With 10 bytes of room
        // left, a chunk of 10 is kept and one of 11 ends the transfer.
        if (chunk.size() > bodyLimit - body_.size()) {
            tooLarge_ = true;
            return false;
        }
        body_.append(chunk.data(), chunk.size());
        return true;
    }
    bool tooLarge() {
        std::lock_guard lock(mutex_);
        return tooLarge_;
    }
    // Moves the body out, so call it once, after the transfer has ended.
    std::string take() {
        std::lock_guard lock(mutex_);
        return std::move(body_);
    }

private:
    std::mutex mutex_;
    std::string body_;
    bool tooLarge_ = false;
};

}  // namespace

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (auto& c : out) {
        // Only A to Z change, whatever the locale; bytes of non-ASCII text pass through untouched.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

StarsHTTPResponse::StarsHTTPResponse(int statusCode, const std::map<std::string, std::string>& headers, std::string body)
    : statusCode(statusCode), body(std::move(body)) {
    // Names that differ only in case share a slot and the later in map order wins: "etag"
    // overwrites "ETag".
    for (const auto& [name, value] : headers) this->headers[asciiLowercased(name)] = value;
}

std::optional<std::string> StarsHTTPResponse::header(std::string_view name) const {
    const auto found = headers.find(asciiLowercased(name));
    if (found == headers.end()) return std::nullopt;
    return found->second;
}

asio::awaitable<StarsHTTPResponse> CurlStarsTransport::send(StarsHTTPRequest request) {
    http::HttpRequest transfer;
    transfer.url = request.url;
    // Methods are compared exactly, so "get" is refused. GET leaves the transfer's initial method
    // in place.
    if (request.method == "HEAD") {
        transfer.method = http::HttpMethod::head;
    } else if (request.method != "GET") {
        throw StarsImportFailure(StarsImportError::network("不支持的请求方法：" + request.method));
    }
    for (const auto& [name, value] : request.headers) transfer.headers.push_back({name, value});
    transfer.followRedirects = false;
    transfer.connectLimit = std::chrono::seconds(30);
    transfer.stallLimit = std::chrono::seconds(60);
    transfer.totalLimit = std::chrono::seconds(0);
    transfer.acceptCompressed = true;
    transfer.anyLoopbackAddress = true;

    auto collector = std::make_shared<Collector>();
    http::HttpTransferResult result;
    try {
        result = co_await http::performHttpTransfer(std::move(transfer), collector);
    } catch (const http::HttpTransportError& error) {
        throw StarsImportFailure(StarsImportError::network(error.what()));
    }
    // Must come before the body is used: after an overflow the collector holds just the chunks
    // that fitted.
    if (collector->tooLarge()) throw StarsImportFailure(StarsImportError::malformedResponse("响应内容超过 16 MiB，已停止读取"));
    if (!result.response) throw StarsImportFailure(StarsImportError::network("服务端返回了非 HTTP 响应"));

    // Repeated names are joined in arrival order, as one header.
    std::map<std::string, std::string> headers;
    for (const auto& header : result.response->headers) {
        const auto name = asciiLowercased(header.name);
        // Joined here because the constructor would keep only one value per name: "Link: a" then
        // "link: b" become "a, b".
        const auto [slot, inserted] = headers.try_emplace(name, header.value);
        if (!inserted) slot->second += ", " + header.value;
    }
    co_return StarsHTTPResponse(result.response->status, headers, collector->take());
}

}  // namespace sorvane::workspace
