/*
 * Checks the sidebar's texts as plain functions of their inputs, so neither a state harness nor a
 * main loop is needed. The helper builds the inputs of an opened library, the tests bend single
 * fields of it, and the status table fixes which source wins when several could fill the line.
 */
#include "workspace/ui/window/core/WorkspaceSidebarTexts.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

SidebarFrameInputs live(LibraryPhase phase, WorkspaceSearchState search = {},
                        std::optional<SummaryLibraryProgress> progress = std::nullopt)
{
    SidebarFrameInputs inputs;
    inputs.route = WorkspaceRoute::reader;
    inputs.usingSample = false;
    inputs.totalCount = 12;
    inputs.libraryPhase = std::move(phase);
    inputs.searchState = std::move(search);
    inputs.summaryProgress = progress;
    return inputs;
}

TEST(WorkspaceSidebarTexts, StatusPrecedence)
{
    const WorkspaceSearchState indexing{WorkspaceSearchState::Indexing{3, 10}};
    // Scanning, indexing and unfinished summaries are all given at once, to show that the sample
    // flag beats the three of them. On the guide route only the wording changes.
    SidebarFrameInputs sample = live(LibraryPhase::scanning(), indexing, SummaryLibraryProgress{1, 1, 0, 0});
    sample.usingSample = true;
    SidebarFrameInputs noLibrary = live(LibraryPhase::ready());
    // Without a total there is no library: status and count then read as they do for the sample,
    // although usingSample is false.
    noLibrary.totalCount.reset();
    SidebarFrameInputs sampleGuide = sample;
    sampleGuide.route = WorkspaceRoute::guide;

    // Running summaries come before indexing and scanning, and indexing before a ready library. In
    // {2, 1, 5, 0} the 3 shown is 2 + 1; in {0, 0, 5, 2} both of those are 0, so the index line
    // shows instead. An index total of 0 is shown as 1, which gives 0/1.
    const std::vector<std::tuple<const char*, SidebarFrameInputs, SidebarStatusLine>> cases = {
        {"sample", sample, {"概述已更新", "checkmark"}},
        {"sample on the guide", sampleGuide, {"文件已就绪", "checkmark"}},
        {"no library", noLibrary, {"概述已更新", "checkmark"}},
        {"summaries win over indexing",
         live(LibraryPhase::scanning(), indexing, SummaryLibraryProgress{2, 1, 5, 0}),
         {"概述生成中 3", "text.alignleft"}},
        {"finished summaries fall through",
         live(LibraryPhase::ready(), indexing, SummaryLibraryProgress{0, 0, 5, 2}),
         {"索引中 3/10", "magnifyingglass"}},
        {"indexing with total 0",
         live(LibraryPhase::ready(), WorkspaceSearchState{WorkspaceSearchState::Indexing{0, 0}}),
         {"索引中 0/1", "magnifyingglass"}},
        {"lost access", live(LibraryPhase::lostAccess("/x")), {"需要重新选择文件夹", "exclamationmark.triangle"}},
        {"failed", live(LibraryPhase::failed("e")), {"暂时无法读取", "exclamationmark.triangle"}},
        {"scanning", live(LibraryPhase::scanning()), {"正在扫描…", "arrow.triangle.2.circlepath"}},
        {"empty", live(LibraryPhase::empty()), {"没有可显示的文件", "checkmark"}},
        {"ready", live(LibraryPhase::ready(), WorkspaceSearchState{WorkspaceSearchState::Ready{}}),
         {"文件已就绪", "checkmark"}},
    };
    for (const auto& [name, inputs, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(sidebarStatusLine(inputs), expected);
    }
    EXPECT_EQ(sidebarCountText(live(LibraryPhase::ready())), "12 个文件");
    EXPECT_EQ(sidebarCountText(sample), "示例资料");
    EXPECT_EQ(sidebarCountText(noLibrary), "示例资料");
}

TEST(WorkspaceSidebarTexts, HeaderTitleAndSyncText)
{
    EXPECT_EQ(sidebarHeaderTitle(WorkspaceRoute::guide), "文件");
    EXPECT_EQ(sidebarHeaderTitle(WorkspaceRoute::reader), "文件与概述");
    EXPECT_EQ(sidebarSyncText(true), "已启用");
    EXPECT_EQ(sidebarSyncText(false), "可选");
}

}  // namespace
}  // namespace sorvane::workspace
