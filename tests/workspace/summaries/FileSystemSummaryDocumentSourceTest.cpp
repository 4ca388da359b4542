/*
 * Checks that FileSystemSummaryDocumentSource reads a document and its side summary only while the
 * resolved path stays inside the library folder. The fixture lays out a library, a sibling folder
 * and outside files, with symlinks leading both inward and outward. Its helpers send a relative
 * path through a source that knows the single id "lib". A refused document gives a
 * contentUnavailable failure with a message, a refused side file just nullopt.
 */
#include "workspace/summaries/FileSystemSummaryDocumentSource.h"

#include "workspace/library/LibraryIdentityBox.h"

#include "SummaryTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;

class FileSystemSummaryDocumentSourceTest : public testing::Test {
protected:
    FileSystemSummaryDocumentSourceTest()
    {
        library = dir / "lib";
        dir.write("lib/notes/plan.md", "# Plan\n");
        // The untidy whitespace is deliberate: it must come back trimmed, with the inner blank
        // line reduced to one space.
        dir.write("lib/notes/plan.summary.txt", "  计划的\n\n概述 ");
        dir.write("lib/notes/a.b.md", "dotted");
        dir.write("lib/notes/a.b.summary.txt", "side of a.b");
        // A decoy that would be picked for a.b.md if both extensions were dropped instead of the
        // last one.
        dir.write("lib/notes/a.summary.txt", "wrong side file");
        // In UTF-8 the byte E9 must be followed by two continuation bytes; a space follows here,
        // so the file does not decode.
        dir.write("lib/bad.md", std::string("caf\xE9 latin-1"));
        dir.write("lib/badside.md", "ok");
        // FF and FE never occur in UTF-8, so this side file is unreadable while its document is
        // fine.
        dir.write("lib/badside.summary.txt", std::string("\xFF\xFE"));
        // The path of lib2 begins with the characters of lib, which would fool a containment check
        // that compares plain string prefixes.
        dir.write("lib2/secret.md", "sibling secret");
        dir.write("outside.md", "outside secret");
        dir.write("outside.summary.txt", "outside side file");
        fs::create_symlink(dir / "outside.md", library / "link.md");
        fs::create_symlink(dir / "lib2", library / "linkdir");
        fs::create_symlink(library / "notes/plan.md", library / "inner.md");
        dir.write("lib/leaky.md", "in the library");
        // Only the side file leads out; leaky.md itself is a regular file in the library.
        fs::create_symlink(dir / "outside.summary.txt", library / "leaky.summary.txt");
    }

    // Declared before library, yet valid: the lambda reads the member when called, and by then the
    // constructor body has set it.
    FileSystemSummaryDocumentSource source{[this](std::string_view id) -> std::optional<fs::path> {
        if (id == "lib") return library;
        return std::nullopt;
    }};

    SummaryResult<std::string> text(std::string path) { return source.readText({"lib", std::move(path)}); }
    std::optional<std::string> sidecar(std::string path) { return source.readSidecarSummary({"lib", std::move(path)}); }

    sorvane::test::TempDir dir;
    fs::path library;
};

TEST_F(FileSystemSummaryDocumentSourceTest, ReadsDocumentsInsideTheLibrary)
{
    EXPECT_EQ(text("notes/plan.md").value(), "# Plan\n");
    EXPECT_EQ(text("notes/../notes/plan.md").value(), "# Plan\n");
    // A link that stays inside the library is followed.
    EXPECT_EQ(text("inner.md").value(), "# Plan\n");

    // The other reads call readText directly; this one goes through text, which is run on an
    // io_context.
    asio::io_context context;
    auto viaInterface = test::runNow(context, source.text({"lib", "notes/a.b.md"}));
    EXPECT_EQ(viaInterface.value(), "dotted");
}

// message holds only the start of the expected error; the test appends relativePath to it. The
// path is a std::string so that it can contain a NUL.
struct RefusedCase {
    const char* name;
    std::string relativePath;
    const char* message;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class RefusedPathTest : public FileSystemSummaryDocumentSourceTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPathTest, FailsWithItsMessageAndHasNoSideFile)
{
    const auto& c = GetParam();
    auto result = text(c.relativePath);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (SummaryFailure{SummaryFailureCode::contentUnavailable, c.message + c.relativePath}));
    // For ../outside.md a side file really exists next to the document, so nullopt there does not
    // come from a missing file.
    EXPECT_EQ(sidecar(c.relativePath), std::nullopt);
}

// The first six paths count as out of bounds, the last three are inside but cannot be read as
// text. The NUL case passes its length, 15: 13 characters of notes/plan.md, the NUL and the x.
// Without it the string would end at 13 and name a readable file.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPathTest,
    testing::Values(RefusedCase{"parentFolder", "../outside.md", "文档路径越界："},
                    RefusedCase{"siblingWithLibraryPrefix", "../lib2/secret.md", "文档路径越界："},
                    RefusedCase{"symlinkLeadingOut", "link.md", "文档路径越界："},
                    RefusedCase{"symlinkedFolderLeadingOut", "linkdir/secret.md", "文档路径越界："},
                    RefusedCase{"absolutePath", "/etc/hostname", "文档路径越界："},
                    RefusedCase{"nulInPath", std::string("notes/plan.md\0x", 15), "文档路径越界："},
                    RefusedCase{"invalidUtf8", "bad.md", "无法读取文档内容："},
                    RefusedCase{"missing", "notes/none.md", "无法读取文档内容："},
                    RefusedCase{"folder", "notes", "无法读取文档内容："}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileSystemSummaryDocumentSourceTest, UnknownLibrary)
{
    auto result = source.readText({"elsewhere", "notes/plan.md"});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (SummaryFailure{SummaryFailureCode::contentUnavailable, "未找到资料库：elsewhere"}));
    EXPECT_EQ(source.readSidecarSummary({"elsewhere", "notes/plan.md"}), std::nullopt);
}

// The workspace answers the root of the open library, named by its root path.
TEST_F(FileSystemSummaryDocumentSourceTest, ReadsThroughTheWorkspacesLibraryIdentity)
{
    // The box is shared with the lookup lambda, so clearing it later also affects the source built
    // here.
    auto box = std::make_shared<LibraryIdentityBox>();
    box->set(library);
    FileSystemSummaryDocumentSource workspaceSource(
        [box](std::string_view id) { return box->rootURL(id); });
    // Copied out before the box is cleared, because the error for the closed library must still
    // name it.
    std::string id = *box->rootPath();
    EXPECT_EQ(workspaceSource.readText({id, "notes/plan.md"}).value(), "# Plan\n");
    box->clear();
    auto closed = workspaceSource.readText({id, "notes/plan.md"});
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().message, "未找到资料库：" + id);
}

TEST_F(FileSystemSummaryDocumentSourceTest, SideFiles)
{
    EXPECT_EQ(sidecar("notes/plan.md"), "计划的 概述");
    // Only the last extension goes.
    EXPECT_EQ(sidecar("notes/a.b.md"), "side of a.b");
    EXPECT_EQ(sidecar("notes/none.md"), std::nullopt);
    // An undecodable side file counts as none, not as an error.
    EXPECT_EQ(sidecar("badside.md"), std::nullopt);
    // The document is inside, but its side file links out.
    EXPECT_EQ(text("leaky.md").value(), "in the library");
    EXPECT_EQ(sidecar("leaky.md"), std::nullopt);
}

}  // namespace
}  // namespace sorvane::workspace
