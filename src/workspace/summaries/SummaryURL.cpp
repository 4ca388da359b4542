/*
 * Builds a SummaryURL by setting text on a libcurl URL handle and reading the normalised parts
 * back, with plain parsing and resolving sharing one private function that differs only in whether
 * a base is set first.
 */
#include "workspace/summaries/SummaryURL.h"

#include <curl/curl.h>

#include <memory>

namespace sorvane::workspace {
namespace {

struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> part(CURLU* handle, CURLUPart which)
{
    char* value = nullptr;
    // A missing part and a read error both give nothing. The string belongs to libcurl, so it is
    // copied and then released with curl_free.
    if (curl_url_get(handle, which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

}  // namespace

std::optional<SummaryURL> SummaryURL::parse(std::string_view text)
{
    return parse({}, text);
}

std::optional<SummaryURL> SummaryURL::resolving(std::string_view reference) const
{
    return parse(text_, reference);
}

std::optional<SummaryURL> SummaryURL::parse(std::string_view base, std::string_view reference)
{
    // libcurl reads C strings: a NUL inside would silently cut the address.
    if (reference.find('\0') != std::string_view::npos) return std::nullopt;
    UrlHandle handle(curl_url());
    if (!handle) return std::nullopt;
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME;
    // Order matters: libcurl resolves a second URL against the one the handle already holds. A
    // base path /a/b with the reference models gives /a/models; without a base, the same reference
    // is refused below.
    if (!base.empty() && curl_url_set(handle.get(), CURLUPART_URL, std::string(base).c_str(), flags) != CURLUE_OK) {
        return std::nullopt;
    }
    if (curl_url_set(handle.get(), CURLUPART_URL, std::string(reference).c_str(), flags) != CURLUE_OK) {
        return std::nullopt;
    }
    SummaryURL url;
    auto text = part(handle.get(), CURLUPART_URL);
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    if (!text || !scheme) return std::nullopt;
    url.text_ = std::move(*text);
    url.scheme_ = std::move(*scheme);
    url.host_ = part(handle.get(), CURLUPART_HOST);
    // An empty host is stored as nothing, so callers have a single no-host case to test.
    if (url.host_ && url.host_->empty()) url.host_.reset();
    url.port_ = part(handle.get(), CURLUPART_PORT);
    return url;
}

}  // namespace sorvane::workspace
