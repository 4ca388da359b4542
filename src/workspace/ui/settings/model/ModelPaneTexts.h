#pragma once

#include "workspace/library/WorkspaceSearchState.h"
#include "workspace/models/LocalModelDescriptor.h"
#include "workspace/models/LocalModelRole.h"
#include "workspace/models/LocalModelState.h"

#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {

/// The button or label at the right of a model card's header.
enum class ModelCardControl {
    download,       // "下载", prominent
    pauseOrCancel,  // "暂停" and "取消"
    resume,         // "继续下载"
    verifying,      // the label "校验中…", no button
    remove,         // "删除"
    retry,          // "重试"
};

/// Everything one model card shows, from its role, the catalog and the
/// store's state.
struct ModelCardTexts {
    std::string title;
    std::string symbol;
    /// Identifier, size and licence: "owner/name@abcdef0 · 1.2 GB · Apache-2.0".
    std::string label;
    bool optionalBadge = false;
    ModelCardControl control = ModelCardControl::download;
    /// Under a downloading card: "downloaded / total" and the whole percent.
    std::optional<std::string> bytesLine;
    std::optional<int> percent;
    /// 0 to 1, for the progress bar of a downloading card.
    std::optional<double> progress;
    /// The line under a paused or failed card.
    std::optional<std::string> detail;

    bool operator==(const ModelCardTexts&) const = default;
};

/// The catalog entry of `role` in `catalog`; none when it has none.
const LocalModelDescriptor* catalogEntry(const std::vector<LocalModelDescriptor>& catalog, LocalModelRole role);

/// "owner/name@" and the first seven characters of the revision; empty
/// without an entry.
std::string modelIdentifier(const LocalModelDescriptor* entry);

/// The identifier, the model's size (0 without an entry) and the licence,
/// joined by " · ".
std::string modelLabel(const LocalModelDescriptor* entry);

/// The card of `role`; a role without a state is missing.
ModelCardTexts modelCardTexts(LocalModelRole role, const LocalModelState& state,
                              const std::vector<LocalModelDescriptor>& catalog);

/// `prefix` and a failure's message, where the prefix already says that the
/// download failed: a message that opens with "模型下载失败：" (an HTTP
/// status) loses that opening, so the words are not shown twice.
std::string downloadFailureText(const std::string& prefix, const std::string& message);

/// The whole percent of a download progress, truncated toward zero.
int downloadPercent(double progress);

/// The status of the full-text index in the models pane, and whether it is
/// drawn in the accent colour ("就绪").
struct SearchIndexStatusText {
    std::string text;
    bool accent = false;
    bool operator==(const SearchIndexStatusText&) const = default;
};
SearchIndexStatusText searchIndexStatusText(const WorkspaceSearchState& state);

}  // namespace sorvane::workspace
