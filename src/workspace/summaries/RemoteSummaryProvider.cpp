/*
 * Talks to a chat completion service: builds JSON requests, sends them through the transport and
 * turns replies into text, model ids or a failure with a message for the user. `summarize` checks
 * permission, configuration and key in that order, shortens the text, asks permission again and
 * sends; `modelIDs` does the same without the permission steps, as it carries no document text,
 * and `checkConnection` counts its result. `perform` translates transport errors and leaves HTTP
 * statuses to its callers, which use `statusFailure`.
 */
#include "workspace/summaries/RemoteSummaryProvider.h"

#include "platform/text/Graphemes.h"
#include "workspace/summaries/SummaryPromptTemplate.h"
#include "workspace/summaries/detail/SummaryText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sorvane::workspace {
namespace {

constexpr std::string_view kNotAuthorized = "尚未授权把文档内容发送到外部 API，请先在隐私设置中开启。";

SummaryFailure failure(SummaryFailureCode code, std::string message)
{
    return SummaryFailure{code, std::move(message)};
}

// Works while every alternative of the configuration error converts to RemoteSummaryError; a new
// one that doesn't fails to compile.
RemoteSummaryError fromConfiguration(const RemoteConfigurationError& error)
{
    return std::visit([](const auto& value) -> RemoteSummaryError { return value; }, error);
}

std::map<std::string, std::string> requestHeaders(const std::string& apiKey)
{
    return {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + apiKey}};
}

std::optional<SummaryURL> appending(const SummaryURL& base, std::string_view component)
{
    // The base keeps its path: "models" goes below "/v1" as "/v1/models".
    std::string text = base.text();
    // A query or fragment is taken off and put back behind the new component: "/v1?x=1" with
    // "models" gives "/v1/models?x=1".
    const auto query = text.find_first_of("?#");
    std::string tail = query == std::string::npos ? std::string() : text.substr(query);
    if (query != std::string::npos) text.erase(query);
    if (text.empty() || text.back() != '/') text += '/';
    return SummaryURL::parse(text + std::string(component) + tail);
}

/// The first `limit` user-perceived characters, and whether anything was cut.
std::pair<std::string, bool> cut(const std::string& text, std::int64_t limit)
{
    const auto boundaries = platform::graphemeBoundaries(text);
    // The boundaries include both ends, so there is one more than there are clusters. With {0, 1,
    // 4, 5} and a limit of 2, three clusters exceed the limit and the first 4 bytes stay.
    const std::size_t clusters = boundaries.size() - 1;
    // A negative limit cuts nothing; testing it first also keeps it from turning into a huge
    // size_t.
    if (limit < 0 || clusters <= static_cast<std::size_t>(limit)) return {text, false};
    return {text.substr(0, boundaries[static_cast<std::size_t>(limit)]), true};
}

std::string wholeSeconds(double timeout)
{
    // The bound lies just under the largest int64, about 9.22e18, so the cast below stays defined;
    // the fraction is dropped, 30.9 giving "30".
    if (!std::isfinite(timeout) || std::abs(timeout) >= 9.2e18) return "?";
    return std::to_string(static_cast<std::int64_t>(timeout));
}

}  // namespace

