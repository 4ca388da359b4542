/*
 * Talks to the GitHub REST API to read a user's starred repositories and their README texts, and
 * turns the answers into typed results or thrown errors. The public calls build or check an
 * address and hand it to send(), the loop that checks the target, attaches the token, follows
 * redirects, retries server errors and waits out rate limits; its response is then mapped by
 * status code. Counters, token and current address are locals of send(), so calls share no
 * changing state of this class. A caller walks a list by passing each page's nextURL back to
 * starListPage().
 */
#include "workspace/github/GitHubStarsClient.h"

#include "platform/concurrency/Clock.h"
#include "platform/text/Utf8.h"
#include "workspace/github/StarNote.h"
#include "workspace/github/StarsImportError.h"
#include "workspace/github/StarsURL.h"

#include <asio/error.hpp>
#include <asio/this_coro.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <system_error>

namespace sorvane::workspace {

using nlohmann::json;

namespace {

constexpr std::string_view starAccept = "application/vnd.github.star+json";
constexpr std::string_view readmeAccept = "application/vnd.github.raw+json";

// Marked noreturn so that the switches below can end a case, and decodeStarList() its body, with a
// call to it and no return after.
[[noreturn]] void fail(StarsImportError error) { throw StarsImportFailure(std::move(error)); }

// Raises the error code asio uses for an aborted operation, so a stop noticed here and one thrown
// by the transport look alike to callers.
[[noreturn]] void throwCancelled() {
    throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
}

// Reads the cancellation state of the running coroutine and throws once a stop was requested.
// send() calls it before its loop and after each pause or redirect, so it doesn't go on to another
// request for a caller who has given up.
asio::awaitable<void> stopIfCancelled() {
    auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) throwCancelled();
}

bool isCancellation(const std::system_error& error) { return error.code() == asio::error::operation_aborted; }

// The whole text must be decimal digits with an optional sign: "+42" gives 42, while "", "-" and
// "12x" give nullopt. The plus is cut off first because from_chars doesn't accept one.
std::optional<std::int64_t> strictInteger(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '-' && digits.size() == 1) return std::nullopt;
    for (std::size_t i = digits.front() == '-' ? 1 : 0; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports a value beyond int64 through error, so an overflowing number counts as
    // absent and isn't clamped.
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The whole text as a finite number in the C locale, no leading blank.
std::optional<double> strictNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::string_view number = text;
    if (number.front() == '+') number.remove_prefix(1);
    if (number.empty() || number.front() == '+') return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars stops quietly at the first foreign character and also reads "inf" and "nan", so
    // the end check catches "1.5s" and isfinite catches the words.
    if (error != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A missing key, a null and a value of another type all give nullopt, so an odd optional field
// doesn't fail the whole repository.
std::optional<std::string> textMember(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// Needs an integer id and a way to name the repository; the other fields are optional. It returns
// nullopt rather than throwing, because decodeStarList() uses the result to tell two list shapes
// apart.
std::optional<GitHubRepo> decodeRepo(const json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto id = object.find("id");
    if (id == object.end() || !id->is_number_integer()) return std::nullopt;
    // A value beyond INT64_MAX would turn into a wrong, possibly negative id in the conversion
    // below, so it is refused first.
    if (id->is_number_unsigned() && id->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    GitHubRepo repo;
    repo.id = id->get<std::int64_t>();
    repo.name = textMember(object, "name");
    if (const auto owner = object.find("owner"); owner != object.end() && owner->is_object()) {
        repo.ownerLogin = textMember(*owner, "login");
    }
    repo.htmlURL = textMember(object, "html_url");
    repo.description = textMember(object, "description");
    repo.homepage = textMember(object, "homepage");
    repo.language = textMember(object, "language");
    repo.updatedAt = textMember(object, "updated_at");
    // full_name wins; without it, owner "octocat" and name "hello" give "octocat/hello". An empty
    // string counts as missing in each of the three.
    if (auto fullName = textMember(object, "full_name"); fullName && !fullName->empty()) {
        repo.fullName = *fullName;
    } else if (repo.ownerLogin && !repo.ownerLogin->empty() && repo.name && !repo.name->empty()) {
        repo.fullName = *repo.ownerLogin + "/" + *repo.name;
    } else {
        return std::nullopt;  // 仓库缺少 full_name 且无法由 owner/name 推断
    }
    return repo;
}

std::optional<std::string> apiErrorMessage(std::string_view body) {
    // The false argument turns off exceptions: a body that isn't JSON, such as an HTML error page,
    // gives a discarded value and the caller carries on without a message.
    const json document = json::parse(body, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    return textMember(document, "message");
}

// Must stay in lower case, because namesABlock() lowers the message before searching it.
constexpr std::string_view blockedNotice = "repository access blocked";

bool namesABlock(std::string_view message) {
    return asciiLowercased(message).find(blockedNotice) != std::string::npos;
}

// GitHub's own notice of a blocked repository, the only server text a README
// 403 keeps; every other 403 carries none.
std::optional<std::string> blockedRepositoryNotice(std::string_view body) {
    auto message = apiErrorMessage(body);
    if (message && namesABlock(*message)) return message;
    return std::nullopt;
}

std::string replacedAll(std::string text, const std::string& what, std::string_view with) {
    // An empty search text matches everywhere and the loop would keep inserting, so the text is
    // returned unchanged.
    if (what.empty()) return text;
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text still ends: "a" to "aa" in "aba" gives "aabaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// How long to wait before sending the request again. total drives the pause; resetIn and
// retryAfter tell which header it came from and go into the rateLimited error. Both are empty for
// a secondary limit, where the wait is a policy value.
struct RateLimitWait {
    double total = 0;
    std::optional<double> resetIn;
    std::optional<double> retryAfter;
    std::string explanation;
};

// Decides whether a refusal is a rate limit, the most explicit sign first: a positive Retry-After,
// then a used-up primary quota with its reset time, then signs of a secondary limit. nullopt means
// a plain refusal, which send() returns to its caller.
std::optional<RateLimitWait> rateLimitWait(const StarsHTTPResponse& response, std::chrono::system_clock::time_point now,
                                           double secondaryMinimumWait) {
    if (auto header = response.header("retry-after")) {
        // A date or a zero in Retry-After is no usable number of seconds and falls through to the
        // tests below.
        if (auto seconds = strictNumber(*header); seconds && *seconds > 0) {
            // Converting a double beyond the range of long long is undefined, so a huge value is
            // shown as INT64_MAX. The text drops the fraction, the wait keeps it.
            const auto whole = *seconds < 9.2e18 ? static_cast<long long>(*seconds) : INT64_MAX;
            return RateLimitWait{*seconds, std::nullopt, *seconds,
                                 "GitHub 返回 Retry-After=" + std::to_string(whole) + " 秒，按其要求等待后重试"};
        }
    }
    const auto info = GitHubStarsClient::parseRateLimit(response);
    // An absent remaining header doesn't equal 0, so the server must state both that nothing is
    // left and when the quota resets.
    if (info && info->remaining == 0 && info->reset) {
        const double untilReset = std::chrono::duration<double>(*info->reset - now).count();
        // Waits one second past the reset, and at least 1 when the reset is already behind now. A
        // reset 90 seconds ahead gives 91, shown as ceil(91 / 60) = 2 minutes.
        const double wait = std::max(untilReset + 1, 1.0);
        const auto minutes = static_cast<long long>(std::min(std::ceil(wait / 60), 9.2e18));
        return RateLimitWait{wait, wait, std::nullopt,
                             "GitHub 主级限额已用尽，等待约 " + std::to_string(minutes) + " 分钟后重试"};
    }
    // A 429 is enough by itself, so that status always yields a wait; a 403 has to name the
    // secondary limit in its message.
    bool secondary = response.statusCode == 429;
    if (!secondary && response.statusCode == 403) {
        if (auto message = apiErrorMessage(response.body)) {
            secondary = asciiLowercased(*message).find("secondary rate limit") != std::string::npos;
        }
    }
    if (secondary) {
        return RateLimitWait{secondaryMinimumWait, std::nullopt, std::nullopt,
                             "疑似触发 GitHub 次级限流，按官方建议至少等待 " +
                                 std::to_string(static_cast<long long>(secondaryMinimumWait)) + " 秒"};
    }
    return std::nullopt;
}

// 304 is left out: it answers a conditional request and names no new address.
bool isRedirect(int status) {
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isRetriedServerError(int status) { return status == 500 || status == 502 || status == 503 || status == 504; }

}  // namespace

// The kind alone isn't enough, since a 403 for a star list or for other README refusals is
// forbidden too, but carries no message.
bool isRepositoryAccessBlocked(const StarsImportError& error) {
    return error.kind == StarsImportError::Kind::forbidden && error.message && namesABlock(*error.message);
}

StarsClientTiming StarsClientTiming::system() {
    StarsClientTiming timing;
    timing.now = [] { return std::chrono::system_clock::now(); };
    // The lambda captures nothing and takes the duration by value, so the coroutine has all it
    // needs in its own frame.
    timing.sleep = [](std::chrono::duration<double> duration) -> asio::awaitable<void> {
        co_await concurrency::sleepFor(concurrency::steadyClock(),
                                       std::chrono::duration_cast<concurrency::Clock::Duration>(duration));
    };
    timing.jitter = [] {
        std::random_device source;
        return std::uniform_real_distribution<double>(0.0, 0.25)(source);
    };
    return timing;
}

GitHubStarsClient::GitHubStarsClient(std::shared_ptr<StarsHTTPTransport> transport, std::string baseURL,
                                     std::shared_ptr<StarsTokenProvider> tokenProvider, StarsRequestPolicy policy,
                                     RateLimitWaitCallback onRateLimitWait, StarsClientTiming timing)
    : transport_(std::move(transport)),
      baseURL_(std::move(baseURL)),
      tokenProvider_(std::move(tokenProvider)),
      policy_(std::move(policy)),
      onRateLimitWait_(std::move(onRateLimitWait)),
      timing_(std::move(timing)) {}

// Each header is read by itself, so one that is missing or malformed leaves just its own field
// empty. nullopt means that none of the four was usable.
std::optional<RateLimitInfo> GitHubStarsClient::parseRateLimit(const StarsHTTPResponse& response) {
    RateLimitInfo info;
    const auto integer = [&](const char* name) -> std::optional<std::int64_t> {
        auto value = response.header(name);
        return value ? strictInteger(*value) : std::nullopt;
    };
    info.limit = integer("x-ratelimit-limit");
    info.remaining = integer("x-ratelimit-remaining");
    info.used = integer("x-ratelimit-used");
    if (auto reset = response.header("x-ratelimit-reset")) {
        if (auto seconds = strictNumber(*reset); seconds && std::abs(*seconds) < 1e11) {
            info.reset = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(*seconds)));
        }
    }
    if (!info.limit && !info.remaining && !info.used && !info.reset) return std::nullopt;
    return info;
}

// rel must be the first parameter after the address; a link with another parameter in front of it
// is skipped. Text beyond 64 KiB isn't read.
std::map<std::string, std::string> GitHubStarsClient::parseLinkHeader(std::string_view header) {
    // Every match of <([^>]+)>\s*;\s*rel="?([a-zA-Z]+)"? from left to right,
    // found in one pass: every "<" before the same ">" shares the same tail,
    // so a long header from the server costs neither stack nor quadratic time.
    const std::string_view text = header.substr(0, 64 * 1024);
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    std::map<std::string, std::string> links;
    std::size_t from = 0;
    for (;;) {
        const auto open = text.find('<', from);
        if (open == std::string_view::npos) break;
        const auto close = text.find('>', open + 1);
        if (close == std::string_view::npos) break;
        // Set before the checks, so each continue below resumes behind this bracket and the scan
        // makes progress.
        from = close + 1;
        if (close == open + 1) continue;
        std::size_t at = close + 1;
        while (at < text.size() && isSpace(text[at])) ++at;
        if (at == text.size() || text[at] != ';') continue;
        ++at;
        while (at < text.size() && isSpace(text[at])) ++at;
        if (text.substr(at, 4) != "rel=") continue;
        at += 4;
        // The quotes are optional on both sides, so rel=next and rel="next" both give "next".
        if (at < text.size() && text[at] == '"') ++at;
        const std::size_t nameStart = at;
        while (at < text.size() && isLetter(text[at])) ++at;
        if (at == nameStart) continue;
        const std::string_view name = text.substr(nameStart, at - nameStart);
        if (at < text.size() && text[at] == '"') ++at;
        links[asciiLowercased(name)] = std::string(text.substr(open + 1, close - open - 1));
        from = at;
    }
    return links;
}

// Tries the whole array as wrapped star items, then as plain repositories, which carry no
// starred_at. One element that doesn't fit rules a shape out for the page, and if both fail the
// page is refused rather than returned with gaps. An empty array is a valid empty list.
std::vector<StarListItem> GitHubStarsClient::decodeStarList(std::string_view body) {
    const json document = json::parse(body, nullptr, false);
    if (!document.is_discarded() && document.is_array()) {
        std::vector<StarListItem> items;
        bool starShape = true;
        for (const auto& element : document) {
            std::optional<GitHubRepo> repo;
            if (element.is_object()) {
                if (auto found = element.find("repo"); found != element.end()) repo = decodeRepo(*found);
            }
            if (!repo) {
                starShape = false;
                break;
            }
            items.push_back({textMember(element, "starred_at"), std::move(*repo)});
        }
        if (starShape) return items;
        // Drops what was decoded before the first shape failed; those items would otherwise stand
        // ahead of the plain ones.
        items.clear();
        bool plainShape = true;
        for (const auto& element : document) {
            auto repo = decodeRepo(element);
            if (!repo) {
                plainShape = false;
                break;
            }
            items.push_back({std::nullopt, std::move(*repo)});
        }
        if (plainShape) return items;
    }
    fail(StarsImportError::malformedResponse("星标列表不是有效的 JSON 数组"));
}

// Joins the base address and an API path. Trailing slashes of the base are cut, so "/api/v3/" and
// "/users/octocat/starred" meet with a single slash. Gives nullopt when the base has no host or
// the result doesn't parse.
std::optional<std::string> GitHubStarsClient::requestURL(std::string_view path, std::string_view query) const {
    const auto base = StarsURL::parse(baseURL_);
    if (!base || base->host.empty()) return std::nullopt;
    std::string basePath = base->path;
    while (basePath.ends_with('/')) basePath.pop_back();
    const bool defaultPort = (base->scheme == "https" && base->port == 443) || (base->scheme == "http" && base->port == 80);
    std::string url = base->scheme + "://" + base->host;
    // A default port is left out: 443 with https disappears, 8443 stays.
    if (!defaultPort && base->port > 0) url += ":" + std::to_string(base->port);
    url += percentEncodedPath(basePath + std::string(path));
    // The path was encoded above, but the query is appended as it is, so the caller has to pass it
    // ready for use.
    if (!query.empty()) url += "?" + std::string(query);
    if (!StarsURL::parse(url)) return std::nullopt;
    return url;
}

asio::awaitable<StarListPage> GitHubStarsClient::starListPage(std::string username, int perPage) const {
    // Forces the page size into 1 to 100: 0 becomes 1 and 500 becomes 100.
    const int clamped = std::clamp(perPage, 1, 100);
    auto url = requestURL("/users/" + username + "/starred", "per_page=" + std::to_string(clamped));
    if (!url) fail(StarsImportError::malformedResponse("无法构造星标列表请求地址"));
    co_return co_await fetchStarListPage(std::move(*url), std::move(username));
}

asio::awaitable<StarListPage> GitHubStarsClient::starListPage(std::string url) const {
    const auto link = StarsURL::parse(url);
    const auto base = StarsURL::parse(baseURL_);
    const std::string linkHost = link ? link->host : "";
    const std::string linkScheme = link ? link->scheme : "";
    // The link comes from a server response, so it has to keep the scheme and host of the base
    // address. One that doesn't parse is compared as empty strings.
    if (!base || linkHost != base->host || linkScheme != base->scheme) fail(StarsImportError::paginationLinkInvalid(linkHost));
    // No user name is known for a follow-up page, so a 404 there is reported with an empty one.
    co_return co_await fetchStarListPage(std::move(url), std::nullopt);
}

// Rate limits and retried server errors are settled or thrown inside send(), so a 403 that arrives
// here is a plain refusal.
asio::awaitable<StarListPage> GitHubStarsClient::fetchStarListPage(std::string url, std::optional<std::string> username) const {
    const auto response = co_await send(std::move(url), std::string(starAccept), std::nullopt);
    const auto rateLimit = parseRateLimit(response);
    switch (response.statusCode) {
    case 200: {
        StarListPage page;
        page.items = decodeStarList(response.body);
        if (auto link = response.header("link")) {
            const auto links = parseLinkHeader(*link);
            if (auto next = links.find("next"); next != links.end()) page.nextURL = next->second;
        }
        page.rateLimit = rateLimit;
        co_return page;
    }
    case 304:
        // Star lists are requested without an etag, so a 304 has no earlier page to refer to.
        fail(StarsImportError::malformedResponse("未携带条件请求头却收到 304（星标列表）"));
    case 401:
        fail(StarsImportError::unauthorized());
    case 403:
        fail(StarsImportError::forbidden(std::nullopt));
    case 404:
        fail(StarsImportError::userNotFound(username.value_or("")));
    default:
        fail(StarsImportError::apiError(response.statusCode, std::nullopt));
    }
}

// An etag makes the request conditional. A repository without a README is a normal result,
// NotFound, while 401, 403 and unexpected codes throw.
asio::awaitable<ReadmeResult> GitHubStarsClient::readme(std::string owner, std::string repo,
                                                        std::optional<std::string> etag) const {
    auto url = requestURL("/repos/" + owner + "/" + repo + "/readme", "");
    if (!url) fail(StarsImportError::malformedResponse("无法构造 README 请求地址"));
    const auto response = co_await send(std::move(*url), std::string(readmeAccept), etag);
    ReadmeResult result;
    result.rateLimit = parseRateLimit(response);
    switch (response.statusCode) {
    case 200:
        result.kind = ReadmeResult::Content{platform::sanitizeUtf8(response.body)};
        result.etag = response.header("etag");
        co_return result;
    case 304:
        result.kind = ReadmeResult::NotModified{};
        // send() resets its own copy of the etag on a redirect, so this still holds the caller's
        // value.
        result.etag = etag;
        co_return result;
    case 404:
        result.kind = ReadmeResult::NotFound{};
        co_return result;
    case 401:
        fail(StarsImportError::unauthorized());
    case 403:
        fail(StarsImportError::forbidden(blockedRepositoryNotice(response.body)));
    default:
        fail(StarsImportError::apiError(response.statusCode, std::nullopt));
    }
}

// Throws untrustedRedirect unless the address may be requested. https is accepted, another scheme
// just when the base uses it; the host must be the base's own or fall under a policy suffix.
// send() calls it on every pass, so a redirect target is checked before a request goes there.
void GitHubStarsClient::validateTarget(const std::string& url) const {
    const auto target = StarsURL::parse(url);
    const std::string host = target ? target->host : "";
    if (host.empty()) fail(StarsImportError::untrustedRedirect(""));
    const auto base = StarsURL::parse(baseURL_);
    const std::string baseScheme = base && !base->scheme.empty() ? base->scheme : "https";
    if (target->scheme != "https" && target->scheme != baseScheme) fail(StarsImportError::untrustedRedirect(host));
    if (base && host == base->host) return;
    for (const auto& suffix : policy_.trustedHostSuffixes) {
        const auto lowered = asciiLowercased(suffix);
        // The added dot ties the match to a label boundary: "github.com" admits "api.github.com"
        // but not "notgithub.com".
        if (host == lowered || host.ends_with("." + lowered)) return;
    }
    fail(StarsImportError::untrustedRedirect(host));
}

bool GitHubStarsClient::mayCarryToken(const std::string& url) const {
    // Only to the API's own origin, and in the clear only to this machine.
    const auto target = StarsURL::parse(url);
    const auto base = StarsURL::parse(baseURL_);
    if (!target || !base) return false;
    // An address that validateTarget() admits can still differ here: another host, or just another
    // port, is requested without the token.
    if (target->scheme != base->scheme || target->host != base->host || target->port != base->port) return false;
    return base->scheme == "https" || (base->scheme == "http" && base->isLoopback());
}

// Doubles with each attempt and adds the jitter before the cap, so the result doesn't exceed
// retryBackoffMax. With a base of 1 and a cap of 30, attempts 0, 1 and 2 give 1, 2 and 4 seconds
// plus up to 0.25; attempt 5 reaches 32 and is cut to 30.
double GitHubStarsClient::backoff(int attempt) const {
    const double jitter = std::clamp(timing_.jitter ? timing_.jitter() : 0.0, 0.0, 0.25);
    return std::min(policy_.retryBackoffMax, policy_.retryBackoffBase * std::pow(2.0, attempt) + jitter);
}

// Carries one request to its final answer. Each pass sends once, then returns, throws or loops.
// The three counters are separate and aren't reset within a call, so a server that mixes
// redirects, 5xx and rate limits still reaches a limit. A returned response can have an error
// status, which the caller maps.
asio::awaitable<StarsHTTPResponse> GitHubStarsClient::send(std::string url, std::string accept,
                                                           std::optional<std::string> etag) const {
    std::optional<std::string> token;
    // Asked once per call, so all passes use the same token. One that is blank after trimming
    // counts as none.
    if (tokenProvider_) {
        if (auto given = co_await tokenProvider_->currentToken()) {
            auto trimmed = trimmedOfWhiteSpace(*given);
            if (!trimmed.empty()) token = std::move(trimmed);
        }
    }
    int attempt = 0;
    int waits = 0;
    int redirects = 0;
    const auto sleep = [this](double seconds) { return timing_.sleep(std::chrono::duration<double>(std::max(seconds, 0.0))); };

    co_await stopIfCancelled();
    for (;;) {
        validateTarget(url);
        // Built anew on each pass: the last one was moved into the transport, and a redirect
        // changes the address, the etag and whether the token may go along.
        StarsHTTPRequest request{url, "GET", {}};
        request.headers["Accept"] = accept;
        request.headers["User-Agent"] = policy_.userAgent;
        request.headers["X-GitHub-Api-Version"] = policy_.apiVersion;
        if (etag) request.headers["If-None-Match"] = *etag;
        if (token && mayCarryToken(url)) request.headers["Authorization"] = "Bearer " + *token;

        StarsHTTPResponse response;
        try {
            response = co_await transport_->send(std::move(request));
        } catch (const StarsImportFailure&) {
            // Passed on as it is, so that the broader handlers below don't rewrap it as a network
            // error.
            throw;
        } catch (const std::system_error& error) {
            // Cancellation keeps its own error; otherwise a requested stop would be reported as a
            // network failure.
            if (isCancellation(error)) throwCancelled();
            fail(StarsImportError::network(error.what()));
        } catch (const std::exception& error) {
            fail(StarsImportError::network(error.what()));
        }

        const int status = response.statusCode;
        if (isRedirect(status)) {
            const auto location = response.header("location");
            // Location may be relative, so it is resolved against the address just requested.
            const auto target = location ? StarsURL::resolve(*location, url) : std::nullopt;
            if (target) {
                // With maxRedirects at 5, the fifth redirect is followed and a sixth throws.
                if (redirects + 1 > policy_.maxRedirects) fail(StarsImportError::tooManyRedirects());
                url = *target;
                co_await stopIfCancelled();
                ++redirects;
                // The etag belongs to the first address, so the redirected request is sent without
                // a condition.
                etag.reset();
                continue;
            }
            // Without a usable Location there is nowhere to go, and the caller turns the 3xx into
            // an apiError.
            co_return response;
        }
        if (isRetriedServerError(status)) {
            if (attempt < policy_.serverErrorRetryCount) {
                double delay = backoff(attempt);
                if (auto header = response.header("retry-after")) {
                    if (auto seconds = strictNumber(*header); seconds && *seconds > 0) {
                        // The server can lengthen the backoff, but not beyond rateLimitMaxWait: a
                        // backoff of 2, a Retry-After of 600 and a limit of 300 give 300.
                        delay = std::max(delay, std::min(policy_.rateLimitMaxWait, *seconds));
                    }
                }
                co_await sleep(delay);
                ++attempt;
                co_await stopIfCancelled();
                continue;
            }
            auto message = apiErrorMessage(response.body);
            // Masks the token in case the server echoes it, before the message becomes part of an
            // error.
            if (message && token) message = replacedAll(*message, *token, "«已脱敏»");
            fail(StarsImportError::apiError(status, message));
        }
        if (status == 403 || status == 429) {
            const auto wait = rateLimitWait(response, timing_.now(), policy_.secondaryMinimumWait);
            // Since a 429 always yields a wait, what leaves here is a plain 403.
            if (!wait) co_return response;
            // A wait above the limit isn't shortened, since an early retry would meet the same
            // refusal; the error carries the known times instead.
            if (wait->total <= policy_.rateLimitMaxWait && waits < policy_.rateLimitMaxWaits) {
                // Reported before the pause, so a listener can tell why nothing moves meanwhile.
                if (onRateLimitWait_) onRateLimitWait_(wait->total, wait->explanation);
                co_await sleep(wait->total);
                ++waits;
                co_await stopIfCancelled();
                continue;
            }
            fail(StarsImportError::rateLimited(wait->resetIn, wait->retryAfter));
        }
        co_return response;
    }
}

}  // namespace sorvane::workspace
