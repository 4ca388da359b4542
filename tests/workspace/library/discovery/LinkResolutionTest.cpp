/*
 * Turns ids written in a test into a library file map, builds a LinkIndex from it and checks which
 * file id a link resolves to, with nullopt standing for no match. The table drives resolveLink,
 * which takes the destination, the note holding the link and the wiki flag. The two tests at the
 * end go one level down, to the name tables inside the index and to resolvePath, which needs only
 * the file map. Paths are plain strings here, and nothing is read from disk.
 */
#include "workspace/library/discovery/LibraryDiscovery.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

// The map key and file.id are the same string, the path relative to the library's root. Lookups
// return that id, so the expected values are written in the same form.
LibraryFileMap filesOf(const std::vector<std::string>& ids)
{
    LibraryFileMap files;
    for (const auto& id : ids) {
        LibraryFile file;
        file.id = id;
        // Ids must be relative: operator/ drops the left side when the right side is an absolute
        // path, and "/library" would be lost.
        file.url = std::filesystem::path("/library") / id;
        files.emplace(id, file);
    }
    return files;
}

struct ResolveCase {
    const char* name;
    std::vector<std::string> files;
    const char* source;
    const char* destination;
    // True allows the search at the root and by name, and the adding of an extension; false keeps
    // to the path as written from the source's folder.
    bool wiki;
    std::optional<std::string> expected;
};

class ResolveLinkTest : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveLinkTest, ResolvesAsExpected)
{
    const ResolveCase& c = GetParam();
    const LinkIndex index = LibraryDiscovery::makeLinkIndex(filesOf(c.files));
    // Destination and source are both plain strings, so swapping them would still compile. The
    // destination comes first.
    EXPECT_EQ(LibraryDiscovery::resolveLink(c.destination, c.source, c.wiki, index), c.expected);
}

