#pragma once

#include "workspace/models/GenerationRuntime.h"
#include "workspace/summaries/LocalSummaryGenerating.h"

#include <memory>
#include <string>

namespace sorvane::workspace {

/// The summary runtime as the summaries' on-device summariser: the text goes
/// unchanged to GenerationRuntime::summarize and the configuration is ignored.
/// A runtime failure becomes its text; a cancellation is marked as such.
class GenerationRuntimeSummaryAdapter final : public LocalSummaryGenerating {
public:
    GenerationRuntimeSummaryAdapter(std::shared_ptr<GenerationRuntime> runtime, std::string identifier)
        : runtime_(std::move(runtime)), identifier_(std::move(identifier)) {}

    std::string identifier() const override { return identifier_; }
    asio::awaitable<SummaryResult<std::string, LocalSummaryError>> summarize(
        std::string text, SummaryGenerationConfig configuration) override;

    const std::shared_ptr<GenerationRuntime>& runtime() const { return runtime_; }

private:
    std::shared_ptr<GenerationRuntime> runtime_;
    std::string identifier_;
};

}  // namespace sorvane::workspace
