/*
 * Checks how the workspace state remembers reading: the last position in each file, the history of
 * visits with its cursor, and the annotations with their draft and undo slot. The tests open
 * files, move through the history or edit annotations, then compare the memory held in the state
 * with the text stored under the library's key in the defaults. There are two ways to make files
 * vanish: replacing the tree leaves the memory untouched, while delivering a snapshot acts as a
 * rescan and also updates the memory. Many tests remove the stored key first, so that whether the
 * next call writes can be seen.
 */
#include "ReadingStateSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using test::WorkspaceStateHarness;

// Every test starts with a library of five notes and a picture, already opened and scanned, and
// with no visits.
class ReadingMemoryStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::writeFiles(root, kFiles);
        harness.start();
        harness.openLibrary(root);
        harness.deliver(test::snapshotOf(root, kFiles));
    }
    // Tasks still running may use the state, so they must end before the harness and the folder
    // are destroyed.
    void TearDown() override { ASSERT_TRUE(harness.pumpUntil([&] { return !state().hasRunningTask(); })); }
    WorkspaceState& state() { return *harness.state; }
    // Tests that need a prepared memory copy this value, change the copy and set it back whole.
    const ReadingMemory& memory() { return state().readingMemory.get(); }
    // The key contains the exact root path in Base64, so another spelling of the path is another
    // library. An outside program does the encoding, to keep the check independent of the code
    // under test.
    std::string key() { return "Workspace.reading.v1." + test::coreutilsBase64(root.string()); }
    std::string stored() { return test::storedText(*harness.defaults, key()); }
    void open(const std::string& id) { state().selectLibraryFile(harness.file(id), false); }
    std::vector<std::string> visitedFiles()
    {
        std::vector<std::string> ids;
        for (const auto& visit : memory().visits) ids.push_back(visit.fileID);
        return ids;
    }
    // Drops files from the library, as a rescan that no longer finds them.
    /// A tree without some files, as the reader sees it before a rescan reports them removed.
    void keepOnly(const std::vector<std::string>& ids)
    {
        // Only the tree changes here. Visits of the missing files stay in the memory, so the
        // history has to skip them by itself; `harness.deliver` would remove them.
        state().libraryTree.set(std::make_shared<const LibrarySnapshot>(test::snapshotOf(root, ids)));
    }

    static inline const std::vector<std::string> kFiles{"a.md", "b.md", "c.md", "d.md", "e.md", "photo.png"};
    // Members are destroyed in reverse order, so the harness goes before the folder its library
    // lies in. `root` is built from `dir` and must come after it.
    sorvane::test::TempDir dir{"workspace-reading-memory"};
    fs::path root = dir / "lib";
    WorkspaceStateHarness harness;
};

TEST_F(ReadingMemoryStateTest, AStoredMemoryLoadsWithItsCursorClamped)
{
    const std::string visits =
        R"([{"id":"1","fileID":"a.md","date":0},{"id":"2","fileID":"b.md","date":1},{"id":"3","fileID":"c.md","date":2}])";
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::size_t visits;
        std::int64_t cursor;
    };
    // A loaded cursor is brought into the range from -1, before the first visit, to the index of
    // the last one: with three visits 7 becomes 2 and -5 becomes -1. Text that cannot be read
    // gives an empty memory and no error.
    const Case cases[] = {
        {"nothing stored", std::nullopt, 0, -1},
        {"not JSON", "[positions", 0, -1},
        {"a cursor past the last visit", R"({"positions":{},"visits":)" + visits + R"(,"cursor":7,"annotations":[]})", 3, 2},
        {"a cursor below -1", R"({"positions":{},"visits":)" + visits + R"(,"cursor":-5,"annotations":[]})", 3, -1},
        {"a cursor inside", R"({"positions":{},"visits":)" + visits + R"(,"cursor":1,"annotations":[]})", 3, 1},
        {"a cursor that is not an integer", R"({"positions":{},"visits":[],"cursor":0.5,"annotations":[]})", 0, -1},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        if (item.stored) {
            harness.defaults->setData(key(), std::vector<std::uint8_t>(item.stored->begin(), item.stored->end()));
        } else {
            harness.defaults->remove(key());
        }
        const ReadingMemory loaded = state().storedReadingMemory(root.string());
        EXPECT_EQ(loaded.visits.size(), item.visits);
        EXPECT_EQ(loaded.cursor, item.cursor);
    }
    EXPECT_TRUE(state().storedReadingMemory((dir / "elsewhere").string()).visits.empty())
        << "another path is another library";
}