// Yields the key only when the store could read it, it isn't empty and it holds no control
// characters; `summarize` and `modelIDs` stop on a failure before sending anything.
SummaryResult<std::string> RemoteSummaryProvider::loadAPIKey(CredentialStore& store, const CredentialKey& key)
{
    const CredentialLoad loaded = store.load(key.service, key.account);
    if (!loaded) {
        const CredentialStoreError& error = loaded.error();
        if (error.kind == CredentialStoreError::Kind::keychainFailure) {
            return failure(SummaryFailureCode::credentialReadFailed,
                           "读取 API 密钥失败：密钥环" + error.operation + "操作未成功（状态码 " +
                               std::to_string(error.status) + "）。可改为仅本次会话保存。");
        }
        return failure(SummaryFailureCode::credentialReadFailed, "读取 API 密钥失败：密钥环数据无法读取。");
    }
    // A successful load may hold no value; that and an empty string both count as no saved key.
    if (!loaded.value() || loaded.value()->empty()) {
        return failure(SummaryFailureCode::remoteMissingAPIKey, "尚未保存 API 密钥。");
    }
    const std::string& apiKey = *loaded.value();
    // A line break or other control character would start a header line of
    // its own in the request: such a key cannot be sent as it stands.
    if (std::any_of(apiKey.begin(), apiKey.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return failure(SummaryFailureCode::credentialReadFailed, "读取 API 密钥失败：密钥含有控制字符。");
    }
    return apiKey;
}

SummaryFailure RemoteSummaryProvider::statusFailure(std::int64_t status, std::string_view operation)
{
    const std::string code = std::to_string(status);
    const std::string prefix(operation);
    // CurlSummaryTransport follows permitted redirects itself, so a 3xx from it is one it did not
    // follow.
    if (status >= 300 && status <= 399) {
        return failure(SummaryFailureCode::redirectBlocked, prefix + "失败：已阻止跳转到其他主机（HTTP " + code + "），请检查服务地址。");
    }
    if (status == 401 || status == 403) {
        return failure(SummaryFailureCode::remoteUnauthorized, prefix + "失败：API 密钥无效或未授权（HTTP " + code + "）。");
    }
    if (status == 429) {
        return failure(SummaryFailureCode::remoteRateLimited, prefix + "失败：请求过于频繁或额度不足（HTTP 429），请稍后重试。");
    }
    if (status >= 500 && status <= 599) {
        return failure(SummaryFailureCode::remoteServerError, prefix + "失败：服务端错误（HTTP " + code + "），请稍后重试。");
    }
    // Reached by codes such as 404 or 400, and by 201 or 204, since the callers accept only 200.
    return failure(SummaryFailureCode::remoteInvalidResponse, prefix + "失败：服务返回意外状态（HTTP " + code + "）。");
}

SummaryResult<std::string> RemoteSummaryProvider::parseSummary(std::int64_t status, const std::string& body)
{
    if (status != 200) return statusFailure(status, "生成摘要");
    const SummaryFailure unreadable{SummaryFailureCode::remoteInvalidResponse, "服务返回的内容无法解析为聊天补全结果。"};
    const SummaryFailure noContent{SummaryFailureCode::remoteInvalidResponse, "服务返回的结果中不包含任何摘要内容。"};
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so ends at
    // the next check.
    const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (!reply.is_object()) return unreadable;
    const auto choices = reply.find("choices");
    if (choices == reply.end() || choices->is_null()) return unreadable;
    if (!choices->is_array()) return unreadable;
    // Every listed member is checked for its type, also in later choices:
    // a member of the wrong type makes the whole reply unreadable.
    std::optional<std::string> firstContent;
    bool firstHasContent = false;
    for (std::size_t index = 0; index < choices->size(); ++index) {
        const auto& choice = (*choices)[index];
        if (!choice.is_object()) return unreadable;
        const auto message = choice.find("message");
        // A missing or null message, or content below, is tolerated here; if it is the first
        // choice's, noContent follows after the loop.
        if (message == choice.end() || message->is_null()) continue;
        if (!message->is_object()) return unreadable;
        const auto content = message->find("content");
        if (content == message->end() || content->is_null()) continue;
        if (!content->is_string()) return unreadable;
        // Only the first choice supplies the summary: text in the second does not stand in for a
        // first one without content.
        if (index == 0) {
            firstHasContent = true;
            firstContent = content->get<std::string>();
        }
    }
    // Also covers an empty choices array, where the loop never runs.
    if (!firstHasContent) return noContent;
    // The view points into firstContent and is copied on return. Content that trims to nothing is
    // reported as an empty summary, not as missing content.
    const std::string_view summary = detail::trimmedSummaryWhitespace(*firstContent);
    if (summary.empty()) return failure(SummaryFailureCode::remoteEmptySummary, "模型没有返回任何摘要内容。");
    return std::string(summary);
}

asio::awaitable<SummaryResult<SummaryHTTPResponse, RemoteSummaryError>> RemoteSummaryProvider::perform(
    SummaryHTTPRequest request)
{
    // Read before the request is moved away; the time-out message needs it.
    const double timeout = request.timeout;
    SummaryHTTPResult result = co_await transport_->send(std::move(request));
    if (result) co_return std::move(result).value();
    const SummaryTransportError& error = result.error();
    switch (error.kind) {
    case SummaryTransportError::Kind::failure: co_return RemoteSummaryError(error.failure);
    case SummaryTransportError::Kind::cancelled: co_return RemoteSummaryError(SummaryCancelled{});
    case SummaryTransportError::Kind::timedOut:
        co_return RemoteSummaryError(
            failure(SummaryFailureCode::networkTimeout, "请求超时（" + wholeSeconds(timeout) + " 秒），请稍后重试。"));
    // Leaves the switch for the two messages below, with or without a description.
    case SummaryTransportError::Kind::network: break;
    }
    if (error.description.empty()) co_return RemoteSummaryError(failure(SummaryFailureCode::networkError, "网络请求失败。"));
    co_return RemoteSummaryError(failure(SummaryFailureCode::networkError, "网络请求失败：" + error.description));
}

asio::awaitable<SummaryResult<std::string, RemoteSummaryError>> RemoteSummaryProvider::summarize(
    std::string text, SummaryGenerationConfig generation, RemoteSummaryProviderConfiguration remote,
    std::shared_ptr<const OutboundContentAuthorizing> authorization, std::shared_ptr<CredentialStore> credentials)
{
    const SummaryFailure notAuthorized{SummaryFailureCode::remoteNotAuthorized, std::string(kNotAuthorized)};
    // Comes first, so a refusal touches neither the key store nor the network.
    if (!authorization->isAuthorized()) co_return RemoteSummaryError(notAuthorized);
    if (auto checked = remote.validate(); !checked) co_return fromConfiguration(checked.error());
    if (auto checked = generation.validate(); !checked) co_return RemoteSummaryError(checked.error());
    auto apiKey = loadAPIKey(*credentials, remote.credentialKey);
    if (!apiKey) co_return RemoteSummaryError(apiKey.error());

    const auto [kept, truncated] = cut(text, remote.maxContentCharacters);
    nlohmann::json body = {
        {"model", remote.model},
        {"messages",
         nlohmann::json::array(
             {{{"role", "system"},
               {"content", SummaryPromptTemplate::systemPrompt(generation.language, generation.lengthRange)}},
              {{"role", "user"},
               {"content", SummaryPromptTemplate::userMessage(kept, truncated, generation.language, generation.lengthRange)}}})},
        {"temperature", 0.2},
        {"max_tokens", SummaryPromptTemplate::maxTokens(generation.lengthRange)},
    };
    auto url = appending(remote.baseURL, "chat/completions");
    if (!url) co_return RemoteSummaryError(failure(SummaryFailureCode::networkError, "网络请求失败。"));
    // The replace handler writes U+FFFD for bytes that aren't valid UTF-8; the default handler
    // would throw from dump().
    SummaryHTTPRequest request{*url, "POST", requestHeaders(*apiKey),
                               body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), remote.requestTimeout};
    // Asked again just before sending, because the switch may have been turned off on another
    // thread while the key was loaded and the body built.
    if (!authorization->isAuthorized()) co_return RemoteSummaryError(notAuthorized);
    auto response = co_await perform(std::move(request));
    if (!response) co_return response.error();
    auto summary = parseSummary(response->statusCode, response->body);
    if (!summary) co_return RemoteSummaryError(summary.error());
    co_return std::move(summary).value();
}

