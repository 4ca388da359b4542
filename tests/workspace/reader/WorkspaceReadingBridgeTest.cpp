/*
 * Checks how the bridge between a rendered note and the workspace state restores, saves and marks
 * reading places. The fixture joins a real state and a temporary library to a fake scroll surface
 * and a fake script page, which record requests and let a test answer them late. The usual order
 * is select, bind, render, then wait for a settle, in which the bridge scrolls to the pending
 * place and sends the annotations again. Scrolls reported later are saved after a delay, or at
 * once when another note is selected. Answers count only for the document they were asked for.
 */
#include "workspace/reader/WorkspaceReadingBridge.h"

#include "WorkspaceStateHarness.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using std::chrono::milliseconds;
using test::WorkspaceStateHarness;

// A page whose scroll range the test sets and whose scroll requests it sees.
struct FakeSurface final : ReaderScrollSurface {
    double offset() const override { return current; }
    double maximum() const override { return range; }
    double zoom() const override { return pageZoom; }
    // Moves the page without limiting the value or reporting back, so a test has to call
    // scrollDidChange itself to make the bridge hear of a scroll.
    void scrollTo(double to) override
    {
        current = to;
        scrolls.push_back(to);
    }
    void placeInNewContent(const ReadingPosition& position, std::function<void()> done) override
    {
        // The answer is kept instead of called, which lets a test put another render or document
        // before it.
        placements.push_back({position, std::move(done)});
    }
    double current = 0;
    double range = 0;
    double pageZoom = 1;
    std::vector<double> scrolls;
    // Placements asked of the page, answered when the test calls them.
    std::vector<std::pair<ReadingPosition, std::function<void()>>> placements;
};

// A reading script that answers when the test says so.
struct FakePage final : ReadingPage {
    struct Call {
        std::string body;
        json arguments;
        // Takes no value for a failed call and a JSON value otherwise, null included.
        Answer done;
    };
    void call(const std::string& body, const json& arguments, Answer done) override
    {
        calls.push_back({body, arguments, std::move(done)});
    }
    // The calls whose script contains `part`, oldest first.
    std::vector<Call*> named(const std::string& part)
    {
        std::vector<Call*> found;
        for (auto& call : calls)
            if (call.body.find(part) != std::string::npos) found.push_back(&call);
        return found;
    }
    // A deque and not a vector: named() hands out pointers into it, and they must stay valid while
    // the bridge makes further calls, which push_back on a deque guarantees.
    std::deque<Call> calls;
};

class WorkspaceReadingBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* id : {"a.md", "b.md"}) {
            fs::create_directories(root);
            std::ofstream(root / id) << "# " << id << "\n";
        }
        harness.start();
        harness.openLibrary(root);
        harness.deliver(test::snapshotOf(root, {"a.md", "b.md"}));
        // Uses the harness's loop, so the bridge's settle and save delays run on the time that
        // wait() advances.
        bridge = WorkspaceReadingBridge::create(harness.main);
        bridge->attach(surface, page);
        // Counts changes of the memory, those made by remember() included, so a test compares with
        // a count taken after its own setup.
        harness.state->readingMemory.changed().connect([this] { ++memoryWrites; });
    }
    void TearDown() override
    {
        // Detaching comes first, while the surface and page handed over by reference still exist.
        bridge->detach();
        ASSERT_TRUE(harness.pumpUntil([&] { return !state().hasRunningTask(); }));
    }
    WorkspaceState& state() { return *harness.state; }
    // Opens `id` in the workspace and renders it in the reader, as the
    // reader does at its update after the selection.
    void show(const std::string& id)
    {
        // Selecting comes before binding: the state then asks the bridge to save the old note
        // while it is still bound to it.
        state().selectLibraryFile(harness.file(id), false);
        bridge->bind(harness.state, id);
        bridge->contentDidRender();
    }
    void wait(milliseconds duration)
    {
        // Moves the time of harness.main instead of sleeping, then lets the work that came due
        // finish.
        harness.main.advance(duration);
        harness.pumpUntilIdle();
    }
    std::optional<ReadingPosition> stored(const std::string& id)
    {
        const auto& positions = state().readingMemory.get().positions;
        const auto found = positions.find(id);
        // No entry and an entry at offset 0 are different answers: the first means nothing was
        // saved for the note.
        if (found == positions.end()) return std::nullopt;
        return found->second;
    }
    void remember(const std::string& id, ReadingPosition position)
    {
        // The memory is one value, so it is copied, changed and set whole; a fresh one would lose
        // the other notes' places and the annotations.
        ReadingMemory memory = state().readingMemory.get();
        memory.positions[id] = position;
        state().readingMemory.set(memory);
    }

    sorvane::test::TempDir dir{"workspace-reading-bridge"};
    fs::path root = dir / "lib";
    WorkspaceStateHarness harness;
    FakeSurface surface;
    FakePage page;
    std::shared_ptr<WorkspaceReadingBridge> bridge;
    int memoryWrites = 0;
};