// An ambiguous match ends the search with no result instead of going on to a weaker rule. In
// WikiAmbiguousNameHidesUniqueStem the target Plan.md is the full name of a/Plan.md and b/Plan.md,
// so the answer is nullopt, although c/Plan.md.md is the one file whose stem is Plan.md. Dot
// segments may not climb above the root: from a/n.md, ../b.md gives b.md, but ../../b.md gives
// nothing. A fragment is cut off before the lookup, while a query stays part of the file name and
// so finds no file.
const std::vector<ResolveCase> kResolveCases = {
    // Wiki targets: the root, then the note's folder, then a unique name.
    {"WikiAtRootBeforeOwnFolder", {"Plan.md", "ideas/Plan.md", "ideas/today.md"}, "ideas/today.md", "Plan", true,
     "Plan.md"},
    {"WikiExactNameAtRoot", {"Plan", "Plan.md", "ideas/today.md"}, "ideas/today.md", "Plan", true, "Plan"},
    {"WikiInOwnFolder", {"ideas/Plan.md", "ideas/today.md", "other/Plan.md"}, "ideas/today.md", "Plan", true,
     "ideas/Plan.md"},
    {"WikiUniqueStemElsewhere", {"a/Plan.md", "ideas/today.md"}, "ideas/today.md", "Plan", true, "a/Plan.md"},
    {"WikiAmbiguousStem", {"a/Plan.md", "b/Plan.md", "ideas/today.md"}, "ideas/today.md", "Plan", true, std::nullopt},
    {"WikiTwoExtensionsInOneFolder", {"ideas/Plan.md", "ideas/Plan.markdown", "ideas/today.md"}, "ideas/today.md",
     "Plan", true, std::nullopt},
    {"WikiWithExtensionByName", {"deep/x/Plan.md", "ideas/today.md"}, "ideas/today.md", "Plan.md", true,
     "deep/x/Plan.md"},
    {"WikiToImage", {"media/photo.png", "ideas/today.md"}, "ideas/today.md", "photo.png", true, "media/photo.png"},
    {"WikiAmbiguousNameHidesUniqueStem", {"a/Plan.md", "b/Plan.md", "c/Plan.md.md", "n.md"}, "n.md", "Plan.md", true,
     std::nullopt},
    {"WikiWithSlashFromRoot", {"sub/Plan.md", "n.md"}, "n.md", "sub/Plan", true, "sub/Plan.md"},
    {"WikiWithSlashGetsNoNameLookup", {"other/x/Plan.md", "ideas/today.md"}, "ideas/today.md", "x/Plan", true,
     std::nullopt},
    {"WikiReachesEveryScannedExtension", {"notes.mdwn", "a/n.md"}, "a/n.md", "notes", true, "notes.mdwn"},
    {"WikiReachesMkd", {"a/notes.mkd", "a/n.md"}, "a/n.md", "notes", true, "a/notes.mkd"},
    {"WikiStackedExtensions", {"Plan.md.md", "Plan.md.markdown.md", "n.md"}, "n.md", "Plan.md", true, "Plan.md.md"},
    {"WikiExtensionCaseMatters", {"a/Plan.MD", "a/Plan.mdx", "a/n.md"}, "a/n.md", "Plan", true, "a/Plan.mdx"},
    {"WikiExtensionAfterDotSegments", {"a/b/Plan.mkd", "n.md"}, "n.md", "a/./c/../b/Plan", true, "a/b/Plan.mkd"},
    {"WikiWithSpaces", {"my note.md", "a/n.md"}, "a/n.md", "my note", true, "my note.md"},
    // Markdown links count from the note's folder only, and take no extension.
    {"MarkdownWithoutExtension", {"ideas/Plan.md", "ideas/today.md"}, "ideas/today.md", "Plan", false, std::nullopt},
    {"MarkdownExactName", {"ideas/Plan", "ideas/today.md"}, "ideas/today.md", "Plan", false, "ideas/Plan"},
    {"MarkdownAtRoot", {"Plan", "n.md"}, "n.md", "Plan", false, "Plan"},
    {"MarkdownNoNameLookup", {"a/Plan.md", "n.md"}, "n.md", "Plan.md", false, std::nullopt},
    {"ParentFolder", {"a/n.md", "b.md"}, "a/n.md", "../b.md", false, "b.md"},
    {"LeavesLibrary", {"a/n.md", "b.md"}, "a/n.md", "../../b.md", false, std::nullopt},
    {"PercentDecoded", {"a/n.md", "a/my note.md"}, "a/n.md", "my%20note.md", false, "a/my note.md"},
    {"SpaceIsAPath", {"a/n.md", "a/my note.md"}, "a/n.md", "my note.md", false, "a/my note.md"},
    {"UndecodablePercentKept", {"a/n.md", "a/100%.md"}, "a/n.md", "100%.md", false, "a/100%.md"},
    {"FragmentRemoved", {"a/n.md", "a/b.md"}, "a/n.md", "b.md#part", false, "a/b.md"},
    {"QueryKept", {"a/n.md", "a/b.md"}, "a/n.md", "b.md?x=1", false, std::nullopt},
    {"FragmentOnlyIsTheNote", {"a/n.md"}, "a/n.md", "#heading", false, "a/n.md"},
    {"FragmentOnlyOfUnknownNote", {"a/n.md"}, "gone.md", "#heading", false, std::nullopt},
    {"DotSegments", {"a/n.md", "a/c/d.md"}, "a/n.md", "./c/../c//d.md", false, "a/c/d.md"},
    {"TrailingSlash", {"a/n.md", "a/sub"}, "a/n.md", "sub/", false, "a/sub"},
    {"AbsolutePath", {"x", "n.md"}, "n.md", "/x", false, std::nullopt},
    {"NetworkPath", {"x", "n.md"}, "n.md", "//x", false, std::nullopt},
    {"WebAddress", {"b.md", "n.md"}, "n.md", "https://example.org/b.md", false, std::nullopt},
    {"MailAddress", {"n.md"}, "n.md", "mailto:someone@example.org", false, std::nullopt},
    {"NoteAddress", {"b.md", "n.md"}, "n.md", "md-asset:///__quarlo-note/b", true, std::nullopt},
    {"CaseMatters", {"plan.md", "n.md"}, "n.md", "Plan", true, std::nullopt},
    // Names copied from a Mac come decomposed (e + U+0301), typed ones composed (U+00E9): either form of a
    // link finds the file, and where both files exist the link's own form wins.
    {"WikiComposedToDecomposedFile", {"Cafe\u0301.md", "n.md"}, "n.md", "Caf\u00e9", true, "Cafe\u0301.md"},
    {"WikiDecomposedToComposedFile", {"Caf\u00e9.md", "n.md"}, "n.md", "Cafe\u0301", true, "Caf\u00e9.md"},
    {"WikiComposedWithExtension", {"Cafe\u0301.md", "n.md"}, "n.md", "Caf\u00e9.md", true, "Cafe\u0301.md"},
    {"WikiComposedByStemElsewhere", {"notes/Cafe\u0301.md", "a/n.md"}, "a/n.md", "Caf\u00e9", true,
     "notes/Cafe\u0301.md"},
    {"WikiComposedIntoDecomposedFolder", {"Re\u0301sume\u0301/Plan.md", "n.md"}, "n.md", "R\u00e9sum\u00e9/Plan", true,
     "Re\u0301sume\u0301/Plan.md"},
    {"WikiComposedFromDecomposedFolder", {"Re\u0301sume\u0301/Caf\u00e9.md", "Re\u0301sume\u0301/n.md"},
     "Re\u0301sume\u0301/n.md", "Caf\u00e9", true, "Re\u0301sume\u0301/Caf\u00e9.md"},
    {"MarkdownComposedEncodedToDecomposedFile", {"a/Cafe\u0301.md", "a/n.md"}, "a/n.md", "Caf%C3%A9.md", false,
     "a/Cafe\u0301.md"},
    {"MarkdownDecomposedToComposedFile", {"a/Caf\u00e9.md", "a/n.md"}, "a/n.md", "Cafe\u0301.md", false,
     "a/Caf\u00e9.md"},
    {"BothFormsComposedLink", {"Caf\u00e9.md", "Cafe\u0301.md", "n.md"}, "n.md", "Caf\u00e9", true, "Caf\u00e9.md"},
    {"BothFormsDecomposedLink", {"Caf\u00e9.md", "Cafe\u0301.md", "n.md"}, "n.md", "Cafe\u0301", true,
     "Cafe\u0301.md"},
    {"ComposedFormKeepsCase", {"cafe\u0301.md", "n.md"}, "n.md", "Caf\u00e9", true, std::nullopt},
};

