#pragma once

#include "workspace/library/LibrarySnapshot.h"
#include "workspace/library/discovery/LibraryDiscovery.h"
#include "workspace/state/WorkspaceState.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace::ui {

inline constexpr std::string_view kLinkPreviewUnavailableTitle = "文件已不可用";
inline constexpr std::string_view kLinkPreviewOpenTitle = "打开资料";

/// How the body line of a preview card is shown: a quiet notice, or the
/// file's excerpt in small type over at most nine lines.
enum class LinkPreviewBodyStyle { notice, excerpt };

/// The preview card of one library file.
struct LinkPreviewModel {
    /// The file's name, or "文件已不可用".
    std::string title;
    /// The file id, under the title.
    std::string path;
    /// The file's summary, when it has a non-empty one.
    std::optional<std::string> summary;
    /// The body line, when there is one.
    std::optional<std::string> body;
    LinkPreviewBodyStyle bodyStyle = LinkPreviewBodyStyle::notice;
    /// "打开资料" opens the file; off when the snapshot lacks it.
    bool openEnabled = false;

    bool operator==(const LinkPreviewModel&) const = default;
};

/// The card of `fileID` over the snapshot (none without a library), the
/// published discovery and the summaries.
LinkPreviewModel linkPreviewModel(const LibrarySnapshot* snapshot, const LibraryDiscovery& discovery,
                                  bool discoveryLoading, const std::map<std::string, std::string>& summaries,
                                  const std::string& fileID);
LinkPreviewModel linkPreviewModel(const WorkspaceState& state, const std::string& fileID);

}  // namespace sorvane::workspace::ui
