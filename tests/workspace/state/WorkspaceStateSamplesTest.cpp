/*
 * Drives a WorkspaceState through its built-in sample content and checks what it then shows:
 * route, query, selection, folder labels and the hooks it calls. A table of preview codes feeds
 * one parameterized test, where a row's setup runs before showPreviewScreen and its check runs
 * after. The later tests call the sample library, stars, refresh and copy functions directly.
 * Tests that need a state build their own SamplesFixture, so nothing carries over from one case to
 * the next.
 */
#include "WorkspaceStateHarness.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using test::WorkspaceStateHarness;

class SamplesFixture {
public:
    SamplesFixture()
    {
        fs::create_directories(root);
        harness.start();
    }

    // Opens the library first and then hands over a snapshot naming the given ids, so a test
    // decides which documents the loaded library lists.
    void withLibrary(const std::vector<std::string>& ids)
    {
        harness.openLibrary(root);
        harness.deliver(test::snapshotOf(root, ids));
    }
    // Records hook calls in order. The checks compare the whole vectors, so a second call for the
    // same code fails as surely as a missing one. The lambdas capture this, so the fixture must
    // stay where it was built.
    void installHooks()
    {
        state().onSettings = [this](WorkspaceSettingsPane pane) { panesShown.push_back(pane); };
        state().onSheet = [this](std::optional<WorkspaceSheet> sheet) { sheetsShown.push_back(sheet); };
    }
    WorkspaceState& state() { return *harness.state; }

    // Declaration order matters: root is computed from dir, and members are destroyed in reverse,
    // so the harness is gone before the temporary folder.
    sorvane::test::TempDir dir{"workspace-samples"};
    fs::path root = dir / "lib";
    WorkspaceStateHarness harness;
    std::vector<WorkspaceSettingsPane> panesShown;
    std::vector<std::optional<WorkspaceSheet>> sheetsShown;
};

