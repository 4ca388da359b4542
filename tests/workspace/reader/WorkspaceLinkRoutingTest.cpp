/*
 * Checks the path of a link from the page's JSON message to the workspace. The message becomes a
 * typed value, the link is resolved to a library file and heading or to a notice, and routing
 * either returns that target or acts on the state. The fixtures write a real folder, deliver a
 * matching snapshot and select one note, because routing compares the sending document with the
 * selection. A second fixture repeats the resolution with names in differing Unicode forms.
 */
#include "workspace/reader/WorkspaceLinkRouting.h"

#include "WorkspaceStateHarness.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using test::WorkspaceStateHarness;

TEST(WorkspaceLinkMessageTest, ABodyNeedsAStringHrefAndActionAndGetsAUsableRectangle)
{
    using nlohmann::json;
    struct Case {
        const char* name;
        json body;
        std::optional<WorkspaceLinkMessage> expected;
    };
    // Only the object itself, href and action can reject a message; a bad rectangle is repaired
    // field by field. Width 0 and height -4 both become 1, while the 10.5 and 20 beside them are
    // kept. A number sent as text counts as absent, so x "10" gives 0 and width "30" gives 1.
    const Case cases[] = {
        {"not an object", json::array({"open"}), std::nullopt},
        {"no href", {{"action", "open"}}, std::nullopt},
        {"a numeric href", {{"action", "open"}, {"href", 3}}, std::nullopt},
        {"no action", {{"href", "a.md"}}, std::nullopt},
        {"no rectangle", {{"action", "open"}, {"href", "a.md"}}, WorkspaceLinkMessage{"open", "a.md", 0, 0, 1, 1}},
        {"a flat rectangle",
         {{"action", "preview"}, {"href", "a.md"}, {"x", 10.5}, {"y", 20}, {"width", 0}, {"height", -4}},
         WorkspaceLinkMessage{"preview", "a.md", 10.5, 20, 1, 1}},
        {"numbers given as text",
         {{"action", "preview"}, {"href", "a.md"}, {"x", "10"}, {"width", "30"}},
         WorkspaceLinkMessage{"preview", "a.md", 0, 0, 1, 1}},
        {"a full rectangle",
         {{"action", "preview"}, {"href", "a.md"}, {"x", 1}, {"y", 2}, {"width", 30}, {"height", 12}},
         WorkspaceLinkMessage{"preview", "a.md", 1, 2, 30, 12}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(WorkspaceLinkMessage::fromJSON(item.body), item.expected);
    }
}

// A link as the page hands it over, and where it leads or what it tells.
struct LinkCase {
    const char* name;
    std::string href;
    std::optional<WorkspaceLinkTarget> target;
    // Compared only in rows that expect no target; the others leave it empty.
    std::string notice;
};

class WorkspaceLinkRoutingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* id : {"notes/a.md", "notes/sub/b.md", "c.md", "Other Note.md"}) {
            fs::create_directories((root / id).parent_path());
            std::ofstream(root / id) << "# text\n";
        }
        harness.start();
        harness.openLibrary(root);
        harness.deliver(test::snapshotOf(root, {"notes/a.md", "notes/sub/b.md", "c.md", "Other Note.md"}));
        // Routing accepts messages only for the selected note, so the tests send theirs from
        // notes/a.md until a link opens another.
        state().selectLibraryFile(harness.file("notes/a.md"), false);
    }
    // Background work is let finish before the harness and the temporary folder are destroyed.
    void TearDown() override { ASSERT_TRUE(harness.pumpUntil([&] { return !state().hasRunningTask(); })); }
    WorkspaceState& state() { return *harness.state; }
    static WorkspaceLinkMessage message(std::string action, std::string href)
    {
        return WorkspaceLinkMessage{.action = std::move(action), .href = std::move(href)};
    }

    // Declared first because root is built from it, and so destroyed last, after the harness that
    // works on the folder.
    sorvane::test::TempDir dir{"workspace-links"};
    fs::path root = dir / "lib";
    WorkspaceStateHarness harness;
};

