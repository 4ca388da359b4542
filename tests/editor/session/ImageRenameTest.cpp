// Which names a picture may be renamed to, where it goes and which reference
// texts change, on real files in a temporary folder.
#include "editor/core/ImageRename.h"
#include "editor/core/PastedImageReference.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

namespace sorvane::editor {
namespace {

struct RenameCase {
    // Written as plain words for the reader; the name generator below turns it into a valid test
    // name.
    const char* name;
    const char* typed;
    std::optional<const char*> newFile;  ///< nothing: refused
};

void PrintTo(const RenameCase& row, std::ostream* out) { *out << row.name; }

class ImageRenameTest : public ::testing::TestWithParam<RenameCase> {
protected:
    // Fills the picture folder with the kinds of entry that can already hold a name: a file, a
    // folder (sub.png comes into being through the file inside it) and a link.
    ImageRenameTest() {
        dir.write("Trip Plan.md", "![3](Trip%20Plan-pictures/3.png)\n");
        dir.write("Trip Plan-pictures/3.png", "png");
        dir.write("Trip Plan-pictures/taken.png", "png");
        dir.write("Trip Plan-pictures/sub.png/x.png", "png");
        // The link's target does not exist. A check that follows links would call the name free,
        // so this entry is refused only if the link itself is looked at.
        std::filesystem::create_symlink("nowhere.png", dir / "Trip Plan-pictures/dangling.png");
    }
    sorvane::test::TempDir dir;
};

TEST_P(ImageRenameTest, PlansOrRefuses) {
    const auto& row = GetParam();
    const auto document = dir / "Trip Plan.md";
    const auto plan = planImageRename(dir / "Trip Plan-pictures/3.png", row.typed, document);
    if (!row.newFile) {
        // The message reads the plan only when the expectation fails, that is, when there is a
        // plan to read.
        EXPECT_FALSE(plan) << plan->newImage;
        return;
    }
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->newImage, dir / "Trip Plan-pictures" / *row.newFile);
    EXPECT_EQ(plan->oldReference, "Trip%20Plan-pictures/3.png");
}

// A name without an extension gets the picture's own, and one that has it keeps its spelling, so
// "cover.PNG" stays. "cover.v2" counts as having the extension ".v2", which is not the picture's,
// and is refused instead of becoming cover.v2.png.
INSTANTIATE_TEST_SUITE_P(
    Names, ImageRenameTest,
    ::testing::Values(RenameCase{"blanks around are trimmed", "  cover \n", "cover.png"},
                      RenameCase{"the extension in another case is kept as typed", "cover.PNG", "cover.PNG"},
                      RenameCase{"the image's own extension", "cover.png", "cover.png"},
                      RenameCase{"no-break and ideographic spaces are trimmed", "\u00a0cover\u3000", "cover.png"},
                      RenameCase{"blanks inside stay", "my cover", "my cover.png"},
                      RenameCase{"a dot inside makes an extension", "cover.v2", std::nullopt},
                      RenameCase{"another extension", "cover.jpg", std::nullopt},
                      RenameCase{"a slash", "a/cover", std::nullopt},
                      RenameCase{"a backslash", "a\\cover", std::nullopt},
                      RenameCase{"empty", "", std::nullopt},
                      RenameCase{"only blanks", " \t ", std::nullopt},
                      RenameCase{"the same file", "3", std::nullopt},
                      RenameCase{"the same file with its extension", "3.png", std::nullopt},
                      RenameCase{"an existing file", "taken", std::nullopt},
                      RenameCase{"an existing folder", "sub", std::nullopt},
                      RenameCase{"a dangling link takes the name too", "dangling", std::nullopt},
                      RenameCase{"the current folder", ".", std::nullopt},
                      RenameCase{"the parent folder", "..", std::nullopt}),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "a slash"
        // becomes "a_slash". The results must stay distinct. The cast is needed because isalnum is
        // undefined for negative char values.
        std::string name;
        for (char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(ImageRenameReferences, AreRelativeToTheDocumentAndEncodedPieceByPiece) {
    sorvane::test::TempDir dir;
    const auto document = dir.write("notes/Trip Plan.md", "");
    dir.write("notes/Trip Plan-pictures/3.png", "png");
    // The typed name is encoded for the reference while the slash between folder and file stays:
    // "my (1)" gives "my%20%281%29.png", with blank and brackets escaped.
    const auto plan = planImageRename(dir / "notes/Trip Plan-pictures/3.png", "my (1)", document);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->oldReference, "Trip%20Plan-pictures/3.png");
    EXPECT_EQ(plan->newReference, "Trip%20Plan-pictures/my%20%281%29.png");

    // A folder name that starts like "scheme:" keeps reading as a path.
    const auto schemeLike = dir.write("notes/Re:Trip.md", "");
    // Unescaped, "Re:Trip-pictures/1.png" could be read as a link with the scheme "Re". Writing
    // the colon as %3A prevents that.
    dir.write("notes/Re:Trip-pictures/1.png", "png");
    const auto renamed = planImageRename(dir / "notes/Re:Trip-pictures/1.png", "cover", schemeLike);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->oldReference, "Re%3ATrip-pictures/1.png");
    EXPECT_EQ(renamed->newReference, "Re%3ATrip-pictures/cover.png");
}

TEST(ImageRenameRequests, NameOnlyTheDocumentsOwnPictures) {
    sorvane::test::TempDir dir;
    const auto document = dir.write("Trip Plan.md", "");
    dir.write("Trip Plan-pictures/1.png", "png");
    dir.write("Trip Plan-pictures/deeper/2.png", "png");
    dir.write("elsewhere/1.png", "png");
    struct Case {
        const char* image;
        bool own;
    };
    // The path is resolved before it is judged, so "deeper/../1.png" is accepted and
    // "../elsewhere/1.png" is not. The picture must exist and lie directly in the folder, which
    // rules out deeper/2.png.
    const Case cases[] = {
        {"Trip Plan-pictures/1.png", true},
        {"Trip Plan-pictures/deeper/../1.png", true},
        {"Trip Plan-pictures/missing.png", false},
        {"Trip Plan-pictures/deeper/2.png", false},
        {"elsewhere/1.png", false},
        {"Trip Plan-pictures/../elsewhere/1.png", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isDocumentPicture(dir / c.image, document), c.own) << c.image;
    }
}

TEST(PastedImageReference, NamesThePictureByItsNumberAndEncodedRelativePath) {
    struct Case {
        const char* document;
        const char* image;
        std::optional<const char*> reference;
    };
    // These paths are only names; no files are made for them. The label is the file name without
    // its extension, and letters outside ASCII are escaped byte by byte in UTF-8, so "Ü" becomes
    // %C3%9C. The last two rows get no reference: one image path is the document's folder itself,
    // the other row uses relative paths.
    const Case cases[] = {
        {"/notes/Trip Plan.md", "/notes/Trip Plan-pictures/3.png", "![3](Trip%20Plan-pictures/3.png)"},
        {"/notes/a (b).md", "/notes/a (b)-pictures/1.png", "![1](a%20%28b%29-pictures/1.png)"},
        {"/notes/Ünter.md", "/notes/Ünter-pictures/12.png", "![12](%C3%9Cnter-pictures/12.png)"},
        {"/notes/Re:Trip.md", "/notes/Re:Trip-pictures/2.png", "![2](Re%3ATrip-pictures/2.png)"},
        {"/notes/a.md", "/notes", std::nullopt},
        {"notes/a.md", "notes/a-pictures/1.png", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto reference = pastedImageReference(c.document, c.image);
        if (c.reference) {
            EXPECT_EQ(reference, std::optional<std::string>(*c.reference)) << c.image;
        } else {
            EXPECT_FALSE(reference) << *reference;
        }
    }
}

}  // namespace
}  // namespace sorvane::editor
