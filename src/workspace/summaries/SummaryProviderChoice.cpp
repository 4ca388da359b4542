#include "workspace/summaries/SummaryService.h"

#include "platform/text/Graphemes.h"
#include "workspace/summaries/detail/SummaryText.h"

namespace sorvane::workspace {
namespace {

/// The first `count` user-perceived characters of the text.
std::string leadingCharacters(const std::string& text, std::size_t count)
{
    const auto boundaries = platform::graphemeBoundaries(text);
    if (boundaries.size() - 1 <= count) return text;
    return text.substr(0, boundaries[count]);
}

}  // namespace

asio::awaitable<SummaryService::GenerationResult> SummaryService::generateSummary(std::string text,
                                                                                   SummaryServiceConfiguration configuration,
                                                                                   SummaryDocument document, std::stop_token stop)
{
    const auto selection = configuration.generation.providerSelection;
    if (selection == SummaryProviderSelection::remoteOnly) {
        co_return co_await generateRemotely(std::move(text), std::move(configuration), std::move(document), std::move(stop));
    }
    auto runtime = co_await currentRuntime();
    if (runtime) {
        co_return co_await generateLocally(std::move(runtime), std::move(text), configuration.generation, std::move(document),
                                           std::move(stop));
    }
    if (selection == SummaryProviderSelection::localOnly) {
        co_return SummaryGenerationOutcome{SummaryGenerationOutcome::Unavailable{SummaryUnavailableReason::localRuntimeNotRegistered}};
    }
    if (!configuration.remote) {
        co_return SummaryGenerationOutcome{SummaryGenerationOutcome::Unavailable{SummaryUnavailableReason::noProviderAvailable}};
    }
    co_return co_await generateRemotely(std::move(text), std::move(configuration), std::move(document), std::move(stop));
}

asio::awaitable<SummaryService::GenerationResult> SummaryService::generateLocally(LocalSummaryRuntimeRegistry::Runtime runtime,
                                                                                   std::string text,
                                                                                   SummaryGenerationConfig generation,
                                                                                   SummaryDocument document, std::stop_token stop)
{
    if (isCancelled(document, stop)) co_return RunCancelled{};
    auto result = co_await runtime->summarize(std::move(text), std::move(generation));
    if (!result) {
        const LocalSummaryError& error = result.error();
        if (error.cancelled) co_return RunCancelled{};
        co_return SummaryFailure{SummaryFailureCode::localRuntimeError,
                                 "本地模型生成失败：" + leadingCharacters(error.message, 120)};
    }
    const std::string_view summary = detail::trimmedSummaryWhitespace(result.value());
    if (summary.empty()) co_return SummaryFailure{SummaryFailureCode::localRuntimeError, "本地模型返回了空结果。"};
    co_return SummaryGenerationOutcome{SummaryGenerationOutcome::Generated{std::string(summary), SummaryOrigin::localModel}};
}

asio::awaitable<SummaryService::GenerationResult> SummaryService::generateRemotely(std::string text,
                                                                                    SummaryServiceConfiguration configuration,
                                                                                    SummaryDocument document, std::stop_token stop)
{
    using Unavailable = SummaryGenerationOutcome::Unavailable;
    if (!configuration.remote) co_return SummaryGenerationOutcome{Unavailable{SummaryUnavailableReason::remoteNotConfigured}};
    if (isCancelled(document, stop)) co_return RunCancelled{};
    if (!deps_.outboundAuthorization->isAuthorized()) {
        co_return SummaryGenerationOutcome{Unavailable{SummaryUnavailableReason::remoteNotAuthorized}};
    }
    // A failing store counts as a missing key here.
    if (!hasAPIKey(*configuration.remote)) {
        co_return SummaryGenerationOutcome{Unavailable{SummaryUnavailableReason::remoteMissingAPIKey}};
    }
    RemoteSummaryProvider provider(deps_.remoteTransport);
    auto result = co_await provider.summarize(std::move(text), configuration.generation, *configuration.remote,
                                              deps_.outboundAuthorization, deps_.credentialStore);
    if (result) {
        co_return SummaryGenerationOutcome{SummaryGenerationOutcome::Generated{std::move(result).value(), SummaryOrigin::remoteAPI}};
    }
    const RemoteSummaryError& error = result.error();
    if (std::holds_alternative<SummaryCancelled>(error)) co_return RunCancelled{};
    if (const auto* failure = std::get_if<SummaryFailure>(&error)) {
        if (failure->code == SummaryFailureCode::remoteMissingAPIKey) {
            co_return SummaryGenerationOutcome{Unavailable{SummaryUnavailableReason::remoteMissingAPIKey}};
        }
        co_return *failure;
    }
    co_return RunUnknownError{};
}

}  // namespace sorvane::workspace
