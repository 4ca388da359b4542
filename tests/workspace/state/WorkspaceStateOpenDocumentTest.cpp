/*
 * Opens notes through a WorkspaceState and checks what the open document holds afterwards, with
 * the timing of file reads in the test's hands. The first suite swaps in a reader that counts its
 * reads and can stop one file's read at a gate, so a case can change the selection, the library or
 * the state while that read is out. A typical case writes files, opens the library to scan them,
 * selects one and pumps the harness loop until loading ends. The second suite opens a note while
 * the shared workers are all occupied.
 */
#include "BusySharedWorkers.h"
#include "WorkspaceStateHarness.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using test::WorkspaceStateHarness;

constexpr const char* kUnreadable = "无法读取文件：没有读取此文件的权限。";

// Reads documents for real, except that reads of `heldName` wait at the gate.
struct HeldReads {
    test::Gate gate;
    std::string heldName;
    // Atomic because reads add to it on the workers while the test thread polls it.
    std::atomic<int> started{0};
};

// Taken by value: the coroutine, and then the read handed to the worker, own a share of the gate
// and counter, so both outlive a late read.
asio::awaitable<DocumentTextRead> readHolding(std::shared_ptr<HeldReads> held, fs::path url)
{
    auto read = [held, url] {
        // Counted before the wait, so a test that sees `started` go up knows the read is under way
        // although it can't finish yet.
        ++held->started;
        if (url.filename() == held->heldName) held->gate.wait();
        return readDocumentText(url);
    };
    co_return co_await concurrency::runOn(concurrency::workerExecutor(), std::move(read));
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next step. Binary mode keeps them exact for the size and encoding cases.
    std::ofstream(path, std::ios::binary) << bytes;
}

class OpenDocumentFixture {
public:
    OpenDocumentFixture()
    {
        fs::create_directories(root);
        harness.dependencies.readDocument = [held = held](fs::path url) { return readHolding(held, std::move(url)); };
        harness.start();
    }
    // A failed ASSERT can end a case with its read still at the gate. This body runs before the
    // members are destroyed, so the worker is let go before the harness is torn down.
    ~OpenDocumentFixture() { held->gate.open(); }

    void write(const std::string& id, const std::string& bytes) { writeBytes(root / id, bytes); }
    void open() { harness.openLibrary(root); }
    void hold(const std::string& name)
    {
        // The workers read this plain string, so it may change only while no read is running; the
        // case that holds twice settles in between.
        held->heldName = name;
        held->gate.close();
    }
    void select(const std::string& id) { state().selectLibraryFile(harness.file(id), false); }
    // Waits until the read of the open document has been applied.
    void waitForLoad() { ASSERT_TRUE(harness.pumpUntil([&] { return !state().isLoadingDocument.get(); })); }
    // Waits until the started reads have run and their results were handled.
    void settle() { ASSERT_TRUE(harness.pumpUntil([&] { return !state().hasRunningTask(); })); }

    WorkspaceState& state() { return *harness.state; }
    const std::optional<WorkspaceDocument>& document() { return state().openDocument.get(); }

    // Members are destroyed in reverse order, so the harness goes before the gate and the folder
    // it works with.
    sorvane::test::TempDir dir{"workspace-open-document"};
    fs::path root = dir / "lib";
    std::shared_ptr<HeldReads> held = std::make_shared<HeldReads>();
    WorkspaceStateHarness harness;
};