TEST_F(WorkspaceReadingBridgeTest, AGrowingPageKeepsTheRestoredProportionUntilTheUserActs)
{
    // 800 of 2000 is a share of 0.4, which the loop below expects to find again as 1200, 1800 and
    // 2400.
    remember("a.md", {.offset = 800, .maximum = 2000});
    surface.range = 2000;
    show("a.md");
    EXPECT_TRUE(bridge->isCurrent());
    wait(WorkspaceReadingBridge::kSettleDelay);
    ASSERT_EQ(surface.scrolls, (std::vector<double>{800}));
    EXPECT_FALSE(state().pendingReadingPosition.get()) << "the state's pending position is taken";

    for (const double grown : {3000.0, 4500.0, 6000.0}) {
        surface.range = grown;
        bridge->scheduleLayoutSettle();
        wait(milliseconds(40));
        // The second request, 40 ms after the first, must not add a scroll: three rounds and the
        // opening make the 4 counted below.
        bridge->scheduleLayoutSettle();
        wait(WorkspaceReadingBridge::kSettleDelay);
        EXPECT_DOUBLE_EQ(surface.current, grown * 0.4);
    }
    EXPECT_EQ(surface.scrolls.size(), 4u) << "height changes in quick succession settle once";

    // While restoring, a save records the remembered place, not the scroll
    // the restoration made on its way.
    surface.current = 37;
    bridge->scrollDidChange();
    wait(WorkspaceReadingBridge::kSaveDelay);
    EXPECT_EQ(stored("a.md"), (ReadingPosition{800, 2000}));

    bridge->cancelRestoration();  // a key press
    surface.range = 7000;
    bridge->scheduleLayoutSettle();
    wait(WorkspaceReadingBridge::kSettleDelay);
    EXPECT_EQ(surface.scrolls.size(), 4u) << "no restoration after the user acted";
    surface.current = 1234;
    bridge->scrollDidChange();
    wait(WorkspaceReadingBridge::kSaveDelay);
    EXPECT_EQ(stored("a.md"), (ReadingPosition{1234, 7000}));
}

TEST_F(WorkspaceReadingBridgeTest, AScrollGestureSavesOnceAfterItStops)
{
    surface.range = 5000;
    show("a.md");
    wait(WorkspaceReadingBridge::kSettleDelay);
    // Taken after the opening has settled, so only the writes caused by the scrolling are counted.
    const int before = memoryWrites;
    for (int step = 1; step <= 10; ++step) {
        surface.current = step * 100;
        bridge->scrollDidChange();
        // Each step comes before the save delay of the last one has run out and restarts it, so
        // ten steps give one save, with the last offset, 10 times 100.
        wait(milliseconds(100));
    }
    EXPECT_EQ(memoryWrites, before) << "no save while the scrolling goes on";
    wait(WorkspaceReadingBridge::kSaveDelay);
    EXPECT_EQ(memoryWrites, before + 1);
    EXPECT_EQ(stored("a.md"), (ReadingPosition{1000, 5000}));
    surface.current = 99999;
    bridge->scrollDidChange();
    wait(WorkspaceReadingBridge::kSaveDelay);
    EXPECT_EQ(stored("a.md"), (ReadingPosition{5000, 5000})) << "the offset is kept within the range";
}

TEST_F(WorkspaceReadingBridgeTest, SwitchingSoonAfterScrollingStoresTheFinalPosition)
{
    surface.range = 5000;
    show("a.md");
    wait(WorkspaceReadingBridge::kSettleDelay);
    surface.current = 2100;
    bridge->scrollDidChange();
    // Shorter than the save delay, so the save is still pending when the other note is selected.
    wait(milliseconds(100));
    state().selectLibraryFile(harness.file("b.md"), false);
    EXPECT_EQ(stored("a.md"), (ReadingPosition{2100, 5000})) << "the state asks the outgoing reader to save";
    // Binding has to end that pending save: it would otherwise read the surface, still at 2100,
    // and store it under b.md.
    bridge->bind(harness.state, "b.md");
    wait(WorkspaceReadingBridge::kSaveDelay);
    EXPECT_FALSE(stored("b.md")) << "the pending save of the old document does not land on the new one";
}

