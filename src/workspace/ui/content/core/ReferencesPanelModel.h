#pragma once

#include "workspace/library/LibrarySnapshot.h"
#include "workspace/library/discovery/LibraryDiscovery.h"
#include "workspace/state/WorkspaceState.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace::ui {

inline constexpr std::string_view kReferencesTitle = "关联资料";
inline constexpr std::string_view kReferencesLoadingText = "正在更新引用…";
inline constexpr std::string_view kReferencesIncompleteText = "部分文件未能分析，引用列表可能不完整。";
inline constexpr std::string_view kBrokenLinkPrefix = "目标不存在或有多个同名文件：";

/// One link of a reference list.
struct ReferenceRow {
    /// The link's identity; rows are told apart by it.
    std::string id;
    /// "doc.text" for a link with another file, "link.badge.plus" for a
    /// broken one.
    std::string symbol;
    /// The other file of the link: its target going out, its source coming
    /// in; nothing for a broken link, which can be neither opened nor
    /// previewed.
    std::optional<std::string> fileID;
    /// The link's title (a file's title, or the label of a broken link).
    std::string title;
    /// The heading to reveal after opening: the decoded part after the first
    /// "#" of an outgoing destination (empty without one, nothing when it
    /// does not decode); incoming links carry none.
    std::optional<std::string> fragment;
    /// "目标不存在或有多个同名文件：" and the destination, for a broken link.
    std::optional<std::string> brokenText;
    /// The text around the link in its source document.
    std::string context;

    bool operator==(const ReferenceRow&) const = default;
};

/// One list of the panel: its header, its rows, or the text shown in their
/// place when there are none.
struct ReferenceSection {
    /// The title, an ideographic space and the number of links.
    std::string header;
    std::vector<ReferenceRow> rows;
    std::string emptyText;

    bool operator==(const ReferenceSection&) const = default;
};

/// The references panel of one document.
struct ReferencesPanelModel {
    /// A discovery runs: only the progress line shows.
    bool loading = false;
    /// The document's own note could not be analysed.
    std::optional<std::string> readError;
    ReferenceSection outgoing;
    ReferenceSection incoming;
    /// "部分文件未能分析…" under the lists.
    bool showsIncompleteWarning = false;

    bool operator==(const ReferencesPanelModel&) const = default;
};

/// The panel of `documentID` over a published discovery and the snapshot
/// (none when no library is loaded).
ReferencesPanelModel referencesPanelModel(const LibraryDiscovery& discovery, bool discoveryLoading,
                                          const LibrarySnapshot* snapshot, const std::string& documentID);
ReferencesPanelModel referencesPanelModel(const WorkspaceState& state, const std::string& documentID);

/// The heading an outgoing link names: everything after the first "#" of
/// `destination`, percent-decoded; empty without "#", nothing when the
/// rest does not decode.
std::optional<std::string> linkFragment(std::string_view destination);

}  // namespace sorvane::workspace::ui
