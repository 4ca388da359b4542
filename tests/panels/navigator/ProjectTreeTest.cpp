/*
 * Checks how the tree finds the chain of nodes leading to a path, and which folders it lists on
 * the way. Each test gets a fresh folder on disk and a tree rooted there; one helper asks for the
 * chain as relative names, the other looks at nodes already loaded. Listings are kept until they
 * are invalidated, so a change on disk shows only after that.
 */
#include "panels/navigator/ProjectTree.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sorvane::panels {
namespace {

namespace fs = std::filesystem;

class ProjectTreePath : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "project-tree-XXXXXX").string();
        root = mkdtemp(pattern.data());
        // The folder ab starts with the letters of a without lying inside it, which a plain text
        // comparison of paths would confuse.
        for (const char* folder : {"a/b", "ab", "c"}) fs::create_directories(root / folder);
        for (const char* file : {"a/b/deep.md", "ab/x.md", "c/y.md", "top.md"}) std::ofstream(root / file) << "x\n";
        tree.setRoot(root);
    }
    void TearDown() override { fs::remove_all(root); }

    std::vector<std::string> pathNames(const fs::path& target)
    {
        std::vector<std::string> out;
        if (auto path = tree.pathTo(target)) {
            for (auto* node : *path) out.push_back(node->entry.path.lexically_relative(root).string());
        } else {
            out.push_back("none");
        }
        return out;
    }

    ProjectTree::Node* child(ProjectTree::Node& node, const std::string& name)
    {
        // Reads loadedChildren and not children(), so that looking does not itself list a folder.
        // The node must already be loaded, as the optional is dereferenced unchecked.
        for (const auto& c : *node.loadedChildren)
            if (c->entry.path.filename() == name) return c.get();
        return nullptr;
    }

    fs::path root;
    ProjectTree tree;
};

TEST_F(ProjectTreePath, GoesThroughTheFoldersOnTheWayOnly)
{
    EXPECT_EQ(pathNames(root / "a/b/deep.md"), (std::vector<std::string>{"a", "a/b", "a/b/deep.md"}));
    // Only folders whose path starts the target's were listed.
    auto& top = *tree.root();
    ASSERT_TRUE(top.loadedChildren);
    EXPECT_TRUE(child(top, "a")->loadedChildren.has_value());
    EXPECT_FALSE(child(top, "ab")->loadedChildren.has_value()) << "a name prefix is no path prefix";
    EXPECT_FALSE(child(top, "c")->loadedChildren.has_value());

    // The target is normalised first: ab/.. cancels out, so ab is not part of the chain.
    EXPECT_EQ(pathNames(root / "ab/../top.md"), (std::vector<std::string>{"top.md"}));
    EXPECT_EQ(pathNames(root / "c"), (std::vector<std::string>{"c"}));
}

TEST_F(ProjectTreePath, FindsNothingOutsideTheRootNorTheRootItself)
{
    EXPECT_EQ(pathNames(root), (std::vector<std::string>{"none"}));
    EXPECT_EQ(pathNames(root.parent_path() / "elsewhere.md"), (std::vector<std::string>{"none"}));
    EXPECT_EQ(pathNames(root / "a/missing.md"), (std::vector<std::string>{"none"}));

    // A file made after the listing is found once the tree lists again.
    std::ofstream(root / "a/new.md") << "x\n";
    // The lookup of a/missing.md had already listed a, and that kept listing has no new.md.
    EXPECT_EQ(pathNames(root / "a/new.md"), (std::vector<std::string>{"none"}));
    tree.invalidateLoadedChildren();
    EXPECT_EQ(pathNames(root / "a/new.md"), (std::vector<std::string>{"a", "a/new.md"}));
}

}  // namespace
}  // namespace sorvane::panels
