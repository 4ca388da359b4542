/*
 * Turns a role, the catalog and the store's state into the plain values a model card shows, and
 * the search state into a short status. modelCardTexts brings the helpers together: it looks up
 * the catalog entry and the role's title and symbol, then lets the state pick one control and fill
 * the optional fields that go with it. A role without a catalog entry travels as a null pointer,
 * which the label helpers accept, so its card is still built.
 */
#include "workspace/ui/settings/model/ModelPaneTexts.h"

#include "workspace/state/WorkspaceTextFormats.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace sorvane::workspace {

namespace {

struct RoleFace {
    const char* title;
    const char* symbol;
};

RoleFace faceOf(LocalModelRole role)
{
    switch (role) {
    case LocalModelRole::textEmbedding: return {"中文语义搜索", "magnifyingglass"};
    case LocalModelRole::textSummary: return {"文档一句话概述", "text.alignleft"};
    case LocalModelRole::mediaCaption: return {"图片/视频内容描述（可选）", "eye"};
    }
    // A role the switch does not list gets empty strings rather than null pointers, because the
    // card copies both into std::string.
    return {"", ""};
}

}  // namespace

// The result points into the caller's vector and is valid only while that vector lives unchanged.
// With two entries for a role the first one wins.
const LocalModelDescriptor* catalogEntry(const std::vector<LocalModelDescriptor>& catalog, LocalModelRole role)
{
    auto found = std::find_if(catalog.begin(), catalog.end(), [role](const auto& entry) { return entry.role == role; });
    return found == catalog.end() ? nullptr : &*found;
}

std::string modelIdentifier(const LocalModelDescriptor* entry)
{
    if (!entry) return {};
    // substr takes a revision shorter than seven characters whole; "0123456789" is cut to
    // "0123456".
    return entry->repository + "@" + entry->revision.substr(0, 7);
}

std::string modelLabel(const LocalModelDescriptor* entry)
{
    // The licence is the catalog's fixed one, whatever an entry says.
    return modelIdentifier(entry) + " · " + formattedByteCount(entry ? entry->totalBytes() : 0) + " · Apache-2.0";
}

std::string downloadFailureText(const std::string& prefix, const std::string& message)
{
    static constexpr std::string_view saysFailed = "模型下载失败：";
    // Searching backwards from position 0 matches the opening alone. With the prefix "下载失败：", the
    // message "模型下载失败：HTTP 404" becomes "下载失败：HTTP 404".
    if (message.rfind(saysFailed, 0) == 0) return prefix + message.substr(saysFailed.size());
    return prefix + message;
}

int downloadPercent(double progress)
{
    // This test has to come before the cast: clamp lets NaN through, and converting NaN to int is
    // undefined. Infinity gives 0 as well. Truncation keeps 0.999 at 99, so an unfinished download
    // is not rounded up to 100.
    if (!std::isfinite(progress)) return 0;
    return static_cast<int>(std::trunc(std::clamp(progress, 0.0, 1.0) * 100.0));
}

ModelCardTexts modelCardTexts(LocalModelRole role, const LocalModelState& state,
                              const std::vector<LocalModelDescriptor>& catalog)
{
    const LocalModelDescriptor* entry = catalogEntry(catalog, role);
    const RoleFace face = faceOf(role);
    ModelCardTexts card;
    card.title = face.title;
    card.symbol = face.symbol;
    card.label = modelLabel(entry);
    card.optionalBadge = entry && entry->isOptional;
    if (const auto* downloading = state.as<LocalModelState::Downloading>()) {
        card.control = ModelCardControl::pauseOrCancel;
        card.bytesLine =
            formattedByteCount(downloading->downloadedBytes) + " / " + formattedByteCount(downloading->totalBytes);
        card.percent = downloadPercent(downloading->progress);
        card.progress = std::clamp(downloading->progress, 0.0, 1.0);
    } else if (const auto* paused = state.as<LocalModelState::Paused>()) {
        card.control = ModelCardControl::resume;
        card.detail = "已暂停 · " + formattedByteCount(paused->downloadedBytes) + " / " +
                      formattedByteCount(paused->totalBytes) + "，可继续";
    } else if (const auto* failed = state.as<LocalModelState::Failed>()) {
        card.control = ModelCardControl::retry;
        card.detail = downloadFailureText("下载失败：", failed->message);
    } else if (state.is<LocalModelState::Verifying>()) {
        card.control = ModelCardControl::verifying;
    } else if (state.is<LocalModelState::Ready>()) {
        card.control = ModelCardControl::remove;
    } else {
        // A state that none of the branches above matches, a missing model among them, offers the
        // download.
        card.control = ModelCardControl::download;
    }
    return card;
}

SearchIndexStatusText searchIndexStatusText(const WorkspaceSearchState& state)
{
    if (const auto* indexing = std::get_if<WorkspaceSearchState::Indexing>(&state.value)) {
        // The total is raised to at least 1, so a run that has not counted its files yet reads
        // "0/1" instead of "0/0".
        return {"索引中 " + std::to_string(indexing->completed) + "/" + std::to_string(std::max<std::int64_t>(indexing->total, 1)),
                false};
    }
    if (std::holds_alternative<WorkspaceSearchState::Failed>(state.value)) return {"不可用", false};
    return {"就绪", true};
}

}  // namespace sorvane::workspace
