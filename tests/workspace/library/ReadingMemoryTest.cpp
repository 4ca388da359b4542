/*
 * Exercises ReadingMemory, which holds a visit history with a cursor, a reading position per file
 * and the annotations made in files. The tests build a memory through recordVisit and
 * updatePosition, or fill its public members directly to reach states those calls do not produce.
 * They then check that the parts stay consistent: the cursor follows its visit, surplus positions
 * are pruned, and library renames and removals are carried through. The JSON tests write a memory
 * out and read it back, and expect a document with one bad value to be rejected as a whole.
 */
#include "workspace/library/ReadingMemory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sorvane::workspace;
using json = nlohmann::json;

namespace {

// Reduces the history to its file IDs in order, so that comparisons need not know the generated
// visit IDs.
std::vector<std::string> visitedFiles(const ReadingMemory& memory)
{
    std::vector<std::string> files;
    for (const auto& visit : memory.visits) files.push_back(visit.fileID);
    return files;
}

// Visits f0.md, f1.md and so on, with the index as the date. The names all differ, so no two
// visits merge and the cursor ends at count - 1.
ReadingMemory visitedInTurn(int count)
{
    ReadingMemory memory;
    for (int i = 0; i < count; ++i) memory.recordVisit("f" + std::to_string(i) + ".md", i);
    return memory;
}

TEST(ReadingMemoryVisits, SameFileTwiceInARowIsOneVisitAgainLaterIsAnother)
{
    ReadingMemory memory;
    memory.recordVisit("a.md", 1);
    memory.recordVisit("a.md", 2);
    EXPECT_EQ(visitedFiles(memory), (std::vector<std::string>{"a.md"}));
    memory.recordVisit("b.md", 3);
    memory.recordVisit("a.md", 4);
    EXPECT_EQ(visitedFiles(memory), (std::vector<std::string>{"a.md", "b.md", "a.md"}));
    EXPECT_EQ(memory.cursor, 2);
    // Visits to the same file are told apart by their ID, so the two a.md visits must not share
    // one.
    EXPECT_NE(memory.visits[0].id, memory.visits[2].id);
    EXPECT_EQ(memory.visits[0].id.size(), 36u);
    EXPECT_EQ(memory.visits[2].date, 4);
}

TEST(ReadingMemoryVisits, NewFileAfterMovingBackCutsTheVisitsAfterTheCursor)
{
    auto memory = visitedInTurn(10);
    // With the cursor on f3.md, the visits f4.md to f9.md are forward history. A new file drops
    // those six and becomes index 4.
    memory.cursor = 3;
    memory.recordVisit("new.md", 20);
    EXPECT_EQ(visitedFiles(memory), (std::vector<std::string>{"f0.md", "f1.md", "f2.md", "f3.md", "new.md"}));
    EXPECT_EQ(memory.cursor, 4);
}

TEST(ReadingMemoryVisits, ReturningToTheCurrentVisitsFileKeepsTheForwardHistory)
{
    auto memory = visitedInTurn(5);
    memory.cursor = 1;
    // f1.md is already the current visit's file, so this counts as a repeat: nothing is added and
    // f2.md to f4.md stay reachable.
    memory.recordVisit("f1.md", 20);
    EXPECT_EQ(memory.visits.size(), 5u);
    EXPECT_EQ(memory.cursor, 1);
}

TEST(ReadingMemoryVisits, HistoryKeepsTheLastHundred)
{
    auto memory = visitedInTurn(100);
    EXPECT_EQ(memory.visits.size(), 100u);
    EXPECT_EQ(memory.visits.front().fileID, "f0.md");
    // The 101st visit pushes out the oldest, f0.md. The indexes shift down by one, so the cursor
    // stays at 99 and still names the last visit.
    memory.recordVisit("f100.md", 100);
    EXPECT_EQ(memory.visits.size(), 100u);
    EXPECT_EQ(memory.visits.front().fileID, "f1.md");
    EXPECT_EQ(memory.visits.back().fileID, "f100.md");
    EXPECT_EQ(memory.cursor, 99);
}

TEST(ReadingMemoryVisits, CursorBeforeTheFirstVisitStartsTheHistoryOver)
{
    auto memory = visitedInTurn(4);
    // At -1 there is no current visit, so f0.md is not taken for a repeat although it is the first
    // entry. All four visits lie after the cursor and are cut.
    memory.cursor = -1;
    memory.recordVisit("f0.md", 9);
    EXPECT_EQ(visitedFiles(memory), (std::vector<std::string>{"f0.md"}));
    EXPECT_EQ(memory.cursor, 0);
}

TEST(ReadingMemoryVisits, NewVisitCarriesTheFilesStoredPosition)
{
    ReadingMemory memory;
    // The position is stored before the visit is made; recordVisit copies it into the new visit.
    // b.md has none stored, so its visit carries none.
    memory.positions["a.md"] = {120, 900};
    memory.recordVisit("a.md", 1);
    memory.recordVisit("b.md", 2);
    EXPECT_EQ(memory.visits[0].position, (ReadingPosition{120, 900}));
    EXPECT_EQ(memory.visits[1].position, std::nullopt);
}

TEST(ReadingMemoryPositions, UpdateSetsTheFileAndOnlyTheCurrentVisitOfIt)
{
    ReadingMemory memory;
    memory.recordVisit("a.md", 1);
    memory.recordVisit("b.md", 2);
    memory.recordVisit("a.md", 3);
    // The cursor is on the third visit. The first one, also of a.md, keeps the state it had when
    // it was left.
    memory.updatePosition("a.md", 40, 400);
    EXPECT_EQ(memory.positions.at("a.md"), (ReadingPosition{40, 400}));
    EXPECT_EQ(memory.visits[2].position, (ReadingPosition{40, 400}));
    EXPECT_EQ(memory.visits[0].position, std::nullopt);
    // b.md is not the current visit's file, so only the position stored per file changes.
    memory.updatePosition("b.md", 7, 70);
    EXPECT_EQ(memory.visits[1].position, std::nullopt);
    EXPECT_EQ(memory.positions.at("b.md"), (ReadingPosition{7, 70}));
}

TEST(ReadingMemoryPositions, NonFiniteValuesChangeNothing)
{
    ReadingMemory memory;
    memory.recordVisit("a.md", 1);
    memory.updatePosition("a.md", 10, 100);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Either value being NaN or infinite rejects the whole update: the finite 100 and 5 are not
    // stored on their own, and b.md gets no entry.
    memory.updatePosition("a.md", nan, 100);
    memory.updatePosition("a.md", 5, inf);
    memory.updatePosition("b.md", -inf, 100);
    EXPECT_EQ(memory.positions.size(), 1u);
    EXPECT_EQ(memory.positions.at("a.md"), (ReadingPosition{10, 100}));
    EXPECT_EQ(memory.visits[0].position, (ReadingPosition{10, 100}));
}

TEST(ReadingMemoryPositions, FiveHundredAndOneKeptFilesStayAll)
{
    // The history holds at most 100 files, so keep 500 of the 501 keys as
    // visits by replacing the history wholesale, as a decoded memory may.
    ReadingMemory memory;
    for (int i = 0; i < 500; ++i) {
        const std::string id = "kept" + std::to_string(i) + ".md";
        memory.visits.push_back(ReadingVisit{std::to_string(i), id, std::nullopt, 0});
        memory.positions[id] = {1, 2};
    }
    // Together with the new file this makes 501 positions. The 500 others belong to visits and
    // new.md has just been updated, so none is a candidate and the limit of 500 gives way.
    memory.cursor = 499;
    memory.updatePosition("new.md", 3, 4);
    EXPECT_EQ(memory.positions.size(), 501u);
}

TEST(ReadingMemoryPositions, PrunesTheFirstCandidatesInCanonicalOrder)
{
    ReadingMemory memory;
    // 498 visited files, three unvisited ones and the updated file make 502 positions, so two have
    // to go to come down to 500.
    for (int i = 0; i < 498; ++i) {
        const std::string id = "kept" + std::to_string(i) + ".md";
        memory.visits.push_back(ReadingVisit{std::to_string(i), id, std::nullopt, 0});
        memory.positions[id] = {1, 2};
    }
    memory.cursor = 497;
    // Three candidates. The decomposed "é" sorts as the precomposed one
    // (U+00E9), after "g"; by its bytes alone it would go first.
    memory.positions["e\u0301.md"] = {1, 2};
    memory.positions["f.md"] = {1, 2};
    memory.positions["g.md"] = {1, 2};
    // The file being updated is exempt although it has no visit. By order alone "current.md" would
    // come before "f.md" and be the first to go.
    memory.updatePosition("current.md", 3, 4);
    ASSERT_EQ(memory.positions.size(), 500u);
    EXPECT_FALSE(memory.positions.contains("f.md"));
    EXPECT_FALSE(memory.positions.contains("g.md"));
    EXPECT_TRUE(memory.positions.contains("e\u0301.md"));
    EXPECT_TRUE(memory.positions.contains("current.md"));
}

// `stored` is an offset with the maximum offset of the document at that time; `maximum` is the one
// of the document now being shown.
struct RestoreCase {
    const char* name;
    ReadingPosition stored;
    double maximum;
    double expected;
};

class RestoredOffset : public testing::TestWithParam<RestoreCase> {};

// Nearly equal maxima keep the offset; otherwise the offset's share of the stored maximum is
// applied to the new one. The result is held between 0 and the new maximum, and unusable input
// gives 0.
TEST_P(RestoredOffset, KeepsOffsetOrProportionWithinTheDocument)
{
    EXPECT_DOUBLE_EQ(GetParam().stored.restoredOffset(GetParam().maximum), GetParam().expected);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A difference of 1 keeps the offset: 900 of 1000 stays 900 at 999, where rescaling would give
// 899.1. A difference of 2 rescales: 500 / 1000 * 1002 = 501. The share is capped at 1, so 3000 of
// 1000 gives the full 2000. A stored maximum of 0 gives 0 without a division.
INSTANTIATE_TEST_SUITE_P(
    Cases, RestoredOffset,
    testing::Values(RestoreCase{"SizeAlmostSame", {500, 1000}, 1001, 500},
                    RestoreCase{"TwiceTheSize", {500, 1000}, 2000, 1000},
                    RestoreCase{"SmallerDocument", {500, 1000}, 400, 200},
                    RestoreCase{"StoredMaximumZero", {0, 0}, 800, 0},
                    RestoreCase{"StoredMaximumZeroWithOffset", {300, 0}, 800, 0},
                    RestoreCase{"DifferenceOneNoRescale", {900, 1000}, 999, 900},
                    RestoreCase{"SameSizeOffsetBeyondClamped", {1200, 1000}, 1000, 1000},
                    RestoreCase{"OffsetPastMaximumCapsFraction", {3000, 1000}, 2000, 2000},
                    RestoreCase{"NegativeOffsetGivesZero", {-50, 1000}, 2000, 0},
                    RestoreCase{"NegativeNewMaximum", {500, 1000}, -10, 0},
                    RestoreCase{"DifferenceExactlyTwoRescales", {500, 1000}, 1002, 501},
                    RestoreCase{"NaNMaximum", {500, 1000}, kNaN, 0},
                    RestoreCase{"InfiniteStoredOffset", {kInf, 1000}, 1000, 0},
                    RestoreCase{"NaNStoredMaximum", {500, kNaN}, 1000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The anchor's fields are quote, prefix, suffix, start and end, in that order.
struct AnchorCase {
    const char* name;
    TextAnchor anchor;
    bool valid;
};

class AnchorValidity : public testing::TestWithParam<AnchorCase> {};

// A valid anchor has a quote that is not all white space, a start of at least 0, and end - start
// equal to the quote's length in UTF-16 units. Prefix and suffix may have up to 48 units each, the
// quote up to 4000.
TEST_P(AnchorValidity, CountsUTF16UnitsAndChecksTheRange)
{
    EXPECT_EQ(GetParam().anchor.isValid(), GetParam().valid);
}

// In "a😀b" the emoji takes two units, so the length is 4 and 5 to 9 fits, while 5 to 8 counts
// characters and is refused. The two blank quotes have matching lengths (3 and 4), so only their
// blankness can reject them.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnchorValidity,
    testing::Values(
        AnchorCase{"Plain", {"hello", "a", "b", 10, 15}, true},
        AnchorCase{"OnlySpaces", {"   ", "", "", 0, 3}, false},
        AnchorCase{"OnlyLineBreaksAndIdeographicSpace", {"\n\u3000\r\n", "", "", 0, 4}, false},
        AnchorCase{"SurroundingSpacesKeptInLength", {" hi ", "", "", 0, 4}, true},
        AnchorCase{"StartEqualsEnd", {"x", "", "", 4, 4}, false},
        AnchorCase{"NegativeStart", {"x", "", "", -1, 0}, false},
        AnchorCase{"PrefixOf48", {"x", std::string(48, 'p'), std::string(48, 's'), 0, 1}, true},
        AnchorCase{"PrefixOf49", {"x", std::string(49, 'p'), "", 0, 1}, false},
        AnchorCase{"SuffixOf49", {"x", "", std::string(49, 's'), 0, 1}, false},
        AnchorCase{"PrefixOf24EmojiIs48Units", {"x", [] {
                        // 24 emoji are 96 bytes in UTF-8 but 48 UTF-16 units, exactly the limit; a
                        // check that counted bytes would refuse them.
                        std::string s;
                        for (int i = 0; i < 24; ++i) s += "😀";
                        return s;
                    }(), "", 0, 1}, true},
        AnchorCase{"PrefixOf25EmojiIs50Units", {"x", [] {
                        // 25 characters would be well under 48, but as surrogate pairs they are 50
                        // units.
                        std::string s;
                        for (int i = 0; i < 25; ++i) s += "😀";
                        return s;
                    }(), "", 0, 1}, false},
        AnchorCase{"OutsideBasicPlaneCountedInUnits", {"a😀b", "", "", 5, 9}, true},
        AnchorCase{"OutsideBasicPlaneCountedInCharacters", {"a😀b", "", "", 5, 8}, false},
        AnchorCase{"ChineseOneUnitEach", {"中文", "", "", 0, 2}, true},
        AnchorCase{"QuoteOf4000Units", {std::string(4000, 'q'), "", "", 0, 4000}, true},
        AnchorCase{"QuoteOf4001Units", {std::string(4001, 'q'), "", "", 0, 4001}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An annotation with a minimal valid anchor and no sourceMissing mark; the library tests care only
// about its file ID and that mark.
ReadingAnnotation annotationOf(std::string fileID)
{
    return ReadingAnnotation::make(std::move(fileID), TextAnchor{"x", "", "", 0, 1}, "note", 5);
}

TEST(ReadingMemoryLibraryChanges, RenameOfTheCurrentFileKeepsTheCursorOnItsVisit)
{
    ReadingMemory memory;
    memory.recordVisit("a.md", 1);
    memory.recordVisit("b.md", 2);
    memory.recordVisit("c.md", 3);
    memory.cursor = 1;
    const auto currentID = memory.visits[1].id;
    memory.positions["b.md"] = {5, 50};
    // Removing a.md shifts the remaining visits down, so the cursor goes from 1 to 0 to stay on
    // the same visit. The rename changes that visit's file but not its ID, and the stored position
    // moves to the new key.
    memory.applyLibraryChanges({{"b.md", "sub/b.md"}}, {"a.md"});
    EXPECT_EQ(visitedFiles(memory), (std::vector<std::string>{"sub/b.md", "c.md"}));
    EXPECT_EQ(memory.cursor, 0);
    EXPECT_EQ(memory.visits[0].id, currentID);
    EXPECT_EQ(memory.positions.at("sub/b.md"), (ReadingPosition{5, 50}));
    EXPECT_FALSE(memory.positions.contains("b.md"));
}

TEST(ReadingMemoryLibraryChanges, RemovingTheCurrentLastVisitMovesTheCursorToTheNewLast)
{
    ReadingMemory memory;
    memory.recordVisit("a.md", 1);
    memory.recordVisit("b.md", 2);
    memory.recordVisit("c.md", 3);
    // The cursor was on index 2, which no longer exists, so it falls back to the new last index,
    // 1.
    memory.applyLibraryChanges({}, {"c.md"});
    EXPECT_EQ(visitedFiles(memory), (std::vector<std::string>{"a.md", "b.md"}));
    EXPECT_EQ(memory.cursor, 1);
    // With no visits left the cursor takes the value that means no current visit.
    memory.applyLibraryChanges({}, {"a.md", "b.md"});
    EXPECT_TRUE(memory.visits.empty());
    EXPECT_EQ(memory.cursor, -1);
}

TEST(ReadingMemoryLibraryChanges, PositionsMoveOneStepAlongChainsAndRemovalsGo)
{
    ReadingMemory memory;
    memory.positions = {{"a.md", {1, 10}}, {"b.md", {2, 20}}, {"c.md", {3, 30}}, {"gone.md", {4, 40}}};
    // The renames apply together, each to the old keys. Done one after another, a.md's position
    // would be carried on to c.md. The old c.md entry {3, 30} gives way to the one arriving from
    // b.md.
    memory.applyLibraryChanges({{"a.md", "b.md"}, {"b.md", "c.md"}}, {"gone.md"});
    EXPECT_EQ(memory.positions, (decltype(memory.positions){{"b.md", {1, 10}}, {"c.md", {2, 20}}}));
}

// Visits and positions of a removed file are dropped, but an annotation is the user's own text, so
// it is kept and marked. The mark also survives a rename, which only changes the file ID.
TEST(ReadingMemoryLibraryChanges, RemovedFilesAnnotationStaysMarkedAndFollowsALaterRename)
{
    ReadingMemory memory;
    memory.annotations = {annotationOf("a.md"), annotationOf("b.md")};
    memory.applyLibraryChanges({}, {"a.md"});
    ASSERT_EQ(memory.annotations.size(), 2u);
    EXPECT_EQ(memory.annotations[0].sourceMissing, true);
    EXPECT_EQ(memory.annotations[1].sourceMissing, std::nullopt);
    memory.applyLibraryChanges({{"a.md", "back.md"}}, {});
    EXPECT_EQ(memory.annotations[0].fileID, "back.md");
    EXPECT_EQ(memory.annotations[0].sourceMissing, true);
}

// The mark has three states: absent, false and true. Of these only true is cleared, to absent, and
// only when the annotation's own ID is returned or another file is renamed onto it.
TEST(ReadingMemoryLibraryChanges, AFileBackUnderItsIdClearsOnlyItsMissingMark)
{
    struct Case {
        const char* what;
        std::optional<bool> before;
        FileReturns returned;
        std::optional<bool> after;
        FileRenames renamed = {};
    };
    const Case cases[] = {
        {"its file is back", true, {"a.md"}, std::nullopt},
        {"another file is back", true, {"b.md"}, true},
        {"nothing is back", true, {}, true},
        {"never missing", std::nullopt, {"a.md"}, std::nullopt},
        {"stored as not missing", false, {"a.md"}, false},
        {"another file renamed onto its id", true, {}, std::nullopt, {{"b.md", "a.md"}}},
        {"another file renamed elsewhere", true, {}, true, {{"b.md", "c.md"}}},
    };
    for (const auto& c : cases) {
        ReadingMemory memory;
        memory.annotations = {annotationOf("a.md")};
        memory.annotations[0].sourceMissing = c.before;
        // Copied after the mark is set, so the comparison below would catch a change to any other
        // compared field.
        const auto untouched = memory.annotations[0];
        memory.applyLibraryChanges(c.renamed, {}, c.returned);
        EXPECT_EQ(memory.annotations[0].sourceMissing, c.after) << c.what;
        auto expected = untouched;
        expected.sourceMissing = c.after;
        EXPECT_EQ(memory.annotations[0], expected) << c.what << ": only the mark changes";
    }
}

// An ID named in both lists counts as renamed: the annotation follows to b.md and is not marked as
// missing.
TEST(ReadingMemoryLibraryChanges, RenameWinsOverRemovalOfTheSameId)
{
    auto annotation = annotationOf("a.md");
    annotation.applyLibraryChanges({{"a.md", "b.md"}}, {"a.md"});
    EXPECT_EQ(annotation.fileID, "b.md");
    EXPECT_EQ(annotation.sourceMissing, std::nullopt);
}

TEST(ReadingMemory, ClampCursorKeepsItWithinTheHistory)
{
    auto memory = visitedInTurn(3);
    // Three visits allow -1 to 2, so 7 comes down to 2 and -5 comes up to -1, not to 0.
    memory.cursor = 7;
    memory.clampCursor();
    EXPECT_EQ(memory.cursor, 2);
    memory.cursor = -5;
    memory.clampCursor();
    EXPECT_EQ(memory.cursor, -1);
}

// One memory covering both forms of each optional: a visit with and without a position, an
// annotation with and without the mark. The fractions are exact in binary, so the dates can be
// compared for equality after a round trip.
ReadingMemory sampleMemory()
{
    ReadingMemory memory;
    memory.recordVisit("a.md", 10.25);
    // Must come before b.md is visited: a position is copied only into the current visit, and the
    // JSON tests rely on visit 0 having one and visit 1 having none.
    memory.updatePosition("a.md", 12.5, 800);
    memory.recordVisit("中文/b.md", -3.5);
    memory.annotations.push_back(
        ReadingAnnotation::make("a.md", TextAnchor{"a😀b", "before ", " after", 5, 9}, "why", 700000000.125));
    auto flagged = ReadingAnnotation::make("gone.md", TextAnchor{"q", "", "", 0, 1}, "", 1);
    // An explicit false, which has to be written out and read back as false instead of turning
    // into an absent mark.
    flagged.sourceMissing = false;
    memory.annotations.push_back(flagged);
    return memory;
}

// Compares part by part, so that a failure names the part that differs.
void expectSameMemory(const ReadingMemory& a, const ReadingMemory& b)
{
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.visits, b.visits);
    EXPECT_EQ(a.cursor, b.cursor);
    EXPECT_EQ(a.annotations, b.annotations);
}

TEST(ReadingMemoryJSON, RoundTripsEveryValue)
{
    const auto memory = sampleMemory();
    const auto decoded = ReadingMemory::fromJSONText(memory.toJSONText());
    ASSERT_TRUE(decoded) << decoded.error().message();
    expectSameMemory(decoded.value(), memory);
    // A memory that was never used must survive as well; its cursor is -1, which the reader may
    // not take for an error.
    const auto empty = ReadingMemory::fromJSON(ReadingMemory{}.toJSON());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty.value().cursor, -1);
}

TEST(ReadingMemoryJSON, AbsentOptionalsAreLeftOutAndDatesAreSecondsSince2001)
{
    const json written = sampleMemory().toJSON();
    EXPECT_FALSE(written["visits"][1].contains("position"));
    EXPECT_TRUE(written["visits"][0].contains("position"));
    EXPECT_FALSE(written["annotations"][0].contains("sourceMissing"));
    EXPECT_EQ(written["annotations"][1]["sourceMissing"], false);
    EXPECT_EQ(written["visits"][0]["date"], 10.25);
    // The reader refuses a cursor or an anchor offset stored as a float, so the writer has to emit
    // them as integers.
    EXPECT_TRUE(written["cursor"].is_number_integer());
    EXPECT_TRUE(written["annotations"][0]["anchor"]["start"].is_number_integer());
    // An absent optional has no key at all; it is never written as null.
    EXPECT_EQ(written.dump().find("null"), std::string::npos);
    EXPECT_DOUBLE_EQ(referenceSeconds(dateFromReferenceSeconds(700000000.5)), 700000000.5);
    // 978307200 seconds is the distance from the Unix epoch to 1 January 2001, 00:00 UTC, which is
    // the zero of the stored dates.
    EXPECT_EQ(dateFromReferenceSeconds(0).time_since_epoch(), std::chrono::seconds(978307200));
}

TEST(ReadingMemoryJSON, OptionalsAbsentDecodeAbsent)
{
    json document = sampleMemory().toJSON();
    document["annotations"][1].erase("sourceMissing");
    document["visits"][0].erase("position");
    // Unknown keys do not make a document invalid.
    document["extra"] = "ignored";
    const auto decoded = ReadingMemory::fromJSON(document);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value().visits[0].position, std::nullopt);
    EXPECT_EQ(decoded.value().annotations[1].sourceMissing, std::nullopt);
}

// `spoil` is a plain function pointer, so its lambdas cannot capture. `key` is the full path
// expected in the error, with array indexes in brackets.
struct RejectedMemoryCase {
    const char* name;
    void (*spoil)(json&);
    StoredDocumentError::Reason reason;
    std::string key;
};

class RejectedMemory : public testing::TestWithParam<RejectedMemoryCase> {};

TEST_P(RejectedMemory, FailsAsAWholeAndNamesTheKey)
{
    // Each case starts from a fresh valid document, so the one spoiled value is the only possible
    // reason for the failure.
    json document = sampleMemory().toJSON();
    GetParam().spoil(document);
    const auto decoded = ReadingMemory::fromJSON(document);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), (StoredDocumentError{GetParam().reason, GetParam().key}));
}

using R = StoredDocumentError::Reason;

// 1.0 is refused as a cursor even though its value is whole: the JSON type decides. An optional
// may be absent, but when present it must have the right type, as the position 3 and the flag 0
// show. Dots in a file name are not escaped in the path, hence "positions.a.md.maximum".
INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedMemory,
    testing::Values(
        RejectedMemoryCase{"MissingAnnotations", [](json& d) { d.erase("annotations"); }, R::missing, "annotations"},
        RejectedMemoryCase{"MissingCursor", [](json& d) { d.erase("cursor"); }, R::missing, "cursor"},
        RejectedMemoryCase{"MissingPositions", [](json& d) { d.erase("positions"); }, R::missing, "positions"},
        RejectedMemoryCase{"FloatCursor", [](json& d) { d["cursor"] = 1.0; }, R::wrongType, "cursor"},
        RejectedMemoryCase{"StringCursor", [](json& d) { d["cursor"] = "1"; }, R::wrongType, "cursor"},
        RejectedMemoryCase{"FloatAnchorStart", [](json& d) { d["annotations"][0]["anchor"]["start"] = 5.5; },
                           R::wrongType, "annotations[0].anchor.start"},
        RejectedMemoryCase{"MissingAnchorEnd", [](json& d) { d["annotations"][0]["anchor"].erase("end"); },
                           R::missing, "annotations[0].anchor.end"},
        RejectedMemoryCase{"StringDate", [](json& d) { d["visits"][1]["date"] = "2024-01-01"; }, R::wrongType,
                           "visits[1].date"},
        RejectedMemoryCase{"PositionNotAnObject", [](json& d) { d["visits"][0]["position"] = 3; }, R::wrongType,
                           "visits[0].position"},
        RejectedMemoryCase{"PositionMissingMaximum", [](json& d) { d["positions"]["a.md"].erase("maximum"); },
                           R::missing, "positions.a.md.maximum"},
        RejectedMemoryCase{"FlagNotABoolean", [](json& d) { d["annotations"][1]["sourceMissing"] = 0; }, R::wrongType,
                           "annotations[1].sourceMissing"},
        RejectedMemoryCase{"MissingNote", [](json& d) { d["annotations"][0].erase("note"); }, R::missing,
                           "annotations[0].note"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadingMemoryJSON, FileNamesThatAreNotUTF8AreWrittenWithReplacements)
{
    ReadingMemory memory;
    // The byte 0xFF cannot occur in UTF-8 and JSON text must be UTF-8. It is written as U+FFFD, so
    // one odd file name does not stop the whole memory from being saved.
    memory.updatePosition("bad\xff.md", 1, 2);
    memory.updatePosition("good.md", 3, 4);
    const auto decoded = ReadingMemory::fromJSONText(memory.toJSONText());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value().positions.size(), 2u);
    EXPECT_EQ(decoded.value().positions.at("bad\uFFFD.md"), (ReadingPosition{1, 2}));
    EXPECT_EQ(decoded.value().positions.at("good.md"), (ReadingPosition{3, 4}));
}

TEST(ReadingMemoryJSON, NumbersBeyondTheDoubleRangeAreRejected)
{
    std::string text = ReadingMemory{}.toJSON().dump();
    // The number is placed in the text because a double cannot hold 1e999; the largest is about
    // 1.8e308. The 14 characters replaced are exactly "positions":{} with its quotes, which relies
    // on dump() writing no spaces.
    text.replace(text.find("\"positions\":{}"), 14, "\"positions\":{\"a.md\":{\"offset\":1e999,\"maximum\":1}}");
    EXPECT_FALSE(ReadingMemory::fromJSONText(text));
}

}  // namespace
