/*
 * Runs a table of small scenarios against a live workspace state and checks which documents it
 * lists, counts, selects and opens. A scenario gets a fresh fixture, usually hands the library a
 * made-up snapshot of file ids, then sets a query, filter or route and compares the resulting ids
 * in order. Snapshot order stands for tree order, which decides ties between dates and the file
 * opened as a fallback. Scenarios that skip the library step run on the built-in samples, which a
 * new state shows. The parameter machinery at the end turns the table rows into separately named
 * tests.
 */
#include "WorkspaceStateHarness.h"

#include <gtest/gtest.h>

#include <functional>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;
using test::WorkspaceStateHarness;

using Ids = std::vector<std::string>;

// Keeps the order of the documents, so comparing two results checks the sorting as well as the
// membership.
Ids idsOf(const std::vector<WorkspaceDocument>& documents)
{
    Ids ids;
    for (const auto& document : documents) ids.push_back(document.id);
    return ids;
}

// Created by the test body instead of being a gtest fixture, so the lambdas in the table can use
// its public members. Member order matters: root is computed from dir, and the harness, declared
// last, is destroyed before both.
class ListsFixture {
public:
    ListsFixture()
    {
        // The folder has to exist on disk before a case opens it as the library.
        fs::create_directories(root);
        harness.start();
    }

    // Opens the library folder and makes `ids` its files (tree order as
    // given), so the state receives them through a rescan.
    void withLibrary(const Ids& ids, const std::vector<long long>& modified = {})
    {
        harness.openLibrary(root);
        // `modified` pairs with `ids` by position, so {"c.md", "a.md"} with {10, 20} makes a.md
        // the newer file.
        harness.deliver(test::snapshotOf(root, ids, modified));
    }

    WorkspaceState& state() { return *harness.state; }
    const LibraryFile& file(const std::string& id) { return harness.file(id); }

    sorvane::test::TempDir dir{"workspace-lists"};
    fs::path root = dir / "lib";
    WorkspaceStateHarness harness;
};

// Puts the word "notes" where matches rank differently: as the whole name, at the start of a name,
// inside a name, and in the folder part alone. The numbers 2 and 10 tell numeric order from
// textual order, in which "10" would come first.
const Ids kNotesLibrary = {"notes 10.md", "archive/my-notes.md", "notes/readme.md", "Notes 2.md", "misc/notes"};

// The name becomes part of the gtest test name, so it has to be unique in the table and made of
// letters, digits or underscores.
struct ListCase {
    const char* name;
    std::function<void(ListsFixture&)> run;
};

// gtest finds this overload by argument lookup and prints the case name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class WorkspaceStateListsTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(WorkspaceStateListsTest, Case)
{
    // A new state per case, so queries, routes and stored defaults do not leak from one row to the
    // next. A failed ASSERT inside a case returns from its lambda alone, which also ends the test
    // because nothing follows the call.
    ListsFixture fixture;
    GetParam().run(fixture);
}

