/*
 * Splits URLs, resolves references and tests for loopback hosts through libcurl's URL parser, and
 * escapes paths byte by byte without it. Each parse or resolve works on its own short-lived
 * handle, so calls share no state. A text libcurl rejects comes back as an empty optional.
 */
#include "workspace/github/StarsURL.h"

#include "workspace/github/StarsHTTPTransport.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>

namespace sorvane::workspace {

namespace {

struct UrlHandle {
    CURLU* handle = curl_url();
    ~UrlHandle() { curl_url_cleanup(handle); }
};

// Copies the text libcurl allocated and releases it with curl_free; a part the URL lacks gives
// nothing.
std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

}  // namespace

std::optional<StarsURL> StarsURL::parse(std::string_view url) {
    UrlHandle url_;
    if (!url_.handle) return std::nullopt;
    const std::string text(url);
    // The flag admits schemes libcurl has no support for, so a successful parse says nothing about
    // which scheme was given.
    if (curl_url_set(url_.handle, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
    StarsURL parts;
    parts.scheme = asciiLowercased(part(url_.handle, CURLUPART_SCHEME).value_or(""));
    parts.host = asciiLowercased(part(url_.handle, CURLUPART_HOST).value_or(""));
    // An https URL with no written port yields 443; a scheme without a known default yields
    // nothing, stored as 0.
    const auto port = part(url_.handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    parts.port = port ? std::atoi(port->c_str()) : 0;
    parts.path = part(url_.handle, CURLUPART_PATH).value_or("");
    return parts;
}

std::optional<std::string> StarsURL::resolve(std::string_view reference, std::string_view base) {
    UrlHandle url_;
    if (!url_.handle) return std::nullopt;
    const std::string baseText(base);
    const std::string referenceText(reference);
    if (curl_url_set(url_.handle, CURLUPART_URL, baseText.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
    // Setting a second URL on a filled handle resolves it against the first: base path /a/b with
    // reference c gives /a/c.
    if (curl_url_set(url_.handle, CURLUPART_URL, referenceText.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return std::nullopt;
    }
    return part(url_.handle, CURLUPART_URL);
}

bool StarsURL::isLoopback() const {
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::string percentEncodedPath(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        // "%" is not kept, so text already encoded is encoded again: "%20" becomes "%2520", while
        // a plain space becomes "%20".
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
        if (kept) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace sorvane::workspace
