/*
 * Tables the folder that pendingFolderURL picks: the project if it holds the document, otherwise
 * the document's own folder, and nothing when both are missing.
 */
#include "panels/core/SidebarFolder.h"

#include <gtest/gtest.h>

namespace sorvane::panels {
namespace {

using Path = std::optional<std::filesystem::path>;

struct FolderCase {
    const char* name;
    Path project;
    Path document;
    Path listed;
};

class SidebarFolder : public testing::TestWithParam<FolderCase> {};

TEST_P(SidebarFolder, ListsTheProjectWhenItHoldsTheDocument)
{
    EXPECT_EQ(pendingFolderURL(GetParam().project, GetParam().document), GetParam().listed);
}

// Paths are normalised and then compared by whole components. "/p/x/../" becomes "/p" and holds
// "/p/./a.md", while "/pa/a.md" merely begins with the same letters and gives "/pa".
INSTANTIATE_TEST_SUITE_P(
    Cases, SidebarFolder,
    testing::Values(FolderCase{"inside", "/p", "/p/docs/a.md", "/p"},
                    FolderCase{"spelled_differently", "/p/x/../", "/p/./a.md", "/p"},
                    FolderCase{"name_prefix_is_not_inside", "/p", "/pa/a.md", "/pa"},
                    FolderCase{"outside", "/p", "/q/a.md", "/q"},
                    FolderCase{"no_project", std::nullopt, "/q/a.md", "/q"},
                    FolderCase{"no_document", "/p/", std::nullopt, "/p"},
                    FolderCase{"neither", std::nullopt, std::nullopt, std::nullopt},
                    FolderCase{"root_project", "/", "/a.md", "/"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::panels