TEST_F(ReadingMemoryStateTest, AnEmptyMemoryHasNoHistoryAndNoRecentVisits)
{
    EXPECT_FALSE(state().canMoveInReadingHistory(-1));
    EXPECT_FALSE(state().canMoveInReadingHistory(1));
    EXPECT_TRUE(state().recentReadingVisits().empty());
}

TEST_F(ReadingMemoryStateTest, APositionIsStoredOnceAndOnlyForAFileOfThisLibrary)
{
    open("a.md");
    // Opening the file may already have stored something. With the key removed, any text found
    // later was written by the call under test.
    harness.defaults->remove(key());
    state().recordReadingPosition("a.md", root.string(), 120, 900);
    ASSERT_NE(stored(), "");
    EXPECT_EQ(memory().positions.at("a.md"), (ReadingPosition{120, 900}));
    EXPECT_EQ(memory().visits.back().position, (ReadingPosition{120, 900})) << "the current visit follows";

    harness.defaults->remove(key());
    state().recordReadingPosition("a.md", root.string(), 120, 900);
    EXPECT_EQ(stored(), "") << "the same position writes nothing";

    struct Case {
        const char* name;
        std::string fileID;
        std::string root;
    };
    // The key is still absent from the step before, so a write by any of these calls would show.
    // The root is compared as text: one extra slash is enough to refuse the position.
    const Case ignored[] = {
        {"another library's root", "a.md", (dir / "other").string()},
        {"a root spelled differently", "a.md", root.string() + "/"},
        {"a file no longer in the snapshot", "gone.md", root.string()},
    };
    for (const auto& item : ignored) {
        SCOPED_TRACE(item.name);
        state().recordReadingPosition(item.fileID, item.root, 5, 10);
        EXPECT_EQ(stored(), "");
        EXPECT_EQ(memory().positions.size(), 1u);
    }
    // The file and root are ones that were accepted before, so only the switch to the sample
    // library can stop this call.
    state().showSampleLibrary();
    state().recordReadingPosition("a.md", root.string(), 5, 10);
    EXPECT_EQ(memory().positions.at("a.md").offset, 120) << "the sample library records nothing";
}

TEST_F(ReadingMemoryStateTest, VisitsFollowTheReadersPathLikeABrowserHistory)
{
    open("a.md");
    open("a.md");
    EXPECT_EQ(visitedFiles(), (std::vector<std::string>{"a.md"})) << "the current visit is not repeated";
    open("b.md");
    open("c.md");
    // The visits are a, b, c with the cursor at 2, and two steps back put it at 0. Opening d.md
    // from there cuts off b and c and appends d, which leaves a, d with the cursor at 1.
    state().moveInReadingHistory(-1);
    state().moveInReadingHistory(-1);
    EXPECT_EQ(memory().cursor, 0);
    EXPECT_EQ(state().selectedID.get(), "a.md");
    EXPECT_TRUE(state().canMoveInReadingHistory(1));
    open("d.md");
    EXPECT_EQ(visitedFiles(), (std::vector<std::string>{"a.md", "d.md"})) << "the forward visits go";
    EXPECT_EQ(memory().cursor, 1);
    EXPECT_FALSE(state().canMoveInReadingHistory(1));

    // The two files alternate because a repeat of the current visit would not be recorded. The 2
    // visits from before and 99 more make 101, one over the cap, so a.md at the front is dropped
    // and the cursor ends on the last index, 99.
    for (int i = 0; i < 99; ++i) open(i % 2 ? "b.md" : "c.md");
    ASSERT_EQ(memory().visits.size(), 100u);
    EXPECT_EQ(memory().visits.front().fileID, "d.md") << "the 101st visit drops the oldest";
    EXPECT_EQ(memory().cursor, 99);
}