// GoogleTest builds the full test name from this string, so case names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ResolveLinkTest, ::testing::ValuesIn(kResolveCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LinkIndexTest, IndexesEveryFileByNameAndStem)
{
    // The stem loses only the last extension, so x.tar.gz is filed under x.tar. A leading dot
    // starts no extension, and .profile is its own stem. Plan is shared by a .md and a .png file,
    // which shows that stems are not limited to notes.
    const LinkIndex index = LibraryDiscovery::makeLinkIndex(filesOf({"a/Plan.md", "b/Plan.png", ".profile", "x.tar.gz"}));
    EXPECT_EQ(index.files.size(), 4u);
    // Stops the test here if the key is missing, because at() below would throw.
    ASSERT_TRUE(index.byStem.contains("Plan"));
    EXPECT_EQ(index.byStem.at("Plan").size(), 2u);
    EXPECT_TRUE(index.byStem.contains(".profile"));
    EXPECT_TRUE(index.byStem.contains("x.tar"));
    // The name table is keyed by the last path component with its extension, and its values are
    // full ids.
    EXPECT_EQ(index.byName.at("Plan.png"), std::vector<std::string>{"b/Plan.png"});
}

TEST(ResolvePathTest, ExtensionsOnlyWhenAsked)
{
    const LibraryFileMap files = filesOf({"a/b.md"});
    // The last argument decides whether a/b may be completed to a/b.md. An exact path needs no
    // such help.
    EXPECT_EQ(LibraryDiscovery::resolvePath("a/b", files, true), "a/b.md");
    EXPECT_EQ(LibraryDiscovery::resolvePath("a/b", files, false), std::nullopt);
    // A leading slash is refused, not stripped, even though a/b.md exists.
    EXPECT_EQ(LibraryDiscovery::resolvePath("/a/b.md", files, false), std::nullopt);
    // The path goes into a, back to the root and then above it. Leaving the library rules it out
    // at once, although the rest of the path would lead back to a/b.md.
    EXPECT_EQ(LibraryDiscovery::resolvePath("a/../../a/b.md", files, false), std::nullopt);
}

}  // namespace
}  // namespace sorvane::workspace
