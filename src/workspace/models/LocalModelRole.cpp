/*
 * Maps model roles to their stored names and user-facing labels, and stored names back to roles.
 */
#include "workspace/models/LocalModelRole.h"

namespace sorvane::workspace {

std::string_view rawValue(LocalModelRole role) {
    switch (role) {
        case LocalModelRole::textEmbedding: return "textEmbedding";
        case LocalModelRole::textSummary: return "textSummary";
        case LocalModelRole::mediaCaption: return "mediaCaption";
    }
    // Reached only by a value outside the enum, which gives an empty view.
    return {};
}

std::string_view displayName(LocalModelRole role) {
    switch (role) {
        case LocalModelRole::textEmbedding: return "中文语义搜索";
        case LocalModelRole::textSummary: return "文档一句话概述";
        case LocalModelRole::mediaCaption: return "图片/视频内容描述（可选）";
    }
    return {};
}

std::optional<LocalModelRole> localModelRoleFromRaw(std::string_view text) {
    // Searches through rawValue(), so both directions share one table; a role absent from
    // allLocalModelRoles is never found.
    for (auto role : allLocalModelRoles) {
        if (rawValue(role) == text) return role;
    }
    return std::nullopt;
}

}  // namespace sorvane::workspace