TEST_F(ReadingMemoryStateTest, TheHistorySkipsVisitsOfFilesThatAreGone)
{
    for (const char* id : {"a.md", "b.md", "c.md", "d.md"}) open(id);
    state().recordReadingPosition("d.md", root.string(), 40, 400);
    // The four visits stay while b.md and c.md leave the tree, so indices 1 and 2 now point to
    // files that are gone.
    keepOnly({"a.md", "d.md"});
    // Only single steps are accepted. A step of 0 or of two visits is refused and moves nothing,
    // even though a.md is still there to go to.
    for (const int step : {0, 2, -2}) {
        SCOPED_TRACE(step);
        EXPECT_FALSE(state().canMoveInReadingHistory(step));
        state().moveInReadingHistory(step);
        EXPECT_EQ(memory().cursor, 3);
    }
    std::vector<std::int64_t> capturedAt;
    // Notes the cursor at the moment the state asks for the position. Were the cursor moved first,
    // the old reader's position would be saved with the wrong visit.
    state().captureReadingPosition = [&] { capturedAt.push_back(memory().cursor); };
    // One step back from index 3 passes over the two missing files and lands on index 0, not 2.
    ASSERT_TRUE(state().canMoveInReadingHistory(-1));
    state().moveInReadingHistory(-1);
    ASSERT_FALSE(capturedAt.empty());
    EXPECT_EQ(capturedAt.front(), 3) << "the outgoing reader saves its position before the cursor moves";
    EXPECT_EQ(memory().cursor, 0);
    EXPECT_EQ(state().selectedID.get(), "a.md");
    EXPECT_EQ(memory().visits.size(), 4u) << "moving records no visit and removes none";
    EXPECT_FALSE(state().canMoveInReadingHistory(-1));

    // Going forward skips the same two visits, back to index 3. The position recorded for d.md
    // above is then handed over as pending.
    state().moveInReadingHistory(1);
    EXPECT_EQ(memory().cursor, 3);
    EXPECT_EQ(state().pendingReadingPosition.get(), (ReadingPosition{40, 400})) << "the visit's own position";

    keepOnly({"d.md"});
    EXPECT_FALSE(state().canMoveInReadingHistory(-1)) << "no older visit of an existing file";
}

TEST_F(ReadingMemoryStateTest, ARescanThatRemovesFilesDropsTheirVisitsAndKeepsTheCursorOnItsVisit)
{
    for (const char* id : {"a.md", "b.md", "c.md", "d.md"}) open(id);
    // The cursor goes from 3 to 2, the visit of c.md. When the rescan removes b.md at index 1,
    // that visit moves up to index 1 and the cursor must follow it; left at 2 it would point to
    // d.md.
    state().moveInReadingHistory(-1);
    ASSERT_EQ(state().selectedID.get(), "c.md");
    harness.deliver(test::snapshotOf(root, {"a.md", "c.md", "d.md"}));
    EXPECT_EQ(visitedFiles(), (std::vector<std::string>{"a.md", "c.md", "d.md"}));
    EXPECT_EQ(memory().cursor, 1);
    EXPECT_EQ(stored().find("b.md"), std::string::npos) << "the stored memory follows";
}

TEST_F(ReadingMemoryStateTest, RecentVisitsNameEachExistingFileOnceNewestFirst)
{
    const std::vector<std::string> files{"a.md", "b.md", "c.md", "d.md", "e.md"};
    // The index runs 0, 3, 1, 4, 2 and repeats. No file follows itself, so all 30 openings are
    // recorded as visits.
    for (int i = 0; i < 30; ++i) open(files[(i * 3) % 5]);
    ASSERT_EQ(memory().visits.size(), 30u);
    auto recent = [&] {
        std::vector<std::string> ids;
        for (const auto& visit : state().recentReadingVisits()) ids.push_back(visit.fileID);
        return ids;
    };
    // The last five opened were, oldest first, files 25..29: 0,3,1,4,2 (mod 5).
    EXPECT_EQ(recent(), (std::vector<std::string>{"c.md", "e.md", "b.md", "d.md", "a.md"}));
    // Filtering by existing files keeps the order: b.md was opened after a.md, so it stays in
    // front.
    keepOnly({"a.md", "b.md"});
    EXPECT_EQ(recent(), (std::vector<std::string>{"b.md", "a.md"}));
}

