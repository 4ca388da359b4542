#include "ReadingStateSupport.h"

#include "workspace/ui/content/core/AnnotationTexts.h"
#include "workspace/ui/content/core/CollectionsViewModel.h"
#include "workspace/ui/content/core/HitText.h"
#include "workspace/ui/content/core/QuickPreviewModel.h"
#include "workspace/ui/content/core/ReaderPageModel.h"
#include "workspace/ui/content/core/ReadingNavigationModel.h"
#include "workspace/ui/content/core/RecommendationsViewModel.h"
#include "workspace/ui/content/core/SampleDocumentListModel.h"
#include "workspace/ui/content/core/SearchViewModel.h"
#include "workspace/ui/content/core/SelectionMove.h"

#include "platform/concurrency/TaskHandle.h"
#include "workspace/state/WorkspaceStarsPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

namespace sorvane::workspace::ui {
namespace {

namespace fs = std::filesystem;

// ---- Reader page -----------------------------------------------------------

TEST(ReaderPageModelTest, SummaryBoxFollowsItsTable)
{
    struct Case {
        bool working;
        std::string text;
        std::optional<std::string> failure;
        std::string link;
        bool text_, failure_, hint;
    };
    const Case cases[] = {
        {false, "", std::nullopt, "生成概述", false, false, true},
        {false, "", "模型不可用", "生成概述", false, true, false},
        {false, "一句话。", std::nullopt, "重新生成", true, false, false},
        {false, "一句话。", "模型不可用", "重新生成", true, true, false},
        {true, "", std::nullopt, "取消", false, false, false},
        {true, "", "模型不可用", "取消", false, true, false},
        {true, "一句话。", std::nullopt, "取消", true, false, false},
        {true, "一句话。", "模型不可用", "取消", true, true, false},
    };
    for (const auto& c : cases) {
        for (const bool stale : {false, true}) {
            SCOPED_TRACE(c.link + (c.text.empty() ? " no text" : " text") + (c.failure ? " failure" : "") +
                         (stale ? " stale" : ""));
            const auto model = summaryBoxModel(c.text, c.working, c.failure, stale);
            EXPECT_EQ(model.actionTitle, c.link);
            EXPECT_EQ(model.working, c.working) << "the progress indicator shows while working";
            EXPECT_EQ(model.text.has_value(), c.text_);
            EXPECT_EQ(model.failure.has_value(), c.failure_);
            EXPECT_EQ(model.showsHint, c.hint);
            EXPECT_EQ(model.stale, stale);
        }
    }
}

TEST(ReaderPageModelTest, ReadingPositionIsAWholeCappedPercentage)
{
    const struct {
        double offset, maximum;
        int percent;
    } cases[] = {
        {0, 0, 0},       {120, 0, 0},   {50, 100, 50},   {339, 1000, 33}, {150, 100, 100},
        {-5, 100, 0},    {10, -4, 0},   {std::nan(""), 100, 0},           {100, 100, 100},
    };
    for (const auto& c : cases) EXPECT_EQ(readingPercent(c.offset, c.maximum), c.percent) << c.offset << "/" << c.maximum;
    EXPECT_EQ(readingPositionText({150, 100}), "阅读位置 100%");
}

TEST(ReaderPageModelTest, LocationRowReplacesTheSeparatorOfItsKind)
{
    WorkspaceDocument library;
    library.fileURL = fs::path("/lib/调研/2024/a.md");
    library.path = "调研/2024/a.md";
    EXPECT_EQ(readerLocationText(library), "调研\u3000›\u30002024\u3000›\u3000a.md");
    library.path = "a.md";
    EXPECT_EQ(readerLocationText(library), "a.md") << "a path without a separator stays as it is";
    library.path = "a / b.md";
    EXPECT_EQ(readerLocationText(library), "a \u3000›\u3000 b.md") << "library paths split at \"/\" only";

    WorkspaceDocument sample;
    sample.path = "内容与营销 / 参考资料";
    EXPECT_EQ(readerLocationText(sample), "内容与营销\u3000›\u3000参考资料");
    sample.path = "a/b";
    EXPECT_EQ(readerLocationText(sample), "a/b") << "sample paths split at \" / \" only";
}

TEST(ReaderPageModelTest, SampleMarkdownLosesItsFirstFourLines)
{
    EXPECT_EQ(sampleReaderMarkdown("1\n2\n3\n4\n5\n6"), "5\n6");
    EXPECT_EQ(sampleReaderMarkdown("1\n2\n3\n4\n"), "");
    EXPECT_EQ(sampleReaderMarkdown("1\n2\n3\n4"), "");
    EXPECT_EQ(sampleReaderMarkdown(""), "");
}

TEST(ReaderPageModelTest, EmptyStateTellsWhetherTheLibraryIsReachable)
{
    EXPECT_EQ(readerEmptyState(true),
              (ReaderEmptyState{"选择一份文件开始阅读", "在左侧选择文件，或使用工具栏搜索。", std::nullopt}));
    EXPECT_EQ(readerEmptyState(false), (ReaderEmptyState{"文件已不可用",
                                                         "资料库文件夹已不存在或失去访问权限，请重新打开文件夹。",
                                                         "重新选择文件夹"}));
    EXPECT_EQ(readerBadgeText(true), "示例文档\u3000·\u3000只读预览");
    EXPECT_EQ(readerBadgeText(false), "本机文件\u3000·\u3000只读预览");
}

class ReaderPageStateTest : public ::testing::Test {
protected:
    void SetUp() override { harness.start(); }
    WorkspaceState& state() { return *harness.state; }
    static WorkspaceDocument libraryDocument(WorkspaceMedia kind)
    {
        WorkspaceDocument document;
        document.id = "notes/a.md";
        document.title = "A";
        document.path = "notes/a.md";
        document.kind = kind;
        document.markdown = "# A\n\ntext";
        document.fileURL = fs::path("/lib/notes/a.md");
        return document;
    }
    test::WorkspaceStateHarness harness;
};

TEST_F(ReaderPageStateTest, SampleDocumentsGetAReducedPage)
{
    ASSERT_TRUE(state().usingSample.get());
    const auto model = readerPageModel(state());
    ASSERT_TRUE(model.showsPage());
    EXPECT_TRUE(model.sample);
    EXPECT_FALSE(model.showsStatusPicker);
    EXPECT_TRUE(model.showsSampleSubtitle);
    EXPECT_EQ(model.showsSampleSummary, !model.document->summary.empty());
    EXPECT_FALSE(model.showsSummaryBox);
    EXPECT_FALSE(model.showsPanels);
    EXPECT_FALSE(model.showsHighlightButton);
    EXPECT_FALSE(model.positionText);
    EXPECT_EQ(model.badge, "示例文档\u3000·\u3000只读预览");
}

TEST_F(ReaderPageStateTest, PanelsAndHighlightFollowTheKindAndLoading)
{
    state().usingSample.set(false);
    EXPECT_FALSE(readerPageModel(state()).showsPage()) << "no open document shows the empty state";

    auto untitled = libraryDocument(WorkspaceMedia::document);
    untitled.title = "";
    state().openDocument.set(untitled);
    EXPECT_FALSE(readerPageModel(state()).showsPage()) << "an empty title shows the empty state";

    state().openDocument.set(libraryDocument(WorkspaceMedia::image));
    auto model = readerPageModel(state());
    EXPECT_EQ(model.content, ReaderContent::media);
    EXPECT_TRUE(model.showsRelated);
    EXPECT_FALSE(model.showsAnnotations);
    EXPECT_FALSE(model.showsRecommendations);
    EXPECT_FALSE(model.showsHighlightButton);
    EXPECT_TRUE(model.showsStatusPicker);

    state().openDocument.set(libraryDocument(WorkspaceMedia::document));
    model = readerPageModel(state());
    EXPECT_EQ(model.content, ReaderContent::reader);
    EXPECT_TRUE(model.showsAnnotations && model.showsRelated && model.showsRecommendations);
    EXPECT_TRUE(model.highlightEnabled);

    state().isLoadingDocument.set(true);
    model = readerPageModel(state());
    EXPECT_EQ(model.content, ReaderContent::loading);
    EXPECT_TRUE(model.showsHighlightButton);
    EXPECT_FALSE(model.highlightEnabled);

    state().isLoadingDocument.set(false);
    state().openDocumentError.set("无法读取文件。");
    model = readerPageModel(state());
    EXPECT_EQ(model.content, ReaderContent::error);
    EXPECT_FALSE(model.highlightEnabled);

    auto memory = state().readingMemory.get();
    memory.positions["notes/a.md"] = ReadingPosition{40, 0};
    state().readingMemory.set(memory);
    EXPECT_EQ(readerPageModel(state()).positionText, "阅读位置 0%");
}

TEST(AnnotationTextsTest, NoteLimitCountsUtf16Units)
{
    EXPECT_FALSE(annotationNoteTooLong(std::string(20'000, 'a')));
    EXPECT_TRUE(annotationNoteTooLong(std::string(20'001, 'a')));
    EXPECT_FALSE(annotationNoteTooLong(std::string(19'998, 'a') + "😀")) << "the emoji counts two units";
    EXPECT_TRUE(annotationNoteTooLong(std::string(19'999, 'a') + "😀"));
    EXPECT_FALSE(annotationNoteTooLong(""));
}

TEST_F(ReaderPageStateTest, NotebookListsNewestFirstAndMarksMissingSources)
{
    auto memory = state().readingMemory.get();
    for (const auto& [id, updated] : std::vector<std::pair<std::string, double>>{{"old", 1}, {"newA", 5}, {"newB", 5}}) {
        ReadingAnnotation note;
        note.id = id;
        note.fileID = "gone.md";
        note.updated = updated;
        memory.annotations.push_back(note);
    }
    state().readingMemory.set(memory);
    std::vector<std::string> order;
    for (const auto& note : notebookAnnotations(state())) order.push_back(note.id);
    EXPECT_EQ(order, (std::vector<std::string>{"newA", "newB", "old"})) << "equal times keep their stored order";
    EXPECT_EQ(annotationStatusText(state(), memory.annotations[0]), "原文件已不在资料库中，笔记仍保留。");
    EXPECT_EQ(documentAnnotations(state(), "gone.md").size(), 3u);
    EXPECT_EQ(documentAnnotations(state(), "other.md").size(), 0u);
    EXPECT_EQ(annotationsSectionTitle(0), "阅读笔记（0）");
}

// ---- Search view -------------------------------------------------------------

class SearchViewStateTest : public ReaderPageStateTest {
protected:
    void indexed(WorkspaceRoute route)
    {
        state().usingSample.set(false);
        state().route.set(route);
        state().folderName.set("笔记");
    }
    static SearchHitDisplay hit(const std::string& id)
    {
        SearchHitDisplay shown;
        shown.id = id;
        shown.title = id;
        return shown;
    }
};

TEST_F(SearchViewStateTest, CountTextIsUngroupedAndMarksAnEstimate)
{
    indexed(WorkspaceRoute::search);
    state().searchTotalMatched.set(120);
    state().searchTotalIsApproximate.set(true);
    EXPECT_EQ(resultCountText(state()), "在 笔记 中找到 约120 项");
    state().searchTotalMatched.set(1234);
    EXPECT_EQ(resultCountText(state()), "在 笔记 中找到 约1234 项");
    state().searchTotalIsApproximate.set(false);
    EXPECT_EQ(resultCountText(state()), "在 笔记 中找到 1234 项");
    state().route.set(WorkspaceRoute::stars);
    EXPECT_EQ(resultCountText(state()), "在收藏项目中找到 1234 项");

    state().usingSample.set(true);
    state().route.set(WorkspaceRoute::search);
    EXPECT_EQ(resultCountText(state()),
              "在 笔记 中找到 " + std::to_string(state().visibleDocuments().size()) + " 项");
}

TEST_F(SearchViewStateTest, KindButtonsCountAndMarkEstimatesPerKind)
{
    indexed(WorkspaceRoute::search);
    state().searchTotalMatched.set(9);
    state().searchKindCounts.set({{WorkspaceMedia::document, 7}, {WorkspaceMedia::all, 9}});
    state().searchKindCountsApproximate.set(true);
    state().media.set(WorkspaceMedia::document);
    const auto model = searchViewModel(state());
    ASSERT_EQ(model.kindButtons.size(), 4u);
    EXPECT_EQ(model.kindButtons[0].text, "全部\u3000约9");
    EXPECT_EQ(model.kindButtons[1].text, "文档\u3000约7");
    EXPECT_TRUE(model.kindButtons[1].selected);
    EXPECT_EQ(model.kindButtons[2].text, "图片\u30000") << "a kind without a count has no mark";
    EXPECT_EQ(model.kindButtons[3].text, "视频\u30000");

    state().usingSample.set(true);
    EXPECT_EQ(kindCountMark(state(), WorkspaceMedia::document), "") << "samples count exactly";
    EXPECT_EQ(kindCount(state(), WorkspaceMedia::document), state().documentCount(WorkspaceMedia::document));
}

TEST_F(SearchViewStateTest, StarsRouteHasItsTitleFooterAndNoKindRow)
{
    indexed(WorkspaceRoute::stars);
    auto model = searchViewModel(state());
    EXPECT_EQ(model.title, "GitHub Stars");
    EXPECT_FALSE(model.showsKindRow);
    EXPECT_TRUE(model.showsUpdateStars);
    EXPECT_EQ(model.footerText, "收藏范围\u3000·\u3000点「所有文件」返回全库");

    state().route.set(WorkspaceRoute::search);
    model = searchViewModel(state());
    EXPECT_EQ(model.title, "搜索结果");
    EXPECT_EQ(model.footerText, "关键词全文搜索\u3000·\u3000语义搜索需先下载模型");
    state().semanticAvailable.set(true);
    EXPECT_EQ(searchViewModel(state()).footerText, "关键词 + 语义混合搜索（RRF 融合）");
}

TEST(SearchStateBlockTest, BlockFollowsTheSearchState)
{
    using Kind = SearchStateBlock::Kind;
    const WorkspaceSearchState ready{WorkspaceSearchState::Ready{}};
    EXPECT_EQ(searchStateBlock(ready, true, ""),
              (SearchStateBlock{Kind::empty, "没有找到相关资料", "输入关键词搜索正文、概述与文件名。"}));
    EXPECT_EQ(searchStateBlock(ready, true, "  ").description, "换一个关键词，或清除类型筛选后再试。")
        << "a query of spaces is not empty here";
    EXPECT_EQ(searchStateBlock(WorkspaceSearchState{WorkspaceSearchState::Idle{}}, true, "x").kind, Kind::empty);
    EXPECT_EQ(searchStateBlock(ready, false, "x").kind, Kind::none);
    const WorkspaceSearchState indexing{WorkspaceSearchState::Indexing{3, 0}};
    EXPECT_EQ(searchStateBlock(indexing, true, "").title, "正在建立索引 3/1…");
    EXPECT_EQ(searchStateBlock(indexing, false, "").kind, Kind::indexing) << "hits follow the progress block";
    EXPECT_EQ(searchStateBlock(WorkspaceSearchState{WorkspaceSearchState::Indexing{5, 12}}, true, "").title,
              "正在建立索引 5/12…");
    EXPECT_EQ(searchStateBlock(WorkspaceSearchState{WorkspaceSearchState::Failed{"无法打开搜索索引（FTS5 不可用）。"}},
                               true, ""),
              (SearchStateBlock{Kind::failed, "搜索不可用", "无法打开搜索索引（FTS5 不可用）。"}));
}

TEST(SelectionMoveTest, ArrowsStepThroughTheListClamped)
{
    const std::vector<std::string> ids{"A", "B", "C"};
    const struct {
        std::string selected;
        int step;
        std::optional<std::string> result;
    } cases[] = {
        {"", 1, "B"},  {"", -1, "A"}, {"gone", 1, "B"}, {"A", -1, "A"},
        {"A", 1, "B"}, {"C", 1, "C"}, {"C", -1, "B"},   {"B", 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(movedSelection(ids, c.selected, c.step), c.result) << c.selected << c.step;
    EXPECT_EQ(movedSelection({}, "A", 1), std::nullopt);
}

TEST_F(SearchViewStateTest, DownMovesTheHitSelection)
{
    indexed(WorkspaceRoute::search);
    state().searchHits.set({hit("A"), hit("B"), hit("C")});
    state().selectedID.set("none");
    moveSearchSelection(state(), 1);
    EXPECT_EQ(state().selectedID.get(), "B");
    moveSearchSelection(state(), 1);
    moveSearchSelection(state(), 1);
    EXPECT_EQ(state().selectedID.get(), "C");
}

TEST(SearchLayoutTest, ListTakesTwoThirdsWithThePreview)
{
    for (const int width : {900, 901, 902, 1})
        EXPECT_NEAR(searchListWidth(width, true), width * 2.0 / 3.0, 1.0) << width;
    EXPECT_EQ(searchListWidth(901, false), 901);
}

// ---- Hit rows ----------------------------------------------------------------

std::string emphasised(std::string_view text, const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges)
{
    // The characters any span covers, in text order.
    std::vector<bool> covered(text.size(), false);
    for (const auto& span : snippetHighlightSpans(text, ranges))
        for (auto i = span.start; i < span.end; ++i) covered[i] = true;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (covered[i]) out += text[i];
    return out;
}

TEST(HitTextTest, SnippetSpansCountUtf16AndSkipRangesPastTheEnd)
{
    EXPECT_EQ(emphasised("abcdefg", {{0, 3}, {2, 4}}), "abcdef") << "overlapping ranges make their union";
    EXPECT_EQ(emphasised("abcde", {{3, 2}, {4, 2}}), "de") << "a range ending past the end is skipped whole";
    EXPECT_EQ(emphasised("abcde", {{1, 0}}), "");
    EXPECT_EQ(emphasised("abcde", {{-1, 2}, {2, -1}}), "");
    // U+1F600 takes two UTF-16 units: location 2 is the second character.
    EXPECT_EQ(emphasised("😀bc", {{2, 1}}), "b");
    EXPECT_EQ(emphasised("😀bc", {{0, 2}}), "😀");
    // Chinese characters are one unit each, three bytes each.
    EXPECT_EQ(emphasised("全文搜索😀引擎", {{2, 2}, {6, 2}}), "搜索引擎");
    EXPECT_EQ(snippetHighlightSpans("全文搜索😀引擎", {{6, 2}}), (std::vector<ByteSpan>{{16, 22}}));
    EXPECT_TRUE(snippetHighlightSpans("ab", {{1, std::numeric_limits<std::int64_t>::max()}}).empty());
}

TEST(HitTextTest, TimeTextIsMinutesAndSecondsOrDashes)
{
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {75.9, "01:15"},
        {0, "00:00"},
        {3725, "62:05"},
        {59.999, "00:59"},
        {std::nan(""), "--:--"},
        {std::numeric_limits<double>::infinity(), "--:--"},
        {-1, "--:--"},
        {1e300, "--:--"},
    };
    for (const auto& c : cases) EXPECT_EQ(hitTimeText(c.seconds), c.text) << c.seconds;
}

// ---- Collections -------------------------------------------------------------

TEST(CollectionsViewModelTest, FooterSaveAndPickerTexts)
{
    EXPECT_EQ(collectionFooterText(3, false), "3 项\u3000·\u3000按名称排序");
    EXPECT_EQ(collectionFooterText(1234, true), "1234 项\u3000·\u3000最近修改优先");

    SmartCollection draft;
    const struct {
        std::string name;
        bool saves;
    } names[] = {{"新集合", true},         {"  读书  ", true},        {"", false},
                 {"   ", false},          {" \n\t\u3000", false}, {"\u00A0\u2003\u2028", false},
                 {"\u00A0读书\u00A0", true}};
    for (const auto& c : names) {
        draft.name = c.name;
        EXPECT_EQ(canSaveCollection(draft), c.saves) << "[" << c.name << "]";
    }

    ASSERT_EQ(collectionKindChoices().size(), 4u);
    EXPECT_EQ(collectionKindChoices()[3].title, "视频");
    EXPECT_EQ(collectionKindChoices()[3].value, "video");
    ASSERT_EQ(collectionStatusChoices().size(), 4u);
    EXPECT_EQ(collectionStatusChoices()[2].value, "在读");
    EXPECT_EQ(collectionRecentDaysChoices()[1].title, "最近 7 天");
    EXPECT_EQ(choiceIndex(collectionRecentDaysChoices(), std::int64_t{30}), 2u);
    EXPECT_EQ(choiceIndex(collectionKindChoices(), std::string("odd")), 0u);
}

class CollectionEditorStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::writeFiles(root, ids);
        harness.start();
        harness.openLibrary(root);
        harness.deliver(test::snapshotOf(root, ids));
        ASSERT_TRUE(harness.pumpUntil([&] { return !state().discoveryTask.isRunning(); }));
        LibraryDiscovery discovery;
        for (const auto& id : ids) {
            LibraryNote note;
            note.file = harness.file(id);
            if (id == "tagged.md") note.tags = {"ai"};
            discovery.notes.emplace(id, note);
        }
        state().discovery.set(discovery);
    }
    void TearDown() override { ASSERT_TRUE(harness.pumpUntil([&] { return !state().hasRunningTask(); })); }
    WorkspaceState& state() { return *harness.state; }

    sorvane::test::TempDir dir{"workspace-collections"};
    fs::path root = dir / "lib";
    std::vector<std::string> ids{"调研/a.md", "调研/2024/b.md", "调研.md", "其他/调研/c.md", "tagged.md",
                                 "Resume/x.md", "clip.webm"};
    test::WorkspaceStateHarness harness;
};

TEST_F(CollectionEditorStateTest, LiveCountFollowsFolderTagKeywordAndKind)
{
    SmartCollection draft;
    EXPECT_EQ(collectionLiveCountText(state(), draft), "当前匹配 7 项") << "a fresh draft matches every note";
    const struct {
        const char* label;
        void (*edit)(SmartCollection&);
        std::size_t count;
    } cases[] = {
        {"folder with slashes", [](SmartCollection& c) { c.folder = "/调研/"; }, 2},
        {"tag with # and space", [](SmartCollection& c) { c.tag = "#AI "; }, 1},
        {"keyword ignoring case and accents", [](SmartCollection& c) { c.keyword = "résumé"; }, 1},
        {"keyword of spaces", [](SmartCollection& c) { c.keyword = "   "; }, 7},
        {"kind video", [](SmartCollection& c) { c.kind = "video"; }, 1},
        {"status reading", [](SmartCollection& c) { c.status = "在读"; }, 0},
    };
    for (const auto& c : cases) {
        SmartCollection edited;
        c.edit(edited);
        EXPECT_EQ(collectionLiveCountText(state(), edited), "当前匹配 " + std::to_string(c.count) + " 项") << c.label;
    }
    SmartCollection folder;
    folder.folder = "/调研/";
    std::vector<std::string> matched;
    for (const auto& file : state().collectionFiles(folder)) matched.push_back(file.id);
    std::sort(matched.begin(), matched.end());
    EXPECT_EQ(matched, (std::vector<std::string>{"调研/2024/b.md", "调研/a.md"}));
}

TEST_F(CollectionEditorStateTest, SevenDaysKeepTheFileAtTheBoundary)
{
    const auto now = std::chrono::system_clock::now();
    SmartCollection draft;
    draft.recentDays = 7;
    LibraryNote note;
    note.file = harness.file("调研/a.md");
    note.file.modified = now - std::chrono::seconds(7 * 86'400);
    EXPECT_TRUE(draft.matches(note, "", ReadingStatus::unread, now));
    note.file.modified -= std::chrono::seconds(1);
    EXPECT_FALSE(draft.matches(note, "", ReadingStatus::unread, now));
}

TEST_F(CollectionEditorStateTest, PageShowsTheSelectedCollectionAndItsWarning)
{
    auto model = collectionsViewModel(state());
    ASSERT_TRUE(model.collection) << "the default organisation has collections";
    EXPECT_EQ(model.title, model.collection->name);
    EXPECT_FALSE(model.showsIncompleteWarning);

    auto discovery = state().discovery.get();
    discovery.notes.at("调研.md").readError = kNoteUnreadableMessage;
    state().discovery.set(discovery);
    EXPECT_TRUE(collectionsViewModel(state()).showsIncompleteWarning);

    const auto collections = state().organization.get().collections;
    for (const auto& collection : collections) state().deleteCollection(collection.id);
    model = collectionsViewModel(state());
    EXPECT_FALSE(model.collection);
    EXPECT_EQ(model.title, "智能集合");

    state().discoveryLoading.set(true);
    SmartCollection none;
    none.kind = "image";
    state().saveCollection(none);
    model = collectionsViewModel(state());
    ASSERT_TRUE(model.collection);
    EXPECT_TRUE(model.loading);
    EXPECT_FALSE(model.showsEmptyState) << "the empty state waits for the loading to end";
    state().discoveryLoading.set(false);
    EXPECT_TRUE(collectionsViewModel(state()).showsEmptyState);
}

TEST_F(CollectionEditorStateTest, RowShowsTagsAndOnlyANonEmptySummary)
{
    auto row = collectionRowModel(state(), harness.file("tagged.md"));
    EXPECT_EQ(row.tags, "#ai");
    EXPECT_FALSE(row.summary);
    state().summaryTexts.set({{"tagged.md", "  "}});
    row = collectionRowModel(state(), harness.file("tagged.md"));
    EXPECT_EQ(row.summary, "  ") << "only an empty summary is left out";
    EXPECT_FALSE(collectionRowModel(state(), harness.file("调研.md")).tags);
}

TEST_F(CollectionEditorStateTest, RecentReadingListsEachFileOnceNewestFirst)
{
    EXPECT_TRUE(recentReadingEntries(state()).empty());
    for (const char* id : {"调研/a.md", "tagged.md", "调研/a.md"}) {
        state().selectLibraryFile(harness.file(id), false);
        ASSERT_TRUE(harness.pumpUntil([&] { return !state().isLoadingDocument.get(); }));
    }
    const auto entries = recentReadingEntries(state());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].fileID, "调研/a.md");
    EXPECT_EQ(entries[0].title, harness.file("调研/a.md").name) << "entries are titled by the file's name";
    EXPECT_EQ(entries[1].fileID, "tagged.md");
    openRecentReading(state(), "gone.md");
    EXPECT_EQ(state().openDocument.get()->id, "调研/a.md") << "a file gone from the library opens nothing";
}


// ---- Further reading -----------------------------------------------------------

// A library of tagged notes whose discovery is real, so runs rank for real.
class RecommendationsStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root);
        std::ofstream(root / "a.md") << "---\ntags: [检索]\n---\n# A\n\n索引与排序。\n";
        std::ofstream(root / "b.md") << "---\ntags: [检索]\n---\n# B\n\n另一种索引。\n";
        std::ofstream(root / "alone.md") << "# 孤立\n\n毫无关联的文字。\n";
        harness.start();
        harness.openLibrary(root);
        ASSERT_TRUE(harness.pumpUntil([&] { return !state().discoveryTask.isRunning(); }));
    }
    void TearDown() override { ASSERT_TRUE(harness.pumpUntil([&] { return !state().hasRunningTask(); })); }
    WorkspaceState& state() { return *harness.state; }
    void open(const std::string& id)
    {
        state().selectLibraryFile(harness.file(id), false);
        ASSERT_TRUE(harness.pumpUntil([&] { return !state().isLoadingDocument.get() && state().openDocument.get(); }));
        // An index pass ending during a run would discard the run's result
        // and leave its progress on, as it should; the runs here start after.
        ASSERT_TRUE(harness.pumpUntil([&] { return !state().hasRunningTask(); }));
    }
    // One run as the section starts it, to its end.
    void run(const std::string& id)
    {
        auto self = harness.state;
        bool ended = false;
        concurrency::spawnTask(
            state().mainLoop().executor(), [self, id](std::stop_token stop) { return self->loadRecommendations(id, stop); },
            [&](concurrency::TaskOutcome<void>) { ended = true; });
        ASSERT_TRUE(harness.pumpUntil([&] { return ended; }));
    }
    static RelatedRecommendation recommendation(std::string id, std::vector<std::string> reasons)
    {
        return {std::move(id), std::move(reasons), 1};
    }

    sorvane::test::TempDir dir{"workspace-recommendations"};
    fs::path root = dir / "lib";
    test::WorkspaceStateHarness harness;
};

TEST_F(RecommendationsStateTest, ARunListsTheTaggedNeighbourAndALoneNoteShowsTheEmptyText)
{
    open("a.md");
    auto model = recommendationsViewModel(state());
    EXPECT_TRUE(model.showsEmptyText) << "before the first run the empty text shows";
    EXPECT_FALSE(model.showsProgress);
    run("a.md");
    model = recommendationsViewModel(state());
    EXPECT_FALSE(model.showsProgress);
    EXPECT_FALSE(model.showsEmptyText);
    ASSERT_EQ(model.entries.size(), 1u);
    EXPECT_EQ(model.entries[0].fileID, "b.md");
    EXPECT_EQ(model.entries[0].title, "b") << "titled by the file's name";
    EXPECT_TRUE(model.entries[0].reasons.starts_with("共同标签：检索")) << model.entries[0].reasons;

    open("alone.md");
    EXPECT_TRUE(recommendationsViewModel(state()).entries.empty()) << "another document starts empty";
    run("alone.md");
    model = recommendationsViewModel(state());
    EXPECT_TRUE(model.entries.empty());
    EXPECT_TRUE(model.showsEmptyText) << "nothing related is the empty text, not an error";
}

TEST_F(RecommendationsStateTest, ProgressAndEarlierEntriesShowTogether)
{
    open("a.md");
    state().recommendations.set({recommendation("b.md", {"共同标签：检索", "共同内容：索引", "本地语义相近"}),
                                 recommendation("gone/old.md", {"本地语义相近"})});
    state().recommendationsLoading.set(true);
    const auto model = recommendationsViewModel(state());
    EXPECT_TRUE(model.showsProgress);
    EXPECT_FALSE(model.showsEmptyText);
    ASSERT_EQ(model.entries.size(), 2u);
    EXPECT_EQ(model.entries[0].reasons, "共同标签：检索\u3000·\u3000共同内容：索引\u3000·\u3000本地语义相近");
    EXPECT_EQ(model.entries[1].title, "gone/old.md") << "a file that left the library is titled by its path";

    state().recommendations.set({});
    EXPECT_FALSE(recommendationsViewModel(state()).showsEmptyText) << "no empty text while a run computes";
    EXPECT_EQ(joinedRecommendationReasons({}), "");
    EXPECT_EQ(joinedRecommendationReasons({"本地语义相近"}), "本地语义相近");
}

TEST_F(RecommendationsStateTest, TheTaskIdentityNamesEveryInputOfARun)
{
    open("a.md");
    const std::string rootPath = *state().currentLibraryRootPath();
    const auto generation = std::to_string(state().discoveryGeneration);
    const auto revision = std::to_string(state().recommendationRevision.get());  // raised by the library's index pass
    EXPECT_EQ(recommendationsTaskIdentity(state(), "a.md"),
              rootPath + ": a.md:" + generation + ":false:false:" + revision);

    const struct {
        const char* label;
        std::function<void(WorkspaceState&)> change;
    } changes[] = {
        {"a new link graph", [](WorkspaceState& s) { ++s.discoveryGeneration; }},
        {"discovery running", [](WorkspaceState& s) { s.discoveryLoading.set(!s.discoveryLoading.get()); }},
        {"semantic index", [](WorkspaceState& s) { s.semanticAvailable.set(!s.semanticAvailable.get()); }},
        {"summaries changed", [](WorkspaceState& s) { s.recommendationRevision.set(s.recommendationRevision.get() + 1); }},
        {"out of the library", [](WorkspaceState& s) { s.usingSample.set(!s.usingSample.get()); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.label);
        const auto before = recommendationsTaskIdentity(state(), "a.md");
        c.change(state());
        EXPECT_NE(recommendationsTaskIdentity(state(), "a.md"), before);
    }
    state().usingSample.set(true);
    EXPECT_TRUE(recommendationsTaskIdentity(state(), "a.md").starts_with(": a.md:"))
        << "no library root leaves the first part empty";
    EXPECT_NE(recommendationsTaskIdentity(state(), "a.md"), recommendationsTaskIdentity(state(), "b.md"));
    state().usingSample.set(false);
}

// ---- Sample search: quick preview and document list ----------------------------

TEST(QuickPreviewModelTest, LocationReplacesOnlySpacedSlashes)
{
    const struct {
        const char* path;
        const char* shown;
    } cases[] = {
        {"内容与营销 / 参考资料", "内容与营销\u3000›\u3000参考资料"},
        {"调研", "调研"},
        {"a/b", "a/b"},
        {"a /b / c", "a /b\u3000›\u3000c"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(quickPreviewLocation(c.path), c.shown) << c.path;
}

TEST(QuickPreviewModelTest, RouteChoosesMetaCaptionAndActionTitles)
{
    const auto& design = WorkspaceDocument::samples().front();
    for (const bool stars : {false, true}) {
        SCOPED_TRACE(stars ? "stars" : "search");
        const auto model = quickPreviewModel(design, stars);
        EXPECT_EQ(model.metaLine, stars ? "已收藏\u3000·\u3000来源：GitHub README" : design.readerMetaLine());
        EXPECT_EQ(model.summaryCaption, stars ? "中文概述" : "概述");
        EXPECT_EQ(model.primaryTitle, stars ? "在 GitHub 打开" : "打开完整文档");
        EXPECT_EQ(model.secondaryTitle, stars ? "查看本地文件" : "在文件管理器中显示");
        EXPECT_EQ(model.location, "内容与营销\u3000›\u3000参考资料");
        EXPECT_TRUE(model.showsPassage);
        EXPECT_FALSE(model.showsMedia) << "a document has no media preview";
    }
}

TEST(QuickPreviewModelTest, EmptyTextsDropTheirBlocksAndMediaSitsInThePassage)
{
    const struct {
        WorkspaceMedia kind;
        std::string summary, excerpt;
        bool caption, passage, media;
    } cases[] = {
        {WorkspaceMedia::document, "概要", "片段", true, true, false},
        {WorkspaceMedia::document, "", "片段", false, true, false},
        {WorkspaceMedia::document, "概要", "", true, false, false},
        {WorkspaceMedia::image, "概要", "片段", true, true, true},
        {WorkspaceMedia::video, "", "片段", false, true, true},
        {WorkspaceMedia::video, "概要", "", true, false, false},
    };
    for (const auto& c : cases) {
        WorkspaceDocument document = WorkspaceDocument::samples().front();
        document.kind = c.kind;
        document.summary = c.summary;
        document.excerpt = c.excerpt;
        SCOPED_TRACE(mediaTitle(c.kind) + " summary '" + c.summary + "' excerpt '" + c.excerpt + "'");
        const auto model = quickPreviewModel(document, false);
        EXPECT_EQ(model.summaryCaption.has_value(), c.caption);
        EXPECT_EQ(model.showsPassage, c.passage);
        EXPECT_EQ(model.showsMedia, c.media);
    }
}

TEST(QuickPreviewModelTest, StarPagesNameTheSampleProjects)
{
    // Each sample project's page is its repository, as its title names it.
    for (const auto& star : WorkspaceDocument::starSamples()) {
        std::string repository = star.title;
        repository.replace(repository.find(" / "), 3, "/");
        const auto page = sampleStarPage(star.id);
        EXPECT_EQ(validatedRepositoryPageURL(page), page) << star.id;
        EXPECT_EQ(page, "https://github.com/" + repository) << star.id;
    }
    EXPECT_EQ(sampleStarPage("design"), kSampleMarkdownSearchPage) << "any other selection opens the Markdown tool";
    EXPECT_EQ(sampleStarPage(""), kSampleMarkdownSearchPage);
}

class SampleSearchStateTest : public ReaderPageStateTest {};

TEST_F(SampleSearchStateTest, QuickPreviewActionsOpenTheReaderOrOnlyTellTheUser)
{
    state().route.set(WorkspaceRoute::stars);
    state().selectedID.set("tarvo");
    EXPECT_EQ(runQuickPreviewPrimary(state(), true), std::string(kSampleMediaSearchPage));
    EXPECT_EQ(state().route.get(), WorkspaceRoute::stars) << "the browser opens; the route stays";
    runQuickPreviewSecondary(state());
    EXPECT_EQ(state().notice.get(), std::string(kSampleFilesNotice));

    state().notice.set(std::nullopt);
    state().route.set(WorkspaceRoute::search);
    state().selectedID.set("writing");
    EXPECT_EQ(runQuickPreviewPrimary(state(), false), std::nullopt);
    EXPECT_EQ(state().route.get(), WorkspaceRoute::reader);
    EXPECT_EQ(state().selectedID.get(), "writing");
    EXPECT_FALSE(state().notice.get());
}

TEST_F(SampleSearchStateTest, OnlyTheSelectedRowIsTintedAndUndivided)
{
    state().route.set(WorkspaceRoute::search);
    const auto documents = state().visibleDocuments();
    ASSERT_GE(documents.size(), 3u);
    state().selectedID.set(documents[1].id);
    const auto model = sampleDocumentListModel(state());
    EXPECT_FALSE(model.empty);
    ASSERT_EQ(model.rows.size(), documents.size());
    for (std::size_t i = 0; i < model.rows.size(); ++i) {
        SCOPED_TRACE(model.rows[i].id);
        EXPECT_EQ(model.rows[i].id, documents[i].id) << "rows keep the list's order";
        EXPECT_EQ(model.rows[i].selected, i == 1);
        EXPECT_EQ(model.rows[i].divided, i != 1) << "the last row has its divider too";
        EXPECT_EQ(model.rows[i].detail, documents[i].listDetail(false));
    }
}

TEST_F(SampleSearchStateTest, MediaRowsHaveTheWideFrameAndTheLargerSymbol)
{
    const struct {
        std::string id;
        int size, frame;
    } cases[] = {{"design", 16, 20}, {"image", 24, 66}, {"video", 24, 66}};
    const auto& samples = WorkspaceDocument::samples();
    for (const auto& c : cases) {
        const auto found = std::find_if(samples.begin(), samples.end(), [&](const auto& d) { return d.id == c.id; });
        ASSERT_NE(found, samples.end()) << c.id;
        const auto row = sampleDocumentRow(*found, "", false);
        EXPECT_EQ(row.symbolSize, c.size) << c.id;
        EXPECT_EQ(row.symbolFrameWidth, c.frame) << c.id;
    }
}

TEST_F(SampleSearchStateTest, AnUnmatchedQueryLeavesTheEmptyViewOnly)
{
    state().route.set(WorkspaceRoute::search);
    state().query.set("没有任何示例含有这句话");
    const auto model = sampleDocumentListModel(state());
    EXPECT_TRUE(model.empty);
    EXPECT_TRUE(model.rows.empty());
}

TEST_F(SampleSearchStateTest, OpeningAStarredSampleOnlyTellsWhatItIs)
{
    state().route.set(WorkspaceRoute::stars);
    const auto star = WorkspaceDocument::starSamples().back();
    openListedDocument(state(), star);
    EXPECT_EQ(state().route.get(), WorkspaceRoute::stars);
    EXPECT_EQ(state().notice.get(), "演示项目：" + star.title + "\n" + star.excerpt);

    state().notice.set(std::nullopt);
    state().route.set(WorkspaceRoute::search);
    const auto& video = WorkspaceDocument::samples().back();
    openListedDocument(state(), video);
    EXPECT_EQ(state().route.get(), WorkspaceRoute::reader);
    EXPECT_EQ(state().selectedID.get(), video.id);
    EXPECT_FALSE(state().notice.get());
}

TEST_F(SampleSearchStateTest, StarsFooterActionsTellAndOpenTheStarsSettings)
{
    refreshSampleStars(state());
    EXPECT_EQ(state().notice.get(), "已演示刷新。不会访问 GitHub 或改写本地文件。");

    openStarsImportSettings(state());
    EXPECT_EQ(state().settingsPane.get(), WorkspaceSettingsPane::stars) << "without a callback only the pane changes";
    state().settingsPane.set(WorkspaceSettingsPane::general);
    std::vector<WorkspaceSettingsPane> shown;
    state().onSettings = [&](WorkspaceSettingsPane pane) {
        EXPECT_EQ(state().settingsPane.get(), WorkspaceSettingsPane::stars) << "the pane is set before the call";
        shown.push_back(pane);
    };
    openStarsImportSettings(state());
    EXPECT_EQ(shown, std::vector<WorkspaceSettingsPane>{WorkspaceSettingsPane::stars});
    state().onSettings = nullptr;
}

}  // namespace
}  // namespace sorvane::workspace::ui