// A key pressed or a click made before the page was ever brought to the
// remembered place (the user moving on at once) does not make the page's
// first place the remembered one; a move of the page, or a place shown,
// does.
TEST_F(WorkspaceReadingBridgeTest, LeavingBeforeTheRememberedPlaceShowedKeepsIt)
{
    struct Case {
        const char* name;
        std::function<void()> beforeLeaving;
        ReadingPosition kept;
    };
    // The expected pairs tell live values from remembered ones: an early key press keeps 800 of
    // 2000 though the page stands at 0, the wheel's 150 replaces it, and once the place was shown
    // the live offset 800 is saved with the new range 3000.
    const Case cases[] = {
        {"a key pressed at once", [this] { bridge->cancelRestoration(); }, {800, 2000}},
        {"the wheel turned at once",
         [this] {
             bridge->cancelRestoration();
             surface.current = 150;
             bridge->scrollDidChange();
         },
         {150, 2000}},
        {"a key pressed once the place showed",
         [this] {
             wait(WorkspaceReadingBridge::kSettleDelay);
             bridge->cancelRestoration();
             surface.range = 3000;  // a picture came in
         },
         {800, 3000}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Set again for each row, since the row before may have overwritten it.
        remember("a.md", {.offset = 800, .maximum = 2000});
        surface.range = 2000;
        surface.current = 0;  // a page loaded afresh stands at its top
        show("a.md");
        item.beforeLeaving();
        // Selecting is what triggers the save; b.md is not bound here, so the bridge still speaks
        // for a.md.
        state().selectLibraryFile(harness.file("b.md"), false);
        EXPECT_EQ(stored("a.md"), item.kept);
    }
}

TEST_F(WorkspaceReadingBridgeTest, LateAnswersAfterASwitchAreIgnored)
{
    ReadingMemory memory = state().readingMemory.get();
    memory.annotations.push_back(ReadingAnnotation::make("a.md", {.quote = "ab", .start = 0, .end = 2}, "", 0));
    state().readingMemory.set(memory);
    surface.range = 1000;
    show("a.md");
    const auto applied = page.named("apply(");
    ASSERT_EQ(applied.size(), 1u);
    // The list travels as JSON text inside the JSON arguments, so it has to be parsed on its own.
    const json items = json::parse(applied[0]->arguments.at("items").get<std::string>());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].at("anchor").at("quote"), "ab");
    state().requestReadingSelection();
    ASSERT_EQ(page.named("selection(").size(), 1u);

    state().selectLibraryFile(harness.file("b.md"), false);
    bridge->bind(harness.state, "b.md");
    // Both answers would show if they were accepted: the id would be listed as unresolved and the
    // quote would become a draft. They were asked for a.md, and b.md is bound now.
    applied[0]->done(json::array({memory.annotations[0].id}));
    page.named("selection(")[0]->done(json{{"quote", "ab"}, {"prefix", ""}, {"suffix", ""}, {"start", 0}, {"end", 2}});
    EXPECT_TRUE(state().unresolvedAnnotations.get().empty());
    EXPECT_FALSE(state().annotationDraft.get());
    EXPECT_FALSE(state().notice.get());
}

TEST_F(WorkspaceReadingBridgeTest, EverySettleLocatesTheAnnotationsAgain)
{
    ReadingMemory memory = state().readingMemory.get();
    const auto annotation = ReadingAnnotation::make("a.md", {.quote = "ab", .start = 0, .end = 2}, "", 0);
    // A copy with its own id and a missing source; the single item sent below shows that it is
    // left out.
    auto gone = annotation;
    gone.id = "gone";
    gone.sourceMissing = true;
    memory.annotations = {annotation, gone};
    state().readingMemory.set(memory);
    show("a.md");
    // The answer lists the ids the page could not find, so an empty array means every passage was
    // located.
    page.named("apply(").back()->done(json::array());
    EXPECT_TRUE(state().unresolvedAnnotations.get().empty());
    wait(WorkspaceReadingBridge::kSettleDelay);
    const auto applied = page.named("apply(");
    ASSERT_EQ(applied.size(), 2u) << "a formula rendered late may hide the passage";
    EXPECT_EQ(json::parse(applied[1]->arguments.at("items").get<std::string>()).size(), 1u)
        << "a missing source's annotation is not sent";
    // The same passage is now reported lost, and this later answer replaces the earlier one.
    applied[1]->done(json::array({annotation.id}));
    EXPECT_EQ(state().unresolvedAnnotations.get(), std::set<std::string>{annotation.id});

    bridge->bind(harness.state, "a.md");
    EXPECT_EQ(page.named("apply(").size(), 2u) << "an unchanged list is not sent again";
}

