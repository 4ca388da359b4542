#pragma once

#include "workspace/state/WorkspaceDocument.h"
#include "workspace/state/WorkspaceState.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace::ui {

/// The reading card of a sample document beside the sample list, on the
/// search route or (`stars`) on the stars route.
struct QuickPreviewModel {
    /// The path with every " / " shown as "　›　".
    std::string location;
    std::string title;
    std::string metaLine;
    /// "概述" or "中文概述"; none (and no summary block) for an empty summary.
    std::optional<std::string> summaryCaption;
    std::string summary;
    /// The passage block: label, heading, media and excerpt; not for an
    /// empty excerpt.
    bool showsPassage = false;
    std::string heading;
    /// The media preview between heading and excerpt (images and videos).
    bool showsMedia = false;
    std::string excerpt;
    std::string primaryTitle;
    std::string secondaryTitle;
    bool operator==(const QuickPreviewModel&) const = default;
};

QuickPreviewModel quickPreviewModel(const WorkspaceDocument& document, bool stars);
/// `path` with each " / " (spaces around the slash) replaced by "　›　".
std::string quickPreviewLocation(std::string_view path);

inline constexpr std::string_view kSampleMarkdownSearchPage = "https://github.com/nelu/lrx";
inline constexpr std::string_view kSampleMediaSearchPage = "https://github.com/Hvemar4/TarVo";
inline constexpr std::string_view kSampleMediaSearchID = "tarvo";
inline constexpr std::string_view kSampleFilesNotice = "当前为示例资料，没有创建或修改本地文件。";

/// The page of the sample starred project `selectedID`: the media search
/// tool's for its id, the Markdown search tool's for every other.
std::string sampleStarPage(std::string_view selectedID);
/// The primary button: on the stars route the page address to open in the
/// browser; otherwise opens the selected document in the reader and gives
/// nothing.
std::optional<std::string> runQuickPreviewPrimary(WorkspaceState& state, bool stars);
/// The secondary link: a notice that samples have no files.
void runQuickPreviewSecondary(WorkspaceState& state);

}  // namespace sorvane::workspace::ui