TEST_F(ReadingMemoryStateTest, ANewReadingSessionKeepsTheUndoSlotAndTheNotebook)
{
    // All the session fields are filled before one file is opened, which shows which of them a new
    // session clears: the draft, the unresolved list and the pending annotation.
    ReadingAnnotation removed;
    removed.id = "removed";
    state().recentlyRemovedAnnotation.set(removed);
    state().readingNotebookPresented.set(true);
    state().annotationDraft.set(removed);
    state().unresolvedAnnotations.set({"x"});
    state().pendingAnnotation = removed;
    open("a.md");
    EXPECT_EQ(state().recentlyRemovedAnnotation.get(), removed);
    EXPECT_TRUE(state().readingNotebookPresented.get());
    EXPECT_FALSE(state().annotationDraft.get());
    EXPECT_TRUE(state().unresolvedAnnotations.get().empty());
    EXPECT_FALSE(state().pendingAnnotation);

    state().resetReadingSession();
    EXPECT_FALSE(state().recentlyRemovedAnnotation.get());
    EXPECT_FALSE(state().readingNotebookPresented.get());
    EXPECT_EQ(memory().visits.size(), 1u) << "a reset leaves the memory";
}

TEST_F(ReadingMemoryStateTest, OnlyAUsableSelectionOfTheShownDocumentStartsADraft)
{
    open("a.md");
    // Start and end count UTF-16 units and must span exactly the quote: two Chinese characters
    // take two units, 3 to 5.
    const TextAnchor good{.quote = "段落", .prefix = "前", .suffix = "后", .start = 3, .end = 5};
    struct Case {
        const char* name;
        TextAnchor anchor;
        std::string fileID;
        std::string root;
    };
    const std::string rootPath = root.string();
    // Each case has a single flaw, so no other check can hide a missing one. The blank quote, for
    // example, has three units and a matching range from 0 to 3, and the third case claims 9 - 3 =
    // 6 units for a quote of two.
    const Case refused[] = {
        {"a blank quote", {.quote = " \n\t", .start = 0, .end = 3}, "a.md", rootPath},
        {"a quote over 4,000 units", {.quote = std::string(4001, 'x'), .start = 0, .end = 4001}, "a.md", rootPath},
        {"a length that is not the quote's", {.quote = "段落", .start = 3, .end = 9}, "a.md", rootPath},
        {"a prefix over 48 units", {.quote = "x", .prefix = std::string(49, 'p'), .start = 0, .end = 1}, "a.md", rootPath},
        {"another document", good, "b.md", rootPath},
        {"another library", good, "a.md", (dir / "other").string()},
    };
    for (const auto& item : refused) {
        SCOPED_TRACE(item.name);
        state().beginAnnotation(item.anchor, item.fileID, item.root);
        EXPECT_FALSE(state().annotationDraft.get());
    }
    state().beginAnnotation({.quote = "😀", .start = 0, .end = 2}, "a.md", rootPath);
    ASSERT_TRUE(state().annotationDraft.get()) << "an emoji counts two UTF-16 units";
    // Starting another annotation replaces the draft that is already open.
    state().beginAnnotation(good, "a.md", rootPath);
    const auto draft = state().annotationDraft.get();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->anchor, good);
    EXPECT_EQ(draft->fileID, "a.md");
    EXPECT_EQ(draft->note, "");
    EXPECT_EQ(draft->created, draft->updated);
    EXPECT_FALSE(draft->sourceMissing);
    EXPECT_EQ(draft->id.size(), 36u);
}