TEST_F(WorkspaceLinkRoutingTest, LinksResolveToALibraryFileAndItsHeading)
{
    const std::string rootURL = "file://" + root.string();
    // A wiki link is decoded before it is split: Other%20Note%23Part%20two becomes "Other
    // Note#Part two", then a name and a heading. A broken fragment such as #%zz costs only the
    // heading. An empty heading and none at all differ: sub/b.md gives an empty string, a file
    // address without # gives no value. The root has to match up to a whole path part, which is
    // why the -copy neighbour lies outside.
    const LinkCase cases[] = {
        {"a wiki link with an encoded fragment", std::string(kNoteLinkPrefix) + "Other%20Note%23Part%20two",
         WorkspaceLinkTarget{"Other Note.md", "Part two"}, ""},
        {"a wiki link that does not decode names the note itself", std::string(kNoteLinkPrefix) + "%E0%A4",
         WorkspaceLinkTarget{"notes/a.md", ""}, ""},
        {"a wiki link to nothing", std::string(kNoteLinkPrefix) + "Missing", std::nullopt,
         "链接目标不存在、超出当前资料库，或有多个同名文件。"},
        {"a relative link into a subfolder", "sub/b.md", WorkspaceLinkTarget{"notes/sub/b.md", ""}, ""},
        {"a relative link with a fragment", "../c.md#%E6%A0%87%E9%A2%98", WorkspaceLinkTarget{"c.md", "标题"}, ""},
        {"a relative link whose fragment does not decode", "../c.md#%zz", WorkspaceLinkTarget{"c.md", std::nullopt}, ""},
        {"a relative link out of the library", "../../outside.md", std::nullopt,
         "链接目标不存在、超出当前资料库，或有多个同名文件。"},
        {"a file address in the library", rootURL + "/notes/sub/b.md#h", WorkspaceLinkTarget{"notes/sub/b.md", "h"}, ""},
        {"a file address with encoded characters", "md-asset://" + root.string() + "/Other%20Note.md",
         WorkspaceLinkTarget{"Other Note.md", std::nullopt}, ""},
        {"a file address outside the library", "file:///etc/passwd", std::nullopt, "链接目标不在当前资料库中。"},
        {"a file address beside the root", rootURL + "-copy/c.md", std::nullopt, "链接目标不在当前资料库中。"},
        {"a file address naming no file", rootURL + "/C.md", std::nullopt, "链接目标不存在或不是支持的资料类型。"},
        {"a scheme in capitals is not a library address", "FILE://" + root.string() + "/c.md", std::nullopt,
         "链接目标不存在、超出当前资料库，或有多个同名文件。"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const auto resolution = resolveWorkspaceLink(state(), "notes/a.md", item.href);
        EXPECT_EQ(resolution.target, item.target);
        if (!item.target) EXPECT_EQ(resolution.failureNotice, item.notice);
    }
}

// A library copied from a Mac spells its names with combining accents
// (NFD); links are mostly typed with precomposed letters (NFC), and either
// may be the other way round.
class WorkspaceFileLinkFormsTest : public ::testing::Test {
protected:
    // An e followed by a combining accent; a link with the single letter é has other bytes and
    // matches only after both are brought to one form.
    static constexpr const char* kDecomposedNote = "notes/Cafe\u0301.md";
    // The first letter is precomposed and the last is not, so a fully decomposed link differs from
    // this name in the first letter only.
    static constexpr const char* kComposedNote = "\u00e9te\u0301.md";
    // Two spellings of one name, whose marks stand in the two orders.
    static constexpr const char* kMarksOneWay = "a\u0323\u0302.md";
    // Both orders compose to the same letter, U+1EAD, so once normalized the two names are equal;
    // only their exact bytes separate them.
    static constexpr const char* kMarksOtherWay = "a\u0302\u0323.md";

    void SetUp() override
    {
        const std::vector<std::string> ids = {"c.md", kDecomposedNote, kComposedNote, kMarksOneWay, kMarksOtherWay};
        for (const auto& id : ids) {
            fs::create_directories((root / id).parent_path());
            std::ofstream(root / id) << "# text\n";
        }
        harness.start();
        harness.openLibrary(root);
        harness.deliver(test::snapshotOf(root, ids));
        state().selectLibraryFile(harness.file("c.md"), false);
    }
    void TearDown() override { ASSERT_TRUE(harness.pumpUntil([&] { return !state().hasRunningTask(); })); }
    WorkspaceState& state() { return *harness.state; }

    sorvane::test::TempDir dir{"workspace-link-forms"};
    // The library's own folder is spelled decomposed on disk.
    fs::path root = dir / "Re\u0301sume\u0301s";
    WorkspaceStateHarness harness;
};

TEST_F(WorkspaceFileLinkFormsTest, FileAddressesFindANameInEitherUnicodeForm)
{
    // As the page hands them over: percent-encoded.
    const std::string decomposedRoot = "file://" + dir.path().string() + "/Re%CC%81sume%CC%81s";
    const std::string composedRoot = "file://" + dir.path().string() + "/R%C3%A9sum%C3%A9s";
    // An exact spelling wins: a%CC%A3%CC%82 matches kMarksOneWay byte for byte. %E1%BA%AD is the
    // single letter U+1EAD, which equals both names only after normalization, so it finds neither
    // instead of picking one. Normalizing does not touch letter case, so CAFÉ misses Café.
    const LinkCase cases[] = {
        {"the name as the disk spells it", decomposedRoot + "/notes/Cafe%CC%81.md#h",
         WorkspaceLinkTarget{kDecomposedNote, "h"}, ""},
        {"a precomposed link to a decomposed name", decomposedRoot + "/notes/Caf%C3%A9.md#h",
         WorkspaceLinkTarget{kDecomposedNote, "h"}, ""},
        {"a decomposed link to a precomposed name", decomposedRoot + "/e%CC%81te%CC%81.md",
         WorkspaceLinkTarget{kComposedNote, std::nullopt}, ""},
        {"a precomposed root and name", composedRoot + "/notes/Caf%C3%A9.md", WorkspaceLinkTarget{kDecomposedNote, std::nullopt},
         ""},
        {"each of two spellings of one name is itself", decomposedRoot + "/a%CC%A3%CC%82.md",
         WorkspaceLinkTarget{kMarksOneWay, std::nullopt}, ""},
        {"a third spelling of a name two files share opens neither", decomposedRoot + "/%E1%BA%AD.md", std::nullopt,
         "链接目标不存在或不是支持的资料类型。"},
        {"letter case still counts", composedRoot + "/notes/CAF%C3%89.md", std::nullopt,
         "链接目标不存在或不是支持的资料类型。"},
        {"a folder beside the root in the other form", composedRoot + "-copy/c.md", std::nullopt,
         "链接目标不在当前资料库中。"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const auto resolution = resolveWorkspaceLink(state(), "c.md", item.href);
        EXPECT_EQ(resolution.target, item.target);
        if (!item.target) {
            EXPECT_EQ(resolution.failureNotice, item.notice);
        }
    }
}

TEST_F(WorkspaceLinkRoutingTest, AClickOpensTheTargetAndARestOnlyAnswersIt)
{
    // A preview hands the target back to the caller; an open returns nothing even when it
    // succeeds, and its result shows in the state.
    EXPECT_EQ(routeWorkspaceLinkMessage(state(), "notes/a.md", message("preview", "../c.md#x")),
              (WorkspaceLinkTarget{"c.md", "x"}));
    EXPECT_EQ(state().selectedID.get(), "notes/a.md") << "a preview opens nothing";
    EXPECT_FALSE(routeWorkspaceLinkMessage(state(), "notes/a.md", message("preview", "file:///etc/passwd")));
    EXPECT_FALSE(state().notice.get()) << "a failed preview is silent";
    // An action that is neither preview nor open is dropped, though this link would resolve.
    EXPECT_FALSE(routeWorkspaceLinkMessage(state(), "notes/a.md", message("follow", "../c.md")));
    EXPECT_EQ(state().selectedID.get(), "notes/a.md");

    EXPECT_FALSE(routeWorkspaceLinkMessage(state(), "notes/a.md", message("open", "../c.md#x")));
    EXPECT_EQ(state().selectedID.get(), "c.md");
    EXPECT_EQ(state().pendingLinkFragment.get(), "x");

    // The sender is now c.md, since the click above selected it; a message from notes/a.md would
    // be ignored and set no notice.
    EXPECT_FALSE(routeWorkspaceLinkMessage(state(), "c.md", message("open", "file:///etc/passwd")));
    EXPECT_EQ(state().notice.get(), "链接目标不在当前资料库中。");
    EXPECT_EQ(state().selectedID.get(), "c.md");
}

TEST_F(WorkspaceLinkRoutingTest, MessagesForAnotherDocumentOrTheSampleLibraryAreIgnored)
{
    // The selected note is notes/a.md, from which sub/b.md would open and nowhere.md would set a
    // notice. The unchanged selection and the empty notice show that both messages stopped at the
    // check of the document.
    EXPECT_FALSE(routeWorkspaceLinkMessage(state(), "c.md", message("open", "sub/b.md")));
    EXPECT_FALSE(routeWorkspaceLinkMessage(state(), "c.md", message("open", "nowhere.md")));
    EXPECT_EQ(state().selectedID.get(), "notes/a.md");
    EXPECT_FALSE(state().notice.get());
    // The next message names the note selected until now, so showing the sample library is what
    // has to stop it.
    state().showSampleLibrary();
    EXPECT_FALSE(routeWorkspaceLinkMessage(state(), "notes/a.md", message("open", "nowhere.md")));
    EXPECT_FALSE(state().notice.get());
}

}  // namespace
}  // namespace sorvane::workspace