TEST_F(WorkspaceReadingBridgeTest, ASelectionBecomesADraftOrExplainsWhyNot)
{
    show("a.md");
    struct Case {
        const char* name;
        std::optional<json> answer;
        bool draft;
    };
    // Start and end must be numbers and their distance must equal the quote's length: 0 to 5 does
    // not fit the two letters of "ab", 1 to 3 does. The usable row stands last, because the draft
    // is not cleared between rows and would be found by a row after it.
    const Case cases[] = {
        {"a failed call", std::nullopt, false},
        {"no selection", json(nullptr), false},
        {"a start that is text", json{{"quote", "ab"}, {"prefix", ""}, {"suffix", ""}, {"start", "0"}, {"end", 2}}, false},
        {"a length that is not the quote's", json{{"quote", "ab"}, {"prefix", ""}, {"suffix", ""}, {"start", 0}, {"end", 5}},
         false},
        {"a usable selection", json{{"quote", "ab"}, {"prefix", "x"}, {"suffix", "y"}, {"start", 1}, {"end", 3}}, true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Cleared so that a notice from the row before cannot pass for this row's.
        state().notice.set(std::nullopt);
        state().requestReadingSelection();
        page.named("selection(").back()->done(item.answer);
        EXPECT_EQ(state().annotationDraft.get().has_value(), item.draft);
        if (!item.draft) {
            EXPECT_EQ(state().notice.get(), "请先在 Markdown 正文选中文字（最多 4,000 个字符），再添加高亮或批注。");
        } else {
            EXPECT_EQ(state().annotationDraft.get()->anchor.prefix, "x");
        }
    }
}

TEST_F(WorkspaceReadingBridgeTest, ARevealScrollsThePassageBelowTheTopOrSaysItIsLost)
{
    remember("a.md", {.offset = 300, .maximum = 1000});
    surface.range = 1000;
    surface.pageZoom = 2;
    const auto annotation = ReadingAnnotation::make("a.md", {.quote = "ab", .start = 0, .end = 2}, "", 0);
    // Opening an annotation leaves it pending in the state; the settle then asks the page for its
    // offset instead of scrolling to the remembered 300.
    state().openAnnotation(annotation);
    bridge->bind(harness.state, "a.md");
    bridge->contentDidRender();
    wait(WorkspaceReadingBridge::kSettleDelay);
    EXPECT_FALSE(state().pendingAnnotation);
    const auto offsets = page.named("offset(");
    ASSERT_EQ(offsets.size(), 1u);
    EXPECT_EQ(json::parse(offsets[0]->arguments.at("anchor").get<std::string>()).at("quote"), "ab");
    EXPECT_TRUE(surface.scrolls.empty()) << "an annotation to reveal takes the place of the remembered position";
    offsets[0]->done(json(250));
    EXPECT_EQ(surface.scrolls, (std::vector<double>{420})) << "page y × zoom, 80 points below the top";

    struct Case {
        json answer;
        std::optional<double> scroll;
    };
    // At zoom 2, 30 gives 60 less 80, which is held at 0; 900 gives 1800, held to the range of
    // 1000 before the 80 come off, hence 920. Null and the text "12" are not positions, so nothing
    // scrolls and the notice appears.
    const Case cases[] = {{json(30), 0.0}, {json(900), 920.0}, {json(nullptr), std::nullopt}, {json("12"), std::nullopt}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.answer.dump());
        surface.scrolls.clear();
        state().notice.set(std::nullopt);
        state().revealReadingAnnotation(annotation);
        page.named("offset(").back()->done(item.answer);
        if (item.scroll) {
            EXPECT_EQ(surface.scrolls, (std::vector<double>{*item.scroll}));
        } else {
            EXPECT_TRUE(surface.scrolls.empty());
            EXPECT_EQ(state().notice.get(), "原文已变化，无法唯一定位这条摘录。笔记仍已保留。");
        }
    }
}