asio::awaitable<SummaryResult<std::vector<std::string>, RemoteSummaryError>> RemoteSummaryProvider::modelIDs(
    RemoteSummaryProviderConfiguration remote, std::shared_ptr<CredentialStore> credentials)
{
    if (auto checked = remote.validate(); !checked) co_return fromConfiguration(checked.error());
    auto apiKey = loadAPIKey(*credentials, remote.credentialKey);
    if (!apiKey) co_return RemoteSummaryError(apiKey.error());
    auto url = appending(remote.baseURL, "models");
    if (!url) co_return RemoteSummaryError(failure(SummaryFailureCode::networkError, "网络请求失败。"));
    SummaryHTTPRequest request{*url, "GET", requestHeaders(*apiKey), std::nullopt, remote.requestTimeout};
    auto response = co_await perform(std::move(request));
    if (!response) co_return response.error();
    if (response->statusCode != 200) co_return RemoteSummaryError(statusFailure(response->statusCode, "获取模型列表"));

    const SummaryFailure unreadable{SummaryFailureCode::remoteInvalidResponse, "模型列表格式无法解析。"};
    const nlohmann::json reply = nlohmann::json::parse(response->body, nullptr, false);
    if (!reply.is_object()) co_return RemoteSummaryError(unreadable);
    std::vector<std::string> identifiers;
    // A reply without data, or with null, counts as an empty list; a single malformed entry
    // rejects the whole list.
    if (auto data = reply.find("data"); data != reply.end() && !data->is_null()) {
        if (!data->is_array()) co_return RemoteSummaryError(unreadable);
        for (const auto& item : *data) {
            if (!item.is_object()) co_return RemoteSummaryError(unreadable);
            const auto id = item.find("id");
            if (id == item.end() || !id->is_string()) co_return RemoteSummaryError(unreadable);
            identifiers.push_back(id->get<std::string>());
        }
    }
    // Ordered by normalised text, so spellings that differ only in composition sort as equal and,
    // the sort being stable, keep the reply's order. Duplicates stay.
    std::stable_sort(identifiers.begin(), identifiers.end(),
                     [](const std::string& a, const std::string& b) { return detail::nfc(a) < detail::nfc(b); });
    co_return identifiers;
}

asio::awaitable<SummaryResult<RemoteSummaryProvider::ConnectionCheck, RemoteSummaryError>>
RemoteSummaryProvider::checkConnection(RemoteSummaryProviderConfiguration remote,
                                       std::shared_ptr<CredentialStore> credentials)
{
    // A check succeeds even with an empty list, as {true, 0}; a failure of modelIDs is passed on
    // unchanged.
    auto identifiers = co_await modelIDs(std::move(remote), std::move(credentials));
    if (!identifiers) co_return identifiers.error();
    co_return ConnectionCheck{true, static_cast<std::int64_t>(identifiers->size())};
}

}  // namespace sorvane::workspace