// One row of the table. The name becomes part of the GoogleTest test name, so it must be unique,
// non-empty and made of letters, digits or underscores; that is why the row for the code "" is
// called empty.
struct PreviewCase {
    const char* name;
    const char* code;
    bool hooks;
    // May be left empty, as the test looks before calling it. check has no such guard, and calling
    // an empty std::function throws.
    std::function<void(SamplesFixture&)> before;
    std::function<void(SamplesFixture&)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure output in
// place of the object's raw bytes.
void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

class WorkspaceStateSamplesTest : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(WorkspaceStateSamplesTest, PreviewScreen)
{
    SamplesFixture fixture;
    // Hooks go in before the setup step, so a pane or sheet opened by the setup would also be
    // recorded and would upset the exact comparisons.
    if (GetParam().hooks) fixture.installHooks();
    if (GetParam().before) GetParam().before(fixture);
    fixture.state().showPreviewScreen(GetParam().code);
    // Holds for each row, including codes such as "Z" that select no screen.
    EXPECT_TRUE(fixture.state().usingSample.get());
    GetParam().check(fixture);
}

// Starts from a route and query that a code must either replace or leave alone. C has to turn
// "old" into its own query and move to search, while the pane and sheet codes must stay on guide.
auto onGuide = [](SamplesFixture& f) {
    f.state().route.set(WorkspaceRoute::guide);
    f.state().query.set("old");
};

// Builds a row for a code that opens a settings pane: the pane is stored in the state, the hook
// gets it exactly once, and the route does not move.
auto settingsCase(const char* name, const char* code, WorkspaceSettingsPane pane, bool hooks)
{
    return PreviewCase{name, code, hooks, onGuide, [pane, hooks](SamplesFixture& f) {
                           EXPECT_EQ(f.state().settingsPane.get(), pane);
                           // Without hooks the vector can only stay empty. Those rows show that
                           // the state copes with onSettings never being assigned and still stores
                           // the pane.
                           EXPECT_EQ(f.panesShown, hooks ? std::vector<WorkspaceSettingsPane>{pane}
                                                         : std::vector<WorkspaceSettingsPane>{});
                           EXPECT_EQ(f.state().route.get(), WorkspaceRoute::guide);
                       }};
}

// Same idea for sheets, with the hook always installed: one call carrying this sheet, and the
// route still on guide.
auto sheetCase(const char* name, const char* code, WorkspaceSheet sheet)
{
    return PreviewCase{name, code, true, onGuide, [sheet](SamplesFixture& f) {
                           EXPECT_EQ(f.state().sheet.get(), sheet);
                           EXPECT_EQ(f.sheetsShown, (std::vector<std::optional<WorkspaceSheet>>{sheet}));
                           EXPECT_EQ(f.state().route.get(), WorkspaceRoute::guide);
                       }};
}

// Builds a row for a code that matches no screen: sample mode starts and the folder label changes,
// but route and query stay as they were. Codes are case-sensitive, so "h" stays on collections
// where "H" would go to welcome.
auto onlySampleMode(const char* name, const char* code)
{
    return PreviewCase{name, code, true,
                       [](SamplesFixture& f) {
                           f.withLibrary({"a.md"});
                           f.state().navigate(WorkspaceRoute::collections);
                           f.state().query.set("old");
                       },
                       [](SamplesFixture& f) {
                           EXPECT_EQ(f.state().route.get(), WorkspaceRoute::collections);
                           EXPECT_EQ(f.state().query.get(), "old");
                           // No step of the setup picks a pane, so search is what the state holds
                           // when left alone.
                           EXPECT_EQ(f.state().settingsPane.get(), WorkspaceSettingsPane::search);
                           EXPECT_FALSE(f.state().sheet.get());
                           EXPECT_TRUE(f.panesShown.empty());
                           EXPECT_EQ(f.state().folderName.get(), "vesk-markdowns");
                       }};
}

const PreviewCase kPreviewCases[] = {
    {"H", "H", true, onGuide, [](SamplesFixture& f) { EXPECT_EQ(f.state().route.get(), WorkspaceRoute::welcome); }},
    {"L", "L", true, [](SamplesFixture& f) { f.state().query.set("old"); },
     [](SamplesFixture& f) {
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::guide);
         EXPECT_EQ(f.state().query.get(), "");
     }},
    {"AWithRealFilesStillShowsTheSample", "A", true,
     [](SamplesFixture& f) {
         f.withLibrary({"a.md"});
         // Selecting a real file first makes the check stronger: ending on "design" means the
         // sample replaced a live selection, not just filled an empty one.
         f.state().selectLibraryFile(f.harness.file("a.md"), false);
     },
     [](SamplesFixture& f) {
         EXPECT_TRUE(f.state().starsImported.get());
         EXPECT_EQ(f.state().selectedID.get(), "design");
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::reader);
         EXPECT_EQ(f.state().selectedDocument(), WorkspaceDocument::samples()[0]);
     }},
    {"C", "C", true, onGuide,
     [](SamplesFixture& f) {
         EXPECT_EQ(f.state().query.get(), "设计与内容创作");
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::search);
         EXPECT_EQ(f.state().media.get(), WorkspaceMedia::all);
         EXPECT_EQ(f.state().selectedID.get(), "design");
         // All the samples stay listed although the query holds text, so this screen's query must
         // not narrow the list.
         EXPECT_EQ(f.state().visibleDocuments().size(), WorkspaceDocument::samples().size());
     }},
    settingsCase("D", "D", WorkspaceSettingsPane::search, true),
    settingsCase("E", "E", WorkspaceSettingsPane::summaries, true),
    settingsCase("F", "F", WorkspaceSettingsPane::sync, true),
    settingsCase("I", "I", WorkspaceSettingsPane::stars, true),
    settingsCase("DWithoutHook", "D", WorkspaceSettingsPane::search, false),
    settingsCase("EWithoutHook", "E", WorkspaceSettingsPane::summaries, false),
    settingsCase("FWithoutHook", "F", WorkspaceSettingsPane::sync, false),
    settingsCase("IWithoutHook", "I", WorkspaceSettingsPane::stars, false),
    {"G", "G", true, onGuide,
     [](SamplesFixture& f) {
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::stars);
         EXPECT_EQ(f.state().query.get(), "本地文档搜索");
         EXPECT_EQ(f.state().selectedID.get(), "lrx");
         EXPECT_TRUE(f.state().starsImported.get());
         // The complete star set is expected, in its own order, again in spite of the query.
         EXPECT_EQ(f.state().visibleDocuments(), WorkspaceDocument::starSamples());
     }},
    sheetCase("J", "J", WorkspaceSheet::restore),
    sheetCase("K", "K", WorkspaceSheet::conflict),
    onlySampleMode("lowerCaseH", "h"),
    onlySampleMode("empty", ""),
    onlySampleMode("Z", "Z"),
};