// A long note shows its first screens before the page appends the rest: a
// passage in the rest is revealed at the settle after it came, not reported
// as lost.
TEST_F(WorkspaceReadingBridgeTest, ARevealWaitsForTheRestOfALongNote)
{
    surface.range = 5000;
    const auto annotation = ReadingAnnotation::make("a.md", {.quote = "ab", .start = 0, .end = 2}, "", 0);
    state().openAnnotation(annotation);
    bridge->bind(harness.state, "a.md");
    bridge->contentDidRender();
    wait(WorkspaceReadingBridge::kSettleDelay);
    ASSERT_EQ(page.named("offset(").size(), 1u);
    // This answer differs from null: null means the passage is lost and sets the notice, while
    // "waiting" puts the annotation back as pending for the next settle.
    page.named("offset(").back()->done(json("waiting"));
    EXPECT_EQ(state().notice.get(), std::nullopt);
    EXPECT_TRUE(surface.scrolls.empty());
    ASSERT_TRUE(state().pendingAnnotation);
    EXPECT_EQ(state().pendingAnnotation->id, annotation.id);

    // The rest grows the page; its settle measures again.
    bridge->scheduleLayoutSettle();
    wait(WorkspaceReadingBridge::kSettleDelay);
    ASSERT_EQ(page.named("offset(").size(), 2u);
    EXPECT_FALSE(state().pendingAnnotation);
    // At zoom 1 this gives 3000 less 80, so 2920.
    page.named("offset(").back()->done(json(3000));
    EXPECT_EQ(surface.scrolls, (std::vector<double>{2920}));
    EXPECT_EQ(state().notice.get(), std::nullopt);

    // A reveal asked for while the rest waits is kept for that settle too.
    state().revealReadingAnnotation(annotation);
    page.named("offset(").back()->done(json("waiting"));
    EXPECT_TRUE(state().pendingAnnotation);
    // Another document by then: the answer keeps nothing for it.
    state().pendingAnnotation.reset();
    state().revealReadingAnnotation(annotation);
    // show() binds and renders without waiting for a settle, so the latest offset call is still
    // the one asked for a.md.
    show("b.md");
    page.named("offset(").back()->done(json("waiting"));
    EXPECT_FALSE(state().pendingAnnotation);
}

TEST_F(WorkspaceReadingBridgeTest, AFollowedHeadingRestoresNoPosition)
{
    remember("b.md", {.offset = 300, .maximum = 1000});
    surface.range = 1000;
    show("a.md");
    // The heading takes the place of the remembered 300, so a full settle must pass without a
    // scroll.
    state().openLinkTarget("b.md", "part");
    bridge->bind(harness.state, "b.md");
    bridge->contentDidRender();
    wait(WorkspaceReadingBridge::kSettleDelay);
    EXPECT_TRUE(surface.scrolls.empty());
}

