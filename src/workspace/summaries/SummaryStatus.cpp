/*
 * Maps each reason for a missing summary to fixed Chinese text; the views point at string literals
 * and so stay valid for the whole run.
 */
#include "workspace/summaries/SummaryStatus.h"

namespace sorvane::workspace {

std::string_view message(SummaryUnavailableReason reason)
{
    switch (reason) {
    case SummaryUnavailableReason::neverRequested: return "尚未为此文档生成概述。";
    case SummaryUnavailableReason::localRuntimeNotRegistered: return "本地模型运行时尚未就绪。";
    case SummaryUnavailableReason::remoteNotConfigured: return "尚未配置摘要服务（API 地址或模型）。";
    case SummaryUnavailableReason::remoteMissingAPIKey: return "尚未保存 API 密钥。";
    case SummaryUnavailableReason::remoteNotAuthorized: return "尚未授权把文档内容发送到外部 API。";
    case SummaryUnavailableReason::noProviderAvailable: return "本地模型与远端 API 均不可用。";
    }
    // Reached only with a value outside the enumerators, which yields an empty view.
    return {};
}

}  // namespace sorvane::workspace