// Names tests after their row, for example
// Codes/WorkspaceStateSamplesTest.PreviewScreen/DWithoutHook.
INSTANTIATE_TEST_SUITE_P(Codes, WorkspaceStateSamplesTest, ::testing::ValuesIn(kPreviewCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WorkspaceStateSampleLibraryTest, EnteringTheSampleLibraryReplacesTheLabelsOnlyOfALoadedLibrary)
{
    SamplesFixture f;
    // No library is loaded yet, so a label set by hand must survive entering the sample library.
    f.state().folderName.set("kept");
    f.state().showSampleLibrary();
    EXPECT_EQ(f.state().folderName.get(), "kept");
    f.withLibrary({"a.md"});
    f.state().navigate(WorkspaceRoute::search);
    EXPECT_EQ(f.state().folderName.get(), "lib");
    f.state().showSampleLibrary();
    EXPECT_TRUE(f.state().usingSample.get());
    EXPECT_EQ(f.state().folderName.get(), "vesk-markdowns");
    EXPECT_EQ(f.state().folderPath.get(), "文稿 / vesk-markdowns");
    EXPECT_NE(f.state().libraryTree.get(), nullptr) << "the library stays loaded";
}

TEST(WorkspaceStateSampleLibraryTest, StarsShowTheLibraryFolderOnlyOutsideSampleMode)
{
    SamplesFixture f;
    // One file inside the stars folder and one outside it, so the last check can tell a filtered
    // list from the whole library.
    f.withLibrary({"GitHub Stars/a--b.md", "notes.md"});
    f.state().showSampleLibrary();
    f.state().showStars();
    EXPECT_EQ(f.state().selectedID.get(), "lrx") << "a loaded library in sample mode shows the star samples";
    EXPECT_EQ(f.state().visibleDocuments(), WorkspaceDocument::starSamples());

    f.state().navigate(WorkspaceRoute::search);
    // Leftover filters that showStars has to reset: the query to empty and the media to all.
    f.state().query.set("x");
    f.state().media.set(WorkspaceMedia::image);
    f.state().showStars();
    EXPECT_EQ(f.state().route.get(), WorkspaceRoute::stars);
    EXPECT_EQ(f.state().query.get(), "");
    EXPECT_EQ(f.state().media.get(), WorkspaceMedia::all);
    // Stops here on a wrong size, since the next line indexes the first element. notes.md must not
    // be listed.
    ASSERT_EQ(f.state().visibleDocuments().size(), 1u);
    EXPECT_EQ(f.state().visibleDocuments()[0].id, "GitHub Stars/a--b.md");
}

TEST(WorkspaceStateSampleLibraryTest, AFolderThatCouldNotBeReadIsShownAgainOnceARefreshCanReadIt)
{
    SamplesFixture f;
    // Runs twice, the second time after the folder was deleted, so it creates the folder itself.
    // The temporary stream closes at the end of its statement, so the note is on disk before the
    // library reads it.
    auto writeNote = [&] {
        fs::create_directories(f.root);
        std::ofstream(f.root / "note.md") << "# Note\n";
    };
    writeNote();
    f.state().openFolderAsLibrary(f.root);
    // Loading finishes only as the harness pumps, so the test waits for both signs of it: a tree
    // is present and sample mode is off.
    ASSERT_TRUE(f.harness.pumpUntil([&] { return f.state().libraryTree.get() && !f.state().usingSample.get(); }));

    // A file in the folder's place: the library is lost and the sample returns.
    fs::remove_all(f.root);
    std::ofstream(f.root) << "not a folder";
    f.state().library->refresh();
    ASSERT_TRUE(f.harness.pumpUntil([&] { return !f.state().libraryTree.get(); }));
    EXPECT_TRUE(f.state().usingSample.get());
    EXPECT_EQ(f.state().route.get(), WorkspaceRoute::welcome);

    // The folder back and the library refreshed: it is shown again.
    fs::remove(f.root);
    // The plain file had to be removed first, because create_directories cannot make a folder
    // where a file stands.
    writeNote();
    f.state().library->refresh();
    ASSERT_TRUE(f.harness.pumpUntil([&] { return f.state().libraryTree.get() != nullptr; }));
    EXPECT_FALSE(f.state().usingSample.get());
    EXPECT_EQ(f.state().folderName.get(), "lib");
    EXPECT_EQ(f.state().folderPath.get(), f.root.string());
    EXPECT_EQ(f.state().route.get(), WorkspaceRoute::guide);
    EXPECT_EQ(f.state().selectedID.get(), "note.md");
}

TEST(WorkspaceStateSampleLibraryTest, SampleMarkdownStartsWithTitleSummaryAndHeading)
{
    const auto& design = WorkspaceDocument::samples()[0];
    EXPECT_TRUE(design.markdown.starts_with(
        "# 把 AI 变成世界级设计师\n\n整理设计参考、任务提示词，以及逐步修改界面的方法。\n\n## 先收集参考，再描述任务\n\n开始设计前"));
    EXPECT_TRUE(design.markdown.ends_with(
        "结果。\n\n1. 明确页面的用途，以及用户最先要完成的动作。\n2. 选择少量参考，说明希望保留哪些设计细节。\n"
        "3. 每次围绕一个具体问题修改，再检查整体效果。\n\n## 让反馈可以被执行\n\n"
        "指出哪里拥挤、哪里难以扫读、哪个动作不够明确。让每一次反馈对应一个可观察的变化，逐步接近想要的体验。"));
    for (const auto* set : {&WorkspaceDocument::samples(), &WorkspaceDocument::starSamples()}) {
        for (const auto& document : *set) {
            SCOPED_TRACE(document.id);
            EXPECT_TRUE(document.isSampleDocument());
            EXPECT_FALSE(document.modified);
            EXPECT_FALSE(document.byteCount);
            // With the title heading removed, the text must begin directly with the summary. Sizes
            // are in bytes on both sides, and a body shorter than the summary gives a shorter
            // substr, which fails the comparison without throwing.
            EXPECT_EQ(markdownRemovingLeadingTitle(document.markdown, document.title).substr(0, document.summary.size()),
                      document.summary);
        }
    }
    EXPECT_EQ(WorkspaceDocument::samples().size(), 8u);
    // Looks samples up by position, so reordering them means changing these indexes.
    EXPECT_EQ(WorkspaceDocument::samples()[6].symbol, "photo");
    EXPECT_EQ(WorkspaceDocument::samples()[7].kind, WorkspaceMedia::video);
    EXPECT_EQ(WorkspaceDocument::starSamples()[1].symbol, "star");
}

TEST(WorkspaceStateSampleLibraryTest, DemoSyncTaskNamesTheCurrentFolderPathAndRunsNoGit)
{
    SamplesFixture f;
    f.state().copyDemoSyncAgentTask();
    ASSERT_EQ(f.harness.pasteboard->texts.size(), 1u);
    EXPECT_EQ(f.harness.pasteboard->texts[0],
              "请在 文稿 / vesk-markdowns 检查当前 Git 同步冲突。\n"
              "先检查 Git 状态，结合上下文保留本机和云端的有效修改。\n"
              "不要直接丢弃任何一方，也不要强制推送；无法判断的内容请先问我。\n"
              "完成后说明处理结果，先不要推送，我会回到应用继续同步。\n"
              "涉及文件：内容与营销/README.md\n"
              "\n"
              "注意：这是界面演示任务，并非当前文件夹的实际 Git 状态。");
    EXPECT_EQ(f.state().notice.get(), "已复制演示任务。当前文件夹没有执行 Git 操作。");

    // The task text takes folderPath at the time of the call, so the second copy must name the new
    // path.
    f.state().folderPath.set("/home/me/notes");
    f.state().copyDemoSyncAgentTask();
    ASSERT_EQ(f.harness.pasteboard->texts.size(), 2u);
    EXPECT_TRUE(f.harness.pasteboard->texts[1].starts_with("请在 /home/me/notes 检查当前 Git 同步冲突。\n"));
    // Still null after two copies: the demo creates no sync service.
    EXPECT_EQ(f.state().syncService, nullptr);
}

}  // namespace
}  // namespace sorvane::workspace