const ListCase kListCases[] = {
    {"queryWithSurroundingWhiteSpaceListsAndCountsLikeTheWord",
     [](ListsFixture& f) {
         f.withLibrary(kNotesLibrary);
         f.state().navigate(WorkspaceRoute::search);
         f.state().query.set("notes");
         // The bare word is measured first and serves as the reference for the padded query.
         const auto plain = idsOf(f.state().visibleDocuments());
         const auto plainCount = f.state().documentCount(WorkspaceMedia::all);
         // The padding mixes space, tab and newline with U+3000, the ideographic space, so
         // trimming ASCII blanks alone would not be enough.
         f.state().query.set(" \t notes\n\u3000");
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), plain);
         EXPECT_EQ(f.state().documentCount(WorkspaceMedia::all), plainCount);
         // Guards against the two counts agreeing merely because nothing matched; all five files
         // contain the word in name or path.
         EXPECT_EQ(plainCount, 5);
     }},
    {"notesOrdering",
     [](ListsFixture& f) {
         f.withLibrary(kNotesLibrary);
         f.state().navigate(WorkspaceRoute::search);
         f.state().query.set("notes");
         // Ranks run from the exact name, through names that begin with the word (2 before 10), to
         // a name that contains it, and last the file that matches by its folder alone.
         EXPECT_EQ(idsOf(f.state().visibleDocuments()),
                   (Ids{"misc/notes", "Notes 2.md", "notes 10.md", "archive/my-notes.md", "notes/readme.md"}));
     }},
    {"nameTypedComposedRanksADecomposedNameAsItsOwn",
     [](ListsFixture& f) {
         // File names copied from a Mac spell é as e + U+0301; the query types U+00E9.
         f.withLibrary({"Bistro Caf\u00e9.md", "Cafe\u0301.md"});
         f.state().navigate(WorkspaceRoute::search);
         f.state().query.set("caf\u00e9");
         // Both files contain the word, so the order shows whether the two spellings compare as
         // equal. If they did not, the decomposed name would lose its rank as a name that starts
         // with the query.
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), (Ids{"Cafe\u0301.md", "Bistro Caf\u00e9.md"}))
             << "the name begins with the query";
         // Replaces the file list of the library that is already open; the route stays on search.
         f.harness.deliver(test::snapshotOf(f.root, {"Caf\u00e9.md notes.md", "Cafe\u0301.md"}));
         f.state().query.set("Caf\u00e9.md");
         // Both names now begin with the query, so the whole-name match has to be what puts the
         // decomposed one first.
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), (Ids{"Cafe\u0301.md", "Caf\u00e9.md notes.md"}))
             << "the name is the query";
     }},
    {"emptyQueryIsPlainNameOrder",
     [](ListsFixture& f) {
         f.withLibrary({"b/Zeta.md", "alpha 10.md", "Alpha 9.md", "beta.md"});
         f.state().navigate(WorkspaceRoute::search);
         // Case is ignored, 9 sorts before 10 by value, and "b/Zeta.md" goes by its name Zeta and
         // not by its folder, which would have placed it before beta.
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), (Ids{"Alpha 9.md", "alpha 10.md", "beta.md", "b/Zeta.md"}));
     }},
    {"mdNotesSpansNameAndPath",
     [](ListsFixture& f) {
         f.withLibrary(kNotesLibrary);
         f.state().navigate(WorkspaceRoute::search);
         f.state().query.set("md notes");
         // "readme.md notes/readme.md"; the two top-level notes match the same
         // way ("Notes 2.md Notes 2.md"), all through the space, so none by name.
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), (Ids{"Notes 2.md", "notes 10.md", "notes/readme.md"}));
         // The count per kind follows the same matching as the list, giving 3 of the 5 files here.
         EXPECT_EQ(f.state().documentCount(WorkspaceMedia::document), 3);
     }},
    {"dateOrderNewestFirstTiesInTreeOrder",
     [](ListsFixture& f) {
         f.withLibrary({"c.md", "a.md", "b.md", "d.md"}, {10, 20, 10, 5});
         f.state().navigate(WorkspaceRoute::search);
         f.state().sortByDate.set(true);
         // a.md has time 20 and leads. c.md and b.md share 10 and keep their delivered order, c
         // before b, although names alone would reverse them. d.md with 5 ends the list.
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), (Ids{"a.md", "c.md", "b.md", "d.md"}));
     }},
    {"mediaFilterAndCountsPerKind",
     [](ListsFixture& f) {
         f.withLibrary({"a.md", "shot.png", "clip.mp4", "b.md"});
         f.state().navigate(WorkspaceRoute::search);
         f.state().media.set(WorkspaceMedia::image);
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), (Ids{"shot.png"}));
         // The counts ignore the chosen media filter: with images selected the list has one entry,
         // yet the total stays 4.
         EXPECT_EQ(f.state().documentCount(WorkspaceMedia::all), 4);
         EXPECT_EQ(f.state().documentCount(WorkspaceMedia::document), 2);
         EXPECT_EQ(f.state().documentCount(WorkspaceMedia::video), 1);
     }},
    {"starsRouteKeepsOnlyTheStarsFolder",
     [](ListsFixture& f) {
         // The third name shares the text "GitHub Stars" but lies outside the folder, so the
         // prefix test has to include the slash.
         f.withLibrary({"GitHub Stars/owner--repo.md", "other/notes.md", "GitHub Starsish.md"});
         f.state().navigate(WorkspaceRoute::stars);
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), (Ids{"GitHub Stars/owner--repo.md"}));
         EXPECT_EQ(f.state().documentCount(WorkspaceMedia::all), 1);
         f.state().showSampleLibrary();
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), (Ids{"lrx", "tarvo"})) << "no prefix test in sample mode";
     }},
    {"starsDestinationOutsideTheLibraryByNameOnlyIsNotInside",
     [](ListsFixture& f) {
         // The folder ary2 is there on purpose. The root ends in "lib", so the destination set
         // below reads ".../library2/Stars", and cutting off the root's text would leave
         // "ary2/Stars", a folder this library does contain.
         f.withLibrary({"GitHub Stars/a.md", "ary2/Stars/b.md"});
         // Begins with the root's text but is a sibling folder.
         f.harness.defaults->setString("Workspace.stars.destination", f.root.string() + "ary2/Stars");
         // A destination outside the root adds nothing, and the default folder remains.
         EXPECT_EQ(f.state().starsFolderPrefixes(), (Ids{"GitHub Stars/"}));
         // The trailing slash in the setting must not be doubled in the prefix. A destination
         // inside the library takes the place of the default.
         f.harness.defaults->setString("Workspace.stars.destination", (f.root / "Notes/Stars/").string());
         EXPECT_EQ(f.state().starsFolderPrefixes(), (Ids{"Notes/Stars/"}));
     }},
    {"sampleDateOrderIsReversed",
     [](ListsFixture& f) {
         f.state().sortByDate.set(true);
         Ids expected = idsOf(WorkspaceDocument::samples());
         // Samples are compared with their own built-in order reversed, not with sorted dates.
         std::reverse(expected.begin(), expected.end());
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), expected);
     }},
    {"sampleLeadingSpaceListsTheWordButCountsAsTyped",
     [](ListsFixture& f) {
         f.state().query.set(" 内容");
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), (Ids{"writing", "practice", "creators", "image", "video"}));
         // In sample mode the list trims the query while the count uses it as typed, so 5 entries
         // are listed but 1 is counted.
         EXPECT_EQ(f.state().documentCount(WorkspaceMedia::all), 1) << "only \"两种 X 内容路线\" has the space";
     }},
    {"sampleDemonstrationQueryListsEveryDocumentOfTheKind",
     [](ListsFixture& f) {
         f.state().query.set("本地文档搜索");
         // This demonstration text lists the samples without filtering them by its words; the
         // media filter still applies, as the next step shows.
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), idsOf(WorkspaceDocument::samples()));
         f.state().media.set(WorkspaceMedia::video);
         EXPECT_EQ(idsOf(f.state().visibleDocuments()), (Ids{"video"}));
         EXPECT_EQ(f.state().documentCount(WorkspaceMedia::image), 1);
     }},
    {"navigateWithoutSnapshotGoesToTheGuide",
     [](ListsFixture& f) {
         f.state().navigate(WorkspaceRoute::search);
         // No library has delivered files yet, so a request for search ends at the guide.
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::guide);
     }},
    {"navigateToReaderOpensTheFirstFileWhenTheSelectionNamesNone",
     [](ListsFixture& f) {
         f.withLibrary({"z/deep.md", "top.md"});
         f.state().selectedID.set("missing.md");
         f.state().navigate(WorkspaceRoute::reader);
         EXPECT_FALSE(f.state().usingSample.get());
         // The fallback is the first file in tree order, not in name order, which would give
         // top.md.
         EXPECT_EQ(f.state().selectedID.get(), "z/deep.md");
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::reader);
         ASSERT_TRUE(f.state().openDocument.get());
         EXPECT_EQ(f.state().openDocument.get()->id, "z/deep.md");
         EXPECT_EQ(f.state().folderPath.get(), f.root.string());
         EXPECT_EQ(f.state().folderName.get(), "lib");
         // The fallback choice is also stored, just as the selection in the state is updated.
         EXPECT_EQ(f.harness.defaults->stringValue("Workspace.library.lastSelectedRelativePath"), "z/deep.md");
     }},
    {"navigateToReaderInAnEmptyLibraryOpensNothing",
     [](ListsFixture& f) {
         f.harness.openLibrary(f.root);
         // The library folder is empty and no snapshot is handed over, so there is no file to fall
         // back on. The route still changes.
         f.state().navigate(WorkspaceRoute::reader);
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::reader);
         EXPECT_FALSE(f.state().openDocument.get());
         EXPECT_FALSE(f.state().usingSample.get());
     }},
    {"navigateToReaderFromSampleModeOpensTheFallbackFile",
     [](ListsFixture& f) {
         f.withLibrary({"a.md", "b.md"});
         f.state().showSampleLibrary();
         // b.md is second in the tree, so opening it shows that a selection naming a real file
         // wins over the first-file fallback.
         f.state().selectedID.set("b.md");
         f.state().navigate(WorkspaceRoute::reader);
         EXPECT_FALSE(f.state().usingSample.get());
         ASSERT_TRUE(f.state().openDocument.get());
         EXPECT_EQ(f.state().openDocument.get()->id, "b.md");
     }},
    {"staleFileValueOrSampleModeSelectsNothing",
     [](ListsFixture& f) {
         f.withLibrary({"a.md", "b.md"});
         auto stale = f.file("a.md");
         // The id still matches, but the value differs from the snapshot's by one second.
         // Selection compares more than the id, so an outdated value is ignored and the route
         // stays at welcome.
         stale.modified += std::chrono::seconds(1);
         f.state().selectLibraryFile(stale, false);
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::welcome);
         EXPECT_FALSE(f.state().openDocument.get());
         f.state().selectLibraryFile(f.file("a.md"), false);
         ASSERT_TRUE(f.state().openDocument.get());
         f.state().showSampleLibrary();
         f.state().selectLibraryFile(f.file("b.md"), false);
         // Sample mode leaves the earlier open document in place, so a.md proves that the request
         // for b.md was ignored.
         EXPECT_EQ(f.state().openDocument.get()->id, "a.md");
         EXPECT_TRUE(f.state().usingSample.get());
     }},
    {"libraryOfAnotherIdentitySelectsNothing",
     [](ListsFixture& f) {
         f.withLibrary({"a.md"});
         // The file is in the snapshot, but the identity now names another folder, and that
         // mismatch alone blocks the selection.
         f.state().libraryIdentity->set(f.dir / "elsewhere");
         f.state().selectLibraryFile(f.file("a.md"), false);
         EXPECT_FALSE(f.state().openDocument.get());
     }},
    {"selectingASampleChangesOnlySelectionAndRoute",
     [](ListsFixture& f) {
         f.withLibrary({"a.md"});
         f.state().selectLibraryFile(f.file("a.md"), false);
         const auto open = f.state().openDocument.get();
         f.state().showSampleLibrary();
         // Moves away from the reader so that the route change made by selecting the sample can be
         // seen.
         f.state().route.set(WorkspaceRoute::guide);
         f.state().selectDocument(WorkspaceDocument::samples()[1]);
         EXPECT_EQ(f.state().selectedID.get(), "writing");
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::reader);
         // The library document opened earlier survives, since picking a sample replaces the
         // selection and not the open document.
         EXPECT_EQ(f.state().openDocument.get(), open);
         EXPECT_TRUE(f.state().usingSample.get());
     }},
    {"selectingADocumentWhoseFileIsGoneClearsTheOpenDocument",
     [](ListsFixture& f) {
         f.withLibrary({"a.md"});
         f.state().selectLibraryFile(f.file("a.md"), false);
         auto gone = *f.state().openDocument.get();
         gone.id = "gone.md";
         // A leftover error is planted to show that it is cleared together with the document,
         // though no new file is loaded.
         f.state().openDocumentError.set("old");
         f.state().selectDocument(gone);
         EXPECT_EQ(f.state().selectedID.get(), "gone.md");
         EXPECT_FALSE(f.state().openDocument.get());
         EXPECT_FALSE(f.state().openDocumentError.get());
         EXPECT_FALSE(f.state().isLoadingDocument.get());
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::reader);
     }},
    {"searchHitOfAGoneFileSetsOnlyTheVideoSecond",
     [](ListsFixture& f) {
         f.withLibrary({"a.md"});
         f.state().navigate(WorkspaceRoute::search);
         f.state().openSearchHit(SearchHitDisplay{.id = "gone.mp4", .kind = WorkspaceMedia::video, .videoSecond = 12.5});
         // The second is recorded before the file is known to exist, so it remains even though
         // nothing opens.
         EXPECT_EQ(f.state().pendingVideoSecond.get(), 12.5);
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::search);
         EXPECT_FALSE(f.state().openDocument.get());
     }},
    {"pendingVideoSecondBelongsToTheHitsFile",
     [](ListsFixture& f) {
         f.withLibrary({"one.mp4", "two.mp4"});
         f.state().navigate(WorkspaceRoute::search);
         f.state().openSearchHit(SearchHitDisplay{.id = "one.mp4", .kind = WorkspaceMedia::video, .videoSecond = 75});
         EXPECT_EQ(f.state().pendingVideoSecond.get(), 75) << "kept for the hit's own file";
         EXPECT_EQ(f.state().openDocument.get()->id, "one.mp4");
         // Opening a different file has to drop the second along with the file id it belongs to;
         // otherwise two.mp4 would start at 75 seconds.
         f.state().selectDocument(f.state().libraryDocument(f.file("two.mp4")));
         EXPECT_EQ(f.state().openDocument.get()->id, "two.mp4");
         EXPECT_FALSE(f.state().pendingVideoSecond.get());
         EXPECT_FALSE(f.state().pendingVideoFileID);
     }},
    {"beginSearchWithoutTextKeepsTheQueryAndTheStarsRoute",
     [](ListsFixture& f) {
         f.state().showStars();
         f.state().media.set(WorkspaceMedia::video);
         f.state().beginSearch();
         // Called without text, the search keeps the current query, here the initial demonstration
         // text, but resets the media filter to all.
         EXPECT_EQ(f.state().query.get(), "本地文档搜索");
         EXPECT_EQ(f.state().media.get(), WorkspaceMedia::all);
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::stars);
         // lrx is the first entry of the sample stars list, so the selection follows the route
         // that was kept.
         EXPECT_EQ(f.state().selectedID.get(), "lrx");
     }},
    {"beginSearchInSampleModeSelectsTheFirstItem",
     [](ListsFixture& f) {
         f.state().beginSearch(std::string("两种"));
         EXPECT_EQ(f.state().route.get(), WorkspaceRoute::search);
         // The first match for the typed text becomes the selection, replacing the initial
         // "design".
         EXPECT_EQ(f.state().selectedID.get(), "writing");
     }},
    {"selectedDocumentWithNoLibraryAndNothingOpenIsTheEmptyDocument",
     [](ListsFixture& f) {
         // Leaves sample mode without opening a library, so there is neither a sample nor a file
         // to return.
         f.state().usingSample.set(false);
         const auto selected = f.state().selectedDocument();
         EXPECT_EQ(selected, WorkspaceDocument::empty());
         EXPECT_EQ(selected.kind, WorkspaceMedia::document);
         EXPECT_EQ(selected.symbol, "doc.text");
     }},
    {"fileOfUnknownTimeIsAnItemWithoutADate",
     [](ListsFixture& f) {
         // `modified` is left unset on purpose, which means the time is unknown.
         LibraryFile file{.id = "notes/a.md", .url = f.root / "notes/a.md", .name = "a", .byteCount = 3};
         const auto document = f.state().libraryDocument(file);
         EXPECT_FALSE(document.modified);
         EXPECT_EQ(document.byteCount, 3);
         EXPECT_EQ(document.listDetail(false), "notes/a.md");
         // Zero seconds is a set value, so the date must be tested for presence and not for being
         // nonzero.
         file.modified = LibraryDate(std::chrono::seconds(0));
         EXPECT_TRUE(f.state().libraryDocument(file).modified) << "the epoch is a real time";
     }},
    {"selectedDocumentPrefersTheOpenDocumentOfTheSelection",
     [](ListsFixture& f) {
         f.withLibrary({"a.md", "b.md"});
         f.state().selectLibraryFile(f.file("a.md"), false);
         // Waits for loading to end, so the comparison uses the settled open document.
         ASSERT_TRUE(f.harness.pumpUntil([&] { return !f.state().isLoadingDocument.get(); }));
         EXPECT_EQ(f.state().selectedDocument(), *f.state().openDocument.get());
         // The open document is still a.md, so once the selection names b.md the result has to be
         // built from the library file instead.
         f.state().selectedID.set("b.md");
         EXPECT_EQ(f.state().selectedDocument(), f.state().libraryDocument(f.file("b.md")));
     }},
};

// The generator copies the table, and the lambda supplies the row's name as the test suffix in
// place of gtest's default index.
INSTANTIATE_TEST_SUITE_P(Edges, WorkspaceStateListsTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::workspace
