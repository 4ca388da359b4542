/*
 * Builds the wording of the secret rows and of the switch to session-only storage. The question
 * asked before the switch and the report shown after it both name secrets through
 * credentialDisplayName, so a key reads the same in both. The functions work from their arguments
 * and the workspace's key list and keep no state.
 */
#include "workspace/ui/settings/model/CredentialRowTexts.h"

#include "workspace/library/WorkspaceCredentialKeys.h"

namespace sorvane::workspace {

std::string secretPlaceholder(bool stored, const std::string& emptyPrompt)
{
    return stored ? kStoredSecretPlaceholder : emptyPrompt;
}

bool canSaveSecret(const std::string& input) { return input.find_first_not_of(" \t") != std::string::npos; }

std::string credentialDisplayName(const CredentialKey& key)
{
    if (key == summaryAPIKeyCredential()) return "文档概述的 API Key";
    if (key == syncTokenCredential()) return "云端同步的 HTTPS 令牌";
    if (key == starsTokenCredential()) return "GitHub 收藏的访问令牌";
    // A key that is none of the three above still gets a readable name, such as "service /
    // account".
    return key.service + " / " + key.account;
}

std::string sessionModeConfirmationText()
{
    std::string names;
    for (const auto& key : workspaceCredentialKeys()) {
        if (!names.empty()) names += "、";
        names += credentialDisplayName(key);
    }
    // The sentence says "三者", so it reads correctly only while workspaceCredentialKeys() lists
    // three keys.
    return "改为仅本次会话保存后，系统密钥环中的" + names +
           "会被删除，三者之后只保存在内存中，退出即消失。";
}

std::string credentialWipeReportText(const CredentialWipeReport& report)
{
    std::string text = "已改为仅本次会话保存。";
    if (report.removed.empty()) {
        text += "系统密钥环中没有需要删除的凭据。";
    } else {
        text += "已从系统密钥环删除：";
        for (std::size_t index = 0; index < report.removed.size(); ++index) {
            if (index > 0) text += "、";
            text += credentialDisplayName(report.removed[index]);
        }
        text += "。";
    }
    for (const auto& [key, error] : report.failed) text += credentialDisplayName(key) + "未能删除：" + error.description();
    return text;
}

}  // namespace sorvane::workspace
