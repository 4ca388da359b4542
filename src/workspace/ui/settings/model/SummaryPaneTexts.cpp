/*
 * Words the summary pane: which providers are ready, how far the queue is, and how a connection
 * check ended. summaryActivityLine joins the first two, trying the progress line and falling back
 * to the status line when nothing is queued or running. The two length functions translate between
 * the stored bounds and the picker's index.
 */
#include "workspace/ui/settings/model/SummaryPaneTexts.h"

#include <vector>

namespace sorvane::workspace {

std::string summaryStatusLine(const SummaryAvailability& availability)
{
    std::vector<std::string> parts;
    parts.emplace_back(availability.localRuntimeRegistered ? "本地模型：已注册" : "本地模型：未注册");
    parts.emplace_back(availability.remoteConfigured ? "API：已配置" : "API：未配置");
    if (availability.remoteConfigured) {
        parts.emplace_back(availability.remoteAPIKeyPresent ? "密钥：已保存" : "密钥：未保存");
        parts.emplace_back(availability.remoteAuthorized ? "外发：已授权" : "外发：未授权");
    }
    std::string line;
    for (const auto& part : parts) {
        if (!line.empty()) line += "\u3000\u00b7\u3000";
        line += part;
    }
    return line;
}

std::optional<std::string> summaryProgressLine(const SummaryLibraryProgress& progress)
{
    // Finished work alone gives no line: with nothing pending or running, 12 ready and 3 failed
    // still return nothing, so failures show only while other work goes on.
    if (progress.pending + progress.running <= 0) return std::nullopt;
    std::string line = "排队 " + std::to_string(progress.pending) + " · 生成中 " + std::to_string(progress.running) +
                       " · 完成 " + std::to_string(progress.ready);
    if (progress.failed >= 1) line += " · 失败 " + std::to_string(progress.failed);
    return line;
}

std::optional<std::string> summaryActivityLine(const std::optional<SummaryLibraryProgress>& progress,
                                               const std::optional<SummaryAvailability>& availability)
{
    if (progress) {
        // An empty line does not end the function; it drops through to the availability below.
        if (auto line = summaryProgressLine(*progress)) return line;
    }
    if (availability) return summaryStatusLine(*availability);
    return std::nullopt;
}

// The threshold lies between the upper bounds that summaryLengthBounds gives, 50 and 100, so both
// options survive a round trip. A stored 80 selects option 0.
int summaryLengthChoice(std::int64_t storedUpper) { return storedUpper > 99 ? 1 : 0; }

std::pair<std::int64_t, std::int64_t> summaryLengthBounds(int choice)
{
    // Any choice other than 1, a negative one included, gets the shorter bounds.
    return choice == 1 ? std::pair<std::int64_t, std::int64_t>{60, 100} : std::pair<std::int64_t, std::int64_t>{30, 50};
}

std::string summaryHint(bool summariesEnabled)
{
    return summariesEnabled ? "只为新增或内容变化的文件重新生成；已缓存的概述保持显示（内容变化时标注待更新）。"
                            : "概述未启用：打开上方开关后即可为当前文件夹批量生成。";
}

bool canCheckSummaryConnection(bool checking, const std::string& storedBaseURL)
{
    return !checking && !storedBaseURL.empty();
}

std::string connectionSucceededText(std::int64_t modelCount)
{
    return "连接成功，发现 " + std::to_string(modelCount) + " 个模型。";
}

std::string connectionFailedText(const std::string& reason) { return "连接失败：" + reason; }

std::string remoteSummaryErrorText(const RemoteSummaryError& error)
{
    if (const auto* failure = std::get_if<SummaryFailure>(&error)) return failure->message;
    if (const auto* config = std::get_if<SummaryConfigError>(&error)) return config->description();
    // Whatever is neither of the two types above is read as a cancellation, so an alternative
    // added to RemoteSummaryError needs its own branch before this line.
    return "已取消。";
}

}  // namespace sorvane::workspace
