/*
 * Checks which entries of a project folder are listed and in what order, on real temporary folders
 * that are removed when a test ends. The table cases turn the listing into plain names, with a
 * slash after folders, and compare the whole sequence. Another test puts symbolic links into the
 * folder, checks the flat listing and then walks the tree through children() to show that the walk
 * ends.
 */
#include "panels/navigator/ProjectListing.h"
#include "panels/navigator/ProjectTree.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sorvane::panels {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        // mkdtemp writes the chosen name over the six X's, so it needs a buffer it may change, not
        // a literal.
        std::string pattern = (fs::temp_directory_path() / "navigator-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path); }
    void file(const std::string& name) const { std::ofstream(path / name) << "x\n"; }
};

std::vector<std::string> names(const std::vector<ProjectEntry>& entries)
{
    std::vector<std::string> out;
    // The slash lets one string also check isDirectory: a folder listed as a file would read
    // "assets" and not "assets/".
    for (const auto& e : entries) out.push_back(e.path.filename().string() + (e.isDirectory ? "/" : ""));
    return out;
}

struct ListingCase {
    const char* name;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::string> shown;
};

class ListingFilterAndOrder : public testing::TestWithParam<ListingCase> {};

TEST_P(ListingFilterAndOrder, ShowsFoldersAndMarkdownInNameOrder)
{
    TempFolder root;
    for (const auto& f : GetParam().files) root.file(f);
    for (const auto& d : GetParam().folders) fs::create_directory(root.path / d);
    EXPECT_EQ(names(listProjectFolder(root.path)), GetParam().shown);
}

// In the filter case README.MD comes after notes.Markdown, so neither the extension check nor the
// order heeds case. In the numbers case 9 comes before 10, though the character 1 sorts before 9,
// and folders come before files.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingFilterAndOrder,
    testing::Values(
        ListingCase{"filter",
                    {"README.MD", "notes.Markdown", "draft.mdx", "notes.txt", ".hidden.md", "plain"},
                    {".git", "assets"},
                    {"assets/", "draft.mdx", "notes.Markdown", "README.MD"}},
        ListingCase{"numbers_by_value",
                    {"Chapter 10.md", "Chapter 2.md", "Chapter 1.md"},
                    {"Volume 10", "Volume 9"},
                    {"Volume 9/", "Volume 10/", "Chapter 1.md", "Chapter 2.md", "Chapter 10.md"}},
        ListingCase{"empty", {}, {}, {}}),
    [](const testing::TestParamInfo<ListingCase>& info) { return std::string(info.param.name); });

TEST(ProjectListing, LinksAreNeverFollowedAsFolders)
{
    TempFolder root;
    TempFolder outside;
    outside.file("secret.md");
    fs::create_directory(root.path / "sub");
    // The link leads from sub back to the root, so following it would reach sub again without end.
    fs::create_directory_symlink(root.path, root.path / "sub" / "loop");
    fs::create_directory_symlink(outside.path, root.path / "elsewhere");
    root.file("a.md");
    fs::create_symlink(root.path / "a.md", root.path / "link.md");

    EXPECT_EQ(names(listProjectFolder(root.path)), (std::vector<std::string>{"sub/", "a.md", "link.md"}));

    ProjectTree tree;
    tree.setRoot(root.path);
    // List everything that can be listed: a loop would never end.
    std::vector<ProjectTree::Node*> pending{tree.root()};
    std::size_t nodes = 0;
    // The cap turns an endless walk into a wrong count below instead of a test that hangs.
    while (!pending.empty() && nodes < 1000) {
        ProjectTree::Node* node = pending.back();
        pending.pop_back();
        ++nodes;
        for (const auto& child : node->children()) pending.push_back(child.get());
    }
    EXPECT_EQ(nodes, 4u);  // root, sub, a.md, link.md: sub/loop is no folder and no Markdown file
    // children() was called on the two file nodes as well, yet they add nothing here.
    EXPECT_EQ(tree.wantedFolders(), (std::set<fs::path>{tree.root()->entry.path, tree.root()->entry.path / "sub"}));
}

TEST(ProjectListing, UnreadableFolderListsNothing) { EXPECT_TRUE(listProjectFolder("/nonexistent/folder").empty()); }

}  // namespace
}  // namespace sorvane::panels