TEST_F(ReadingMemoryStateTest, ADraftIsCommittedOnlyWhenEveryCheckHolds)
{
    open("a.md");
    const std::string rootPath = root.string();
    state().beginAnnotation({.quote = "段落", .start = 0, .end = 2}, "a.md", rootPath);
    const ReadingAnnotation draft = *state().annotationDraft.get();
    // Kept apart from `draft`, which is compared later to show that refused commits changed
    // nothing.
    ReadingAnnotation edited = draft;

    edited.note = std::string(20001, 'n');
    EXPECT_FALSE(state().saveAnnotationDraft(edited, rootPath));
    edited.note = "note";
    EXPECT_FALSE(state().saveAnnotationDraft(edited, (dir / "other").string()));
    // The same content under another id: a commit must belong to the draft that is open, or an
    // editor left over from an earlier draft could overwrite this one.
    ReadingAnnotation stranger = edited;
    stranger.id = "stranger";
    EXPECT_FALSE(state().saveAnnotationDraft(stranger, rootPath));
    EXPECT_EQ(state().annotationDraft.get(), draft) << "a refused commit keeps the draft";
    EXPECT_TRUE(memory().annotations.empty());

    // Exactly 20,000 units is the longest note accepted, one less than the refused one above. The
    // file and creation date are changed as well, to show that the commit takes them from the
    // draft in the state and ignores the editor's.
    edited.note = std::string(20000, 'n');
    edited.fileID = "b.md";
    edited.created = 1;
    EXPECT_TRUE(state().saveAnnotationDraft(edited, rootPath));
    EXPECT_FALSE(state().annotationDraft.get());
    ASSERT_EQ(memory().annotations.size(), 1u);
    const ReadingAnnotation saved = memory().annotations[0];
    EXPECT_EQ(saved.note.size(), 20000u);
    EXPECT_EQ(saved.fileID, "a.md") << "only the note comes from the editor";
    EXPECT_EQ(saved.created, draft.created);
    // Not strictly greater, because both times may fall on the same clock value.
    EXPECT_GE(saved.updated, draft.updated);
    EXPECT_NE(stored().find(std::string(20000, 'n')), std::string::npos);

    // Editing the stored annotation again replaces it where it stands.
    ReadingAnnotation other = ReadingAnnotation::make("a.md", {.quote = "x", .start = 0, .end = 1}, "", 0);
    ReadingMemory withOther = memory();
    withOther.annotations.push_back(other);
    state().readingMemory.set(withOther);
    state().annotationDraft.set(saved);
    edited = saved;
    edited.note = "again";
    EXPECT_TRUE(state().saveAnnotationDraft(edited, rootPath));
    ASSERT_EQ(memory().annotations.size(), 2u);
    EXPECT_EQ(memory().annotations[0].note, "again");
    EXPECT_EQ(memory().annotations[0].created, draft.created);
    EXPECT_EQ(memory().annotations[1].id, other.id);
}

TEST_F(ReadingMemoryStateTest, ADraftOfAFileThatCannotHoldNotesIsRefused)
{
    const std::string rootPath = root.string();
    struct Case {
        const char* name;
        std::string shown;
        std::function<void(ReadingAnnotation&)> change;
    };
    // The drafts are put into the state directly, past the checks of `beginAnnotation`, so that
    // the commit has to find the problem itself. In the last case the range grows to 40 units
    // while the quote still has two.
    const Case cases[] = {
        {"a media file", "photo.png", [](ReadingAnnotation&) {}},
        {"a file marked missing", "a.md", [](ReadingAnnotation& draft) { draft.sourceMissing = true; }},
        {"an anchor that became unusable", "a.md", [](ReadingAnnotation& draft) { draft.anchor.end = 40; }},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        open(item.shown);
        ReadingAnnotation draft = ReadingAnnotation::make(item.shown, {.quote = "ab", .start = 0, .end = 2}, "", 0);
        item.change(draft);
        state().annotationDraft.set(draft);
        EXPECT_FALSE(state().saveAnnotationDraft(draft, rootPath));
        EXPECT_EQ(state().annotationDraft.get(), draft);
    }
    open("b.md");
    // The draft is a valid one for a.md; only the fact that b.md is now shown refuses it.
    state().annotationDraft.set(ReadingAnnotation::make("a.md", {.quote = "ab", .start = 0, .end = 2}, "", 0));
    EXPECT_FALSE(state().saveAnnotationDraft(*state().annotationDraft.get(), rootPath)) << "another document shows";
    EXPECT_TRUE(memory().annotations.empty());
}

