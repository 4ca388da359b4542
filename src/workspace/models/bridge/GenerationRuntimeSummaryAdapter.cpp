/*
 * Runs one summary and returns its outcome as a value: the text, or an error holding the
 * exception's message and a flag that is true only for operation_aborted.
 */
#include "workspace/models/bridge/GenerationRuntimeSummaryAdapter.h"

#include <asio/error.hpp>

#include <system_error>

namespace sorvane::workspace {

asio::awaitable<SummaryResult<std::string, LocalSummaryError>> GenerationRuntimeSummaryAdapter::summarize(
    std::string text, SummaryGenerationConfig) {
    LocalSummaryError failure;
    try {
        co_return co_await runtime_->summarize(std::move(text));
    } catch (const std::system_error& error) {
        failure = {error.what(), error.code() == asio::error::operation_aborted};
    } catch (const std::exception& error) {
        failure = {error.what(), false};
    }
    co_return failure;
}

}  // namespace sorvane::workspace