struct OpenCase {
    // Becomes part of the gtest name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::function<void(OpenDocumentFixture&)> run;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class WorkspaceStateOpenDocumentTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(WorkspaceStateOpenDocumentTest, Case)
{
    // A fresh fixture per case keeps files, read counts and the gate apart. An ASSERT in a case
    // returns from its lambda alone.
    OpenDocumentFixture fixture;
    GetParam().run(fixture);
}

const OpenCase kOpenCases[] = {
    {"documentOfExactlyTheLimitLoads",
     [](OpenDocumentFixture& f) {
         // The limit is inclusive: 10 × 1024 × 1024 = 10,485,760 bytes still load.
         f.write("big.md", std::string(10'485'760, 'a'));
         f.open();
         f.select("big.md");
         EXPECT_TRUE(f.state().isLoadingDocument.get());
         f.waitForLoad();
         ASSERT_TRUE(f.document());
         EXPECT_EQ(f.document()->markdown.size(), 10'485'760u);
         EXPECT_FALSE(f.state().openDocumentError.get());
     }},
    {"oneByteMoreShowsTheTooLargeTextWithoutReading",
     [](OpenDocumentFixture& f) {
         // One byte over the limit. The size is known from the scan, so the selection is refused
         // at once and `started` stays 0. The text counts in decimal megabytes: 10,485,761 /
         // 1,000,000 rounds to 10.5.
         f.write("big.md", std::string(10'485'761, 'a'));
         f.open();
         f.select("big.md");
         EXPECT_FALSE(f.state().isLoadingDocument.get());
         EXPECT_FALSE(f.state().openFileTask.isRunning());
         EXPECT_EQ(f.state().openDocumentError.get(), "文件过大（10.5\u00A0MB），暂不支持加载正文。");
         ASSERT_TRUE(f.document());
         EXPECT_EQ(f.document()->markdown, "");
         EXPECT_EQ(f.document()->byteCount, 10'485'761);
         EXPECT_EQ(f.held->started, 0);
     }},
    {"fileThatGrewPastTheLimitAfterTheScanIsTooLarge",
     [](OpenDocumentFixture& f) {
         f.write("grows.md", "small");
         f.open();
         // The scan saw 5 bytes, so the load starts; the limit has to hold again when the file is
         // read.
         f.write("grows.md", std::string(10'485'761, 'b'));
         f.select("grows.md");
         f.waitForLoad();
         EXPECT_EQ(f.state().openDocumentError.get(), "文件过大（10.5\u00A0MB），暂不支持加载正文。");
         EXPECT_EQ(f.document()->markdown, "");
     }},
    {"bytesThatAreNotUtf8AreLatin1",
     [](OpenDocumentFixture& f) {
         // 0xE9 needs continuation bytes in UTF-8 and has none here, and 0xFF occurs in no UTF-8
         // text, so these files are taken as Latin-1 é and ÿ. C3 A9 is valid UTF-8 for é; as
         // Latin-1 it would show as Ã©.
         f.write("lone.md", "\xE9");
         f.write("cafe.md", "caf\xE9 \xFF");
         f.write("utf8.md", "caf\xC3\xA9");
         f.open();
         for (const auto& [id, text] : std::vector<std::pair<std::string, std::string>>{
                  {"lone.md", "é"}, {"cafe.md", "café ÿ"}, {"utf8.md", "café"}}) {
             SCOPED_TRACE(id);
             f.select(id);
             f.waitForLoad();
             EXPECT_EQ(f.document()->markdown, text);
         }
     }},
    {"imagesAndVideosNeverLoad",
     [](OpenDocumentFixture& f) {
         // The content is plain text, and `started` at 0 shows that the reader was not even asked.
         f.write("shot.png", "not really a picture");
         f.write("clip.mp4", "not really a video");
         f.open();
         for (const char* id : {"shot.png", "clip.mp4"}) {
             SCOPED_TRACE(id);
             f.select(id);
             EXPECT_FALSE(f.state().isLoadingDocument.get());
             EXPECT_FALSE(f.state().openDocumentError.get());
             EXPECT_EQ(f.document()->id, id);
         }
         EXPECT_EQ(f.held->started, 0);
     }},
    {"fileSwappedForALinkAfterTheScanIsNotFollowed",
     [](OpenDocumentFixture& f) {
         f.write("note.md", "mine");
         writeBytes(f.dir / "secret.txt", "outside the library");
         f.open();
         fs::remove(f.root / "note.md");
         // The id still names a scanned note, but its path now leads out of the library, so the
         // target's bytes must not appear.
         fs::create_symlink(f.dir / "secret.txt", f.root / "note.md");
         f.select("note.md");
         f.waitForLoad();
         EXPECT_EQ(f.document()->markdown, "");
         EXPECT_EQ(f.state().openDocumentError.get(), kUnreadable);
     }},
    {"fileRemovedBeforeTheReadIsUnreadable",
     [](OpenDocumentFixture& f) {
         f.write("gone.md", "soon gone");
         f.open();
         fs::remove(f.root / "gone.md");
         f.select("gone.md");
         f.waitForLoad();
         EXPECT_EQ(f.state().openDocumentError.get(), kUnreadable);
         EXPECT_EQ(f.document()->id, "gone.md");
     }},
    {"secondSelectionWhileTheFirstReadIsHeldKeepsItsState",
     [](OpenDocumentFixture& f) {
         f.write("first.md", "first text");
         f.write("second.md", "second text");
         f.open();
         f.hold("first.md");
         f.select("first.md");
         ASSERT_TRUE(f.harness.pumpUntil([&] { return f.held->started == 1; }));
         f.select("second.md");
         f.waitForLoad();
         EXPECT_EQ(f.document()->markdown, "second text");
         // Loading is already over for second.md, so a late result that wrongly cleared the flag
         // would go unseen. Set back to true, the flag shows such a write.
         f.state().isLoadingDocument.set(true);  // stands for whoever changes it next
         f.held->gate.open();
         f.settle();
         EXPECT_EQ(f.document()->id, "second.md");
         EXPECT_EQ(f.document()->markdown, "second text");
         EXPECT_TRUE(f.state().isLoadingDocument.get()) << "the late result changed nothing";
     }},
    {"resultArrivingInSampleModeOrForAnotherRootIsDropped",
     [](OpenDocumentFixture& f) {
         f.write("a.md", "text");
         f.open();
         f.hold("a.md");
         f.select("a.md");
         ASSERT_TRUE(f.harness.pumpUntil([&] { return f.held->started == 1; }));
         f.state().showSampleLibrary();
         f.held->gate.open();
         f.settle();
         EXPECT_EQ(f.document()->markdown, "");
         // A dropped result doesn't end the loading either, so the flag keeps the value the
         // selection gave it.
         EXPECT_TRUE(f.state().isLoadingDocument.get());

         // Second half: the same file is read again, making `started` 2, and now the library's
         // root changes while the read is held.
         f.state().usingSample.set(false);
         f.hold("a.md");
         f.state().openLibraryFile(f.harness.file("a.md"));
         ASSERT_TRUE(f.harness.pumpUntil([&] { return f.held->started == 2; }));
         const fs::path other = f.dir / "other";
         fs::create_directories(other);
         f.state().library->openFolder(other);
         f.held->gate.open();
         f.settle();
         EXPECT_EQ(f.document()->markdown, "");
     }},
    {"reopeningTheShownDocumentKeepsAPendingPositionElseTakesTheSavedOne",
     [](OpenDocumentFixture& f) {
         f.write("a.md", "text");
         f.open();
         f.select("a.md");
         f.waitForLoad();
         ReadingMemory memory = f.state().readingMemory.get();
         // Two sources with different offsets: 40 is saved for the file, 7 is pending. The first
         // reopening must keep 7; once the pending one is cleared, the second must fetch 40.
         memory.positions["a.md"] = ReadingPosition{.offset = 40, .maximum = 100};
         f.state().readingMemory.set(memory);
         int captures = 0;
         f.state().captureReadingPosition = [&] { ++captures; };

         f.state().pendingReadingPosition.set(ReadingPosition{.offset = 7, .maximum = 9});
         f.state().openLibraryFile(f.harness.file("a.md"));
         EXPECT_EQ(captures, 1);
         EXPECT_EQ(f.state().pendingReadingPosition.get()->offset, 7);
         f.waitForLoad();

         f.state().pendingReadingPosition.set(std::nullopt);
         f.state().openLibraryFile(f.harness.file("a.md"));
         EXPECT_EQ(captures, 2);
         ASSERT_TRUE(f.state().pendingReadingPosition.get());
         EXPECT_EQ(f.state().pendingReadingPosition.get()->offset, 40);
         f.waitForLoad();
     }},
    {"reopeningWhileLoadingCapturesNothingAndRestartsTheLoad",
     [](OpenDocumentFixture& f) {
         f.write("a.md", "text");
         f.open();
         f.hold("a.md");
         f.select("a.md");
         ASSERT_TRUE(f.harness.pumpUntil([&] { return f.held->started == 1; }));
         int captures = 0;
         f.state().captureReadingPosition = [&] { ++captures; };
         f.state().openLibraryFile(f.harness.file("a.md"));
         EXPECT_EQ(captures, 0);
         f.held->gate.open();
         f.waitForLoad();
         f.settle();
         // The restart doesn't reuse the held read: both went through the reader, and settle() has
         // let the replaced one come back as well.
         EXPECT_EQ(f.held->started, 2);
         EXPECT_EQ(f.document()->markdown, "text");
     }},
    {"changeOnDiskReloadsTheOpenDocument",
     [](OpenDocumentFixture& f) {
         f.write("a.md", "before");
         f.open();
         f.select("a.md");
         f.waitForLoad();
         f.write("a.md", "after");
         f.state().library->onOpenFileChanged(f.harness.file("a.md"));
         EXPECT_TRUE(f.state().isLoadingDocument.get());
         f.waitForLoad();
         EXPECT_EQ(f.document()->markdown, "after");
     }},
    {"rescanWhileAnotherFileIsSelectedKeepsTheOpenDocumentItsOwnText",
     [](OpenDocumentFixture& f) {
         f.write("a.md", "alpha text");
         f.write("b.md", "a longer text of bee");
         f.open();
         f.select("a.md");
         f.waitForLoad();
         // A single click on a search hit moves the selection, not the reader.
         f.state().route.set(WorkspaceRoute::search);
         f.state().selectedID.set("b.md");
         f.write("c.md", "new");
         const auto before = f.state().libraryTree.get();
         f.state().library->refresh();
         ASSERT_TRUE(f.harness.pumpUntil([&] { return f.state().libraryTree.get() != before; }));
         ASSERT_TRUE(f.document());
         EXPECT_EQ(f.document()->id, "a.md");
         EXPECT_EQ(f.document()->markdown, "alpha text");
         // "alpha text" has 10 bytes and b.md has 20, so a mix-up with the selected file would
         // show in the count.
         EXPECT_EQ(f.document()->byteCount, 10);
     }},
    {"listSelectionWhileTheOpenDocumentLoadsStillFillsTheReader",
     [](OpenDocumentFixture& f) {
         f.write("a.md", "alpha text");
         f.write("b.md", "bee text");
         f.open();
         f.hold("a.md");
         f.select("a.md");
         ASSERT_TRUE(f.harness.pumpUntil([&] { return f.held->started == 1; }));
         f.state().route.set(WorkspaceRoute::search);
         f.state().selectedID.set("b.md");
         f.held->gate.open();
         f.settle();
         // Going to the reader with b.md selected must not swap the document. The next settle()
         // lets any load this starts finish before the checks.
         f.state().navigate(WorkspaceRoute::reader);
         f.settle();
         ASSERT_TRUE(f.document());
         EXPECT_EQ(f.document()->id, "a.md");
         EXPECT_EQ(f.document()->markdown, "alpha text");
         EXPECT_FALSE(f.state().isLoadingDocument.get());
     }},
    {"readFinishingAfterTheStateIsGoneDoesNothing",
     [](OpenDocumentFixture& f) {
         f.write("a.md", "text");
         f.open();
         f.hold("a.md");
         f.select("a.md");
         ASSERT_TRUE(f.harness.pumpUntil([&] { return f.held->started == 1; }));
         std::weak_ptr<WorkspaceState> weak = f.harness.state;
         // Copied before the state goes, since the task is a member of it and is asked again at
         // the end.
         auto task = f.state().openFileTask;
         f.harness.state.reset();
         f.harness.pumpUntilIdle();
         // Expired while the read is still at the gate, so the pending work doesn't keep the state
         // alive.
         EXPECT_TRUE(weak.expired());
         f.held->gate.open();
         ASSERT_TRUE(f.harness.pumpUntil([&] { return !task.isRunning(); }));
     }},
};

INSTANTIATE_TEST_SUITE_P(Edges, WorkspaceStateOpenDocumentTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One way the user opens a note of the library.
struct OpenWayCase {
    const char* name;
    std::function<void(WorkspaceState&, const LibraryFile&)> open;
};

void PrintTo(const OpenWayCase& c, std::ostream* os) { *os << c.name; }

class WorkspaceStateBusyWorkersTest : public ::testing::TestWithParam<OpenWayCase> {};

// The note the user opens is read while long background work holds every
// shared worker (a big library being indexed for the first time), however
// it is opened.
TEST_P(WorkspaceStateBusyWorkersTest, TheOpenedNoteLoadsWhileBackgroundWorkHoldsEverySharedWorker)
{
    sorvane::test::TempDir dir{"workspace-open-busy"};
    const fs::path root = dir / "lib";
    writeBytes(root / "a.md", "alpha text");
    writeBytes(root / "b.md", "bee text");
    WorkspaceStateHarness harness;
    harness.start();
    harness.openLibrary(root);
    ASSERT_TRUE(harness.pumpUntil([&] { return !harness.state->hasRunningTask(); }));

    test::BusySharedWorkers busy;
    // With one worker free the test could pass for the wrong reason.
    ASSERT_TRUE(busy.allTaken());
    GetParam().open(*harness.state, harness.file("b.md"));
    // EXPECT and not ASSERT: after a failure the workers must still be released and drained below.
    EXPECT_TRUE(harness.pumpUntil([&] {
        const auto& document = harness.state->openDocument.get();
        return !harness.state->isLoadingDocument.get() && document && document->markdown == "bee text";
    }));
    // What waited behind the held threads answers to this harness's loop:
    // it has all run before the harness goes.
    ASSERT_TRUE(busy.releaseAndWaitForIdle());
    ASSERT_TRUE(harness.pumpUntil([&] { return !harness.state->hasRunningTask(); }));
    // Handling results on the loop can hand the workers more to do, so they are drained a second
    // time.
    ASSERT_TRUE(busy.releaseAndWaitForIdle());
}

const OpenWayCase kOpenWays[] = {
    {"listSelection", [](WorkspaceState& state, const LibraryFile& file) { state.selectLibraryFile(file, false); }},
    {"linkOrBacklink", [](WorkspaceState& state, const LibraryFile& file) { state.openLinkTarget(file.id, std::nullopt); }},
    {"searchHit",
     [](WorkspaceState& state, const LibraryFile& file) {
         SearchHitDisplay hit;
         hit.id = file.id;
         hit.title = file.name;
         hit.relativePath = file.id;
         state.openSearchHit(hit);
     }},
};

INSTANTIATE_TEST_SUITE_P(Ways, WorkspaceStateBusyWorkersTest, ::testing::ValuesIn(kOpenWays),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::workspace