TEST_F(ReadingMemoryStateTest, ARemovalCanBeUndoneOnceWithoutDuplicates)
{
    open("a.md");
    const auto first = ReadingAnnotation::make("a.md", {.quote = "x", .start = 0, .end = 1}, "one", 0);
    const auto second = ReadingAnnotation::make("a.md", {.quote = "y", .start = 1, .end = 2}, "two", 0);
    ReadingMemory withTwo = memory();
    withTwo.annotations = {first, second};
    state().readingMemory.set(withTwo);

    // Built like the others but never stored, so its id matches nothing in the memory.
    const auto unknown = ReadingAnnotation::make("a.md", {.quote = "z", .start = 0, .end = 1}, "", 0);
    harness.defaults->remove(key());
    state().removeAnnotation(unknown);
    EXPECT_FALSE(state().recentlyRemovedAnnotation.get()) << "an unknown id leaves even the undo slot";
    EXPECT_EQ(stored(), "");

    state().removeAnnotation(first);
    EXPECT_EQ(state().recentlyRemovedAnnotation.get(), first);
    ASSERT_EQ(memory().annotations.size(), 1u);
    EXPECT_NE(stored(), "");
    // After removing the first and undoing, the order is second, first: the undo appends and does
    // not remember the old index.
    state().undoRemoveAnnotation();
    ASSERT_EQ(memory().annotations.size(), 2u);
    EXPECT_EQ(memory().annotations[1].id, first.id) << "restored at the end";
    EXPECT_FALSE(state().recentlyRemovedAnnotation.get());

    state().removeAnnotation(second);
    // Puts the removed annotation back by another way while the undo slot still holds it. The undo
    // must then recognise the id and only empty the slot.
    ReadingMemory again = memory();
    again.annotations.push_back(second);
    state().readingMemory.set(again);
    state().undoRemoveAnnotation();
    EXPECT_EQ(memory().annotations.size(), 2u) << "no duplicate of an annotation stored again";
    EXPECT_FALSE(state().recentlyRemovedAnnotation.get());
}

TEST_F(ReadingMemoryStateTest, OpeningAnAnnotationRevealsItOrSaysTheFileIsGone)
{
    // Starts on another file, so a selection of a.md afterwards shows that opening the annotation
    // changed it.
    open("b.md");
    auto annotation = ReadingAnnotation::make("a.md", {.quote = "x", .start = 0, .end = 1}, "", 0);
    state().readingNotebookPresented.set(true);
    state().openAnnotation(annotation);
    EXPECT_EQ(state().selectedID.get(), "a.md");
    EXPECT_EQ(state().pendingAnnotation, annotation);
    EXPECT_FALSE(state().readingNotebookPresented.get());
    EXPECT_FALSE(state().notice.get());

    // Two ways for a source to be gone: the annotation is marked as missing although its file is
    // in the library, or the mark is absent and the tree has no such file. Either one is enough
    // for the notice.
    auto missing = annotation;
    missing.sourceMissing = true;
    auto elsewhere = annotation;
    elsewhere.fileID = "gone.md";
    for (const auto& item : {missing, elsewhere}) {
        // Cleared for each round, so that the notice of the first cannot pass for that of the
        // second. The route is moved away from the reader as well, to show that a refused opening
        // does not navigate.
        state().notice.set(std::nullopt);
        state().navigate(WorkspaceRoute::collections);
        state().openAnnotation(item);
        EXPECT_EQ(state().notice.get(), "原文件已不在资料库中，摘录与笔记仍保留在本机。");
        EXPECT_EQ(state().route.get(), WorkspaceRoute::collections);
        EXPECT_EQ(state().selectedID.get(), "a.md");
    }
}