// The page keeps its scroll when content is handed to it in place: a note
// shown for the first time with no place of its own starts at its top, not
// where the note before it was left; a note rendered again stays put.
TEST_F(WorkspaceReadingBridgeTest, ARenderThatRestoresNothingPlacesOnlyAFreshNoteAtItsTop)
{
    remember("b.md", {.offset = 300, .maximum = 1000});
    struct Case {
        const char* name;
        std::function<void()> open;
        bool placedAtTop;
    };
    // The rows run in order on one bridge and build on each other: the first leaves a.md bound,
    // the second renders and binds it again, and the third moves on to b.md.
    const Case cases[] = {
        {"a note that remembers no position",
         [this] {
             state().selectLibraryFile(harness.file("a.md"), false);
             bridge->bind(harness.state, "a.md");
         },
         true},
        {"the same note rendered again",
         [this] {
             bridge->contentDidRender();
             bridge->bind(harness.state, "a.md");
         },
         false},
        {"a followed heading in place of b.md's position",
         [this] {
             state().openLinkTarget("b.md", "part");
             bridge->bind(harness.state, "b.md");
         },
         true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        surface.placements.clear();
        item.open();
        bridge->contentUpdateSent();
        if (!item.placedAtTop) {
            EXPECT_TRUE(surface.placements.empty());
            continue;
        }
        ASSERT_EQ(surface.placements.size(), 1u);
        // Had b.md's remembered 300 of 1000 been sent, this range would give 1500.
        EXPECT_EQ(surface.placements[0].first.restoredOffset(5000), 0);
        surface.range = 5000;
        surface.current = 0;
        // A placement at the top may come without a callback; where there is one, calling it must
        // still cause no scroll.
        if (surface.placements[0].second) surface.placements[0].second();
        EXPECT_TRUE(surface.scrolls.empty()) << "the page placed itself; nothing is restored";
    }
}

// The page places the remembered position in its new content before drawing
// it; the answer after the update's render makes that the restoration, and
// anything that ended or replaced that render drops it.
struct PlacementCase {
    const char* name;
    std::function<void(WorkspaceReadingBridge&, WorkspaceStateHarness&)> beforeTheAnswer;
    bool restoredAtOnce;
};

class WorkspaceReadingBridgePlacementTest : public WorkspaceReadingBridgeTest,
                                            public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(WorkspaceReadingBridgePlacementTest, ThePagesAnswerRestoresOnlyForItsOwnRender)
{
    remember("a.md", {.offset = 800, .maximum = 2000});
    surface.range = 500;  // the content the page showed before
    state().selectLibraryFile(harness.file("a.md"), false);
    bridge->bind(harness.state, "a.md");
    bridge->contentUpdateSent();
    ASSERT_EQ(surface.placements.size(), 1u);
    // The remembered pair is sent and not an offset worked out beforehand, because the surface
    // still reports the range of the old content, 500.
    EXPECT_EQ(surface.placements[0].first, (ReadingPosition{800, 2000}));
    // Completes the render the placement was asked for; the row's own step then leaves it alone,
    // ends it or replaces it.
    bridge->contentDidRender();
    GetParam().beforeTheAnswer(*bridge, harness);

    surface.range = 3000;  // as the page measured its new content
    surface.placements[0].second();
    if (!GetParam().restoredAtOnce) {
        EXPECT_TRUE(surface.scrolls.empty());
        return;
    }
    // 800 / 2000 of 3000 is 1200; the settle afterwards repeats it, as the range has not changed.
    EXPECT_EQ(surface.scrolls, (std::vector<double>{1200})) << "the same share of the new range";
    EXPECT_FALSE(state().pendingReadingPosition.get());
    wait(WorkspaceReadingBridge::kSettleDelay);
    EXPECT_EQ(surface.scrolls, (std::vector<double>{1200, 1200})) << "the settle restores again";
}

// The callbacks take the bridge and the harness as arguments because the rows are built outside
// any fixture object.
INSTANTIATE_TEST_SUITE_P(
    Answers, WorkspaceReadingBridgePlacementTest,
    ::testing::Values(
        PlacementCase{"AfterItsRender", [](WorkspaceReadingBridge&, WorkspaceStateHarness&) {}, true},
        PlacementCase{"AfterAKeyPress", [](WorkspaceReadingBridge& b, WorkspaceStateHarness&) { b.cancelRestoration(); },
                      false},
        PlacementCase{"AfterAnotherDocument",
                      [](WorkspaceReadingBridge& b, WorkspaceStateHarness& h) { b.bind(h.state, "b.md"); }, false},
        PlacementCase{"AfterAnotherRender",
                      [](WorkspaceReadingBridge& b, WorkspaceStateHarness&) { b.contentDidRender(); }, false}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST_F(WorkspaceReadingBridgeTest, DetachingLeavesANewerReadersRegistration)
{
    show("a.md");
    ASSERT_EQ(state().readerSessionID, bridge->sessionID());
    auto newer = WorkspaceReadingBridge::create(harness.main);
    FakeSurface otherSurface;
    FakePage otherPage;
    newer->attach(otherSurface, otherPage);
    // Binding a second bridge to the same state replaces the first one's registration.
    newer->bind(harness.state, "a.md");
    // The state now holds the newer session's id, so the older bridge has to leave the callbacks
    // in place.
    bridge->detach();
    EXPECT_EQ(state().readerSessionID, newer->sessionID());
    EXPECT_TRUE(state().captureReadingPosition);
    // Done by hand because the fixture detaches only its own bridge, and the local surface and
    // page are destroyed before newer is.
    newer->detach();
    EXPECT_FALSE(state().readerSessionID);
    EXPECT_FALSE(state().captureReadingPosition);
    EXPECT_FALSE(state().requestReadingSelection);
}

}  // namespace
}  // namespace sorvane::workspace