// A note that leaves the library and comes back (moved back, restored from
// the trash, made again) shows its annotations again, whether it is back by
// the next rescan or by the next time the library opens.
TEST_F(ReadingMemoryStateTest, AnAnnotationOfAFileThatComesBackIsNoLongerMissing)
{
    const auto onA = ReadingAnnotation::make("a.md", {.quote = "x", .start = 0, .end = 1}, "mine", 0);
    const auto onB = ReadingAnnotation::make("b.md", {.quote = "y", .start = 0, .end = 1}, "", 0);
    ReadingMemory withNotes = memory();
    withNotes.annotations = {onA, onB};
    state().readingMemory.set(withNotes);
    // The undo slot holds a copy of its own, which a rescan must update too; otherwise an undo
    // would bring back an out-of-date mark.
    state().recentlyRemovedAnnotation.set(onA);
    const std::vector<std::string> withoutA{"b.md", "c.md", "d.md", "e.md", "photo.png"};

    // A rescan deletes the visits of a missing file but only marks its annotations, since the
    // reader's own words must not be lost.
    harness.deliver(test::snapshotOf(root, withoutA));
    ASSERT_EQ(memory().annotations.size(), 2u);
    ASSERT_EQ(memory().annotations[0].sourceMissing, true);
    ASSERT_EQ(state().recentlyRemovedAnnotation.get()->sourceMissing, true);

    struct Case {
        const char* how;
        std::function<void()> bringBack;
        bool rescan;  // else the library opens again, from what it stored
    };
    // The order matters: the first case starts from the missing state checked above and ends with
    // the file present, which is why the second has to make it missing again.
    const Case cases[] = {
        {"a later rescan finds it", [&] { harness.deliver(test::snapshotOf(root, kFiles)); }, true},
        {"the library opens with it again",
         [&] {
             // Ends the session, so that the next snapshot has to bring the annotations back from
             // the stored text and clear the mark on the way.
             state().resetLibrarySession();
             harness.deliver(test::snapshotOf(root, kFiles));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        if (!c.rescan) {
            // Gone when the library was last shown: the stored memory has it missing.
            harness.deliver(test::snapshotOf(root, withoutA));
            ASSERT_NE(stored().find("sourceMissing"), std::string::npos);
        }
        c.bringBack();
        ASSERT_EQ(memory().annotations.size(), 2u);
        // The mark goes back to unset and not to false, which keeps the field out of the stored
        // text altogether.
        EXPECT_EQ(memory().annotations[0].sourceMissing, std::nullopt);
        EXPECT_EQ(memory().annotations[0].note, "mine");
        EXPECT_EQ(memory().annotations[1], onB);
        if (c.rescan) {
            EXPECT_EQ(stored().find("sourceMissing"), std::string::npos) << stored();
            ASSERT_TRUE(state().recentlyRemovedAnnotation.get());
            EXPECT_EQ(state().recentlyRemovedAnnotation.get()->sourceMissing, std::nullopt) << "undo brings it back shown";
        }
    }
}

TEST_F(ReadingMemoryStateTest, TheStoredMemoryMatchesTheGoldenForm)
{
    // 2026-01-01 00:00:00 UTC in seconds since 2001.
    constexpr double kNewYear = 788'918'400;
    // The values cover the forms the stored text can take: a position of zero, a visit with and
    // without a position, whole and fractional dates, and an annotation with and without the
    // missing mark.
    ReadingMemory fixed;
    fixed.positions["b.md"] = {.offset = 0, .maximum = 0};
    fixed.visits = {{.id = "V1", .fileID = "b.md", .position = std::nullopt, .date = kNewYear},
                    {.id = "V2", .fileID = "a.md", .position = ReadingPosition{1, 2}, .date = kNewYear + 0.5}};
    fixed.cursor = 1;
    ReadingAnnotation annotation;
    annotation.id = "N1";
    annotation.fileID = "a.md";
    // The quote mixes Chinese with quotation marks, so the golden text also fixes how these are
    // written. It has six units, matching the range from 4 to 10.
    annotation.anchor = {.quote = "引文 \"q\"", .prefix = "p", .suffix = "s", .start = 4, .end = 10};
    annotation.note = "笔记";
    annotation.created = kNewYear;
    annotation.updated = kNewYear + 60;
    ReadingAnnotation gone = annotation;
    gone.id = "N2";
    gone.sourceMissing = true;
    fixed.annotations = {annotation, gone};
    state().readingMemory.set(fixed);
    // Setting the memory by hand is not what stores it; this call does. It also adds a position
    // for a.md and gives it to the current visit, V2, in place of the one set above.
    state().recordReadingPosition("a.md", root.string(), 120.5, 900);
    EXPECT_EQ(stored(), test::goldenText("reading-memory.json"));
}

}  // namespace
}  // namespace sorvane::workspace
