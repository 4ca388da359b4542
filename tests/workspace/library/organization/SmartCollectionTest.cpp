/*
 * Checks which notes a SmartCollection accepts, how it orders files, and which reading status it
 * is given to judge by. Small builders make notes and collections that differ from the defaults in
 * one respect, and a table passes them to matches together with a summary, a status and a fixed
 * current time. Separate tests cover the defaults of a new collection, the precedence between the
 * user's status and the note's own, and the list order.
 */
#include "workspace/library/organization/LibraryOrganization.h"
#include "workspace/library/organization/SmartCollection.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace sorvane::workspace;
using std::chrono::seconds;

namespace {

// A fixed moment stands in for the current time, so the cut-off cases can test exact seconds.
const LibraryDate kNow = LibraryDate(seconds(1'800'000'000));

LibraryNote note(std::string id, LibraryFileKind kind = LibraryFileKind::document)
{
    LibraryNote result;
    result.file.id = std::move(id);
    result.file.kind = kind;
    // One hour old, which keeps these notes inside a recentDays window of a day or more unless a
    // test sets another time.
    result.file.modified = kNow - seconds(3600);
    return result;
}

LibraryNote tagged(std::string id, std::vector<std::string> tags)
{
    auto result = note(std::move(id));
    result.tags = std::move(tags);
    return result;
}

LibraryNote modifiedAgo(seconds ago)
{
    auto result = note("old.md");
    result.file.modified = kNow - ago;
    return result;
}

// Holds the arguments for one call of matches and the answer expected from it; the current time is
// kNow in each row.
struct MatchCase {
    const char* name;
    SmartCollection collection;
    LibraryNote note;
    std::string summary;
    ReadingStatus status;
    bool matches;
};

// Starts from a default collection, whose filters are all off, so the one change made here decides
// the result. The function pointer accepts lambdas as long as they capture nothing.
SmartCollection with(void (*change)(SmartCollection&))
{
    SmartCollection collection;
    change(collection);
    return collection;
}

class SmartCollectionMatching : public testing::TestWithParam<MatchCase> {};

TEST_P(SmartCollectionMatching, AppliesEveryFilterThatIsSet)
{
    const auto& c = GetParam();
    EXPECT_EQ(c.collection.matches(c.note, c.summary, c.status, kNow), c.matches);
}

auto folderNotes = [](SmartCollection& c) { c.folder = " /notes/ "; };
// Typed with a precomposed é; folders copied from a Mac spell it e + U+0301.
auto folderCafe = [](SmartCollection& c) { c.folder = "Caf\u00e9/"; };
// The leading hash and the case are ignored, so work and WORK match, but the whole tag must agree:
// workflow and wörk do not.
auto tagWork = [](SmartCollection& c) { c.tag = "#Work"; };
// Whitespace has to go before the hashes: the text first shrinks to ##work#, then to work.
// Stripping hashes first would find none at the ends.
auto tagPadded = [](SmartCollection& c) { c.tag = " \n##work# \t"; };
// Kinds are compared with their case, and a value that fits no kind matches nothing; it does not
// switch the filter off.
auto kindDocumentCapital = [](SmartCollection& c) { c.kind = "Document"; };
auto kindImage = [](SmartCollection& c) { c.kind = "image"; };
// The filter holds the same text that the JSON form writes for ReadingStatus::read.
auto statusRead = [](SmartCollection& c) { c.status = "已读"; };
// An unknown status also matches nothing, even for a note that has been read.
auto statusUnknown = [](SmartCollection& c) { c.status = "done"; };
// Seven days are 7 * 86,400 = 604,800 seconds. A note of exactly that age still matches; one
// second more puts it outside.
auto recentSeven = [](SmartCollection& c) { c.recentDays = 7; };
// A negative count acts like 0 and leaves the filter off, so a note 100,000,000 seconds old, more
// than three years, still matches.
auto recentMinusOne = [](SmartCollection& c) { c.recentDays = -1; };
// This many days cannot be expressed as 64-bit seconds. The result must still be a match, as for a
// window wide enough to hold any note.
auto recentHuge = [](SmartCollection& c) { c.recentDays = std::numeric_limits<std::int64_t>::max(); };
// The keyword is looked for in the path, summary, tags and source, ignoring case and accents, so
// Plan, PLAN and plán all count. A hit inside a longer word is enough: plans matches too.
auto keywordPlan = [](SmartCollection& c) { c.keyword = "plan"; };
// Only whitespace is left, so the keyword counts as unset and the filter stays off.
auto keywordSpaces = [](SmartCollection& c) { c.keyword = "   \n "; };
auto keywordPadded = [](SmartCollection& c) { c.keyword = "  plan\n"; };

LibraryNote withSource(std::string source)
{
    auto result = note("a.md");
    result.source = std::move(source);
    return result;
}

// The excerpt is not searched: plan appears here and nowhere else in the note, and the expected
// answer is false.
LibraryNote withBody(std::string excerpt)
{
    auto result = note("a.md");
    result.excerpt = std::move(excerpt);
    return result;
}

// A note whose text was not read still belongs to a collection without filters.
LibraryNote unanalysed()
{
    auto result = note("big.md");
    result.readError = kNoteTooLargeMessage;
    return result;
}

// Folder names compare equal in composed and decomposed spelling, so a typed é finds e + U+0301 on
// disk. The accent itself still counts there: Cafe/a.md stays outside, whereas the keyword filter
// ignores accents.
INSTANTIATE_TEST_SUITE_P(
    Cases, SmartCollectionMatching,
    testing::Values(
        MatchCase{"NewCollectionTakesDocument", SmartCollection{}, note("a.md"), "", ReadingStatus::unread, true},
        MatchCase{"NewCollectionTakesImage", SmartCollection{}, note("p.png", LibraryFileKind::image), "",
                  ReadingStatus::unread, true},
        MatchCase{"NewCollectionTakesVideo", SmartCollection{}, note("v.mp4", LibraryFileKind::video), "",
                  ReadingStatus::unread, true},
        MatchCase{"NewCollectionTakesUnanalysed", SmartCollection{}, unanalysed(), "", ReadingStatus::unread, true},
        MatchCase{"FolderDirectChild", with(folderNotes), note("notes/a.md"), "", ReadingStatus::unread, true},
        MatchCase{"FolderSubfolder", with(folderNotes), note("notes/sub/b.md"), "", ReadingStatus::unread, true},
        MatchCase{"FolderSameStemFile", with(folderNotes), note("notes.md"), "", ReadingStatus::unread, false},
        MatchCase{"FolderLongerName", with(folderNotes), note("notesX/c.md"), "", ReadingStatus::unread, false},
        MatchCase{"FolderRootFile", with(folderNotes), note("c.md"), "", ReadingStatus::unread, false},
        MatchCase{"FolderCaseSensitive", with(folderNotes), note("Notes/a.md"), "", ReadingStatus::unread, false},
        MatchCase{"FolderComposedTyped", with(folderCafe), note("Caf\u00e9/a.md"), "", ReadingStatus::unread, true},
        MatchCase{"FolderDecomposedOnDisk", with(folderCafe), note("Cafe\u0301/a.md"), "", ReadingStatus::unread,
                  true},
        MatchCase{"FolderDecomposedSubfolder", with(folderCafe), note("Cafe\u0301/sub/a.md"), "",
                  ReadingStatus::unread, true},
        MatchCase{"FolderDecomposedLongerName", with(folderCafe), note("Cafe\u0301s/a.md"), "", ReadingStatus::unread,
                  false},
        MatchCase{"FolderDecomposedFile", with(folderCafe), note("Cafe\u0301.md"), "", ReadingStatus::unread, false},
        MatchCase{"FolderAccentNotDropped", with(folderCafe), note("Cafe/a.md"), "", ReadingStatus::unread, false},
        MatchCase{"TagLowerCase", with(tagWork), tagged("a.md", {"work"}), "", ReadingStatus::unread, true},
        MatchCase{"TagUpperCase", with(tagWork), tagged("a.md", {"x", "WORK"}), "", ReadingStatus::unread, true},
        MatchCase{"TagLongerWord", with(tagWork), tagged("a.md", {"workflow"}), "", ReadingStatus::unread, false},
        MatchCase{"TagKeepsDiacritics", with(tagWork), tagged("a.md", {"wörk"}), "", ReadingStatus::unread, false},
        MatchCase{"TagNoTags", with(tagWork), note("a.md"), "", ReadingStatus::unread, false},
        MatchCase{"TagTrimmedOfSpaceThenHashes", with(tagPadded), tagged("a.md", {"Work"}), "",
                  ReadingStatus::unread, true},
        MatchCase{"KindCapitalMatchesNothing", with(kindDocumentCapital), note("a.md"), "", ReadingStatus::unread,
                  false},
        MatchCase{"KindImage", with(kindImage), note("p.png", LibraryFileKind::image), "", ReadingStatus::unread,
                  true},
        MatchCase{"KindImageSkipsDocument", with(kindImage), note("a.md"), "", ReadingStatus::unread, false},
        MatchCase{"StatusRead", with(statusRead), note("a.md"), "", ReadingStatus::read, true},
        MatchCase{"StatusReading", with(statusRead), note("a.md"), "", ReadingStatus::reading, false},
        MatchCase{"StatusUnknownMatchesNothing", with(statusUnknown), note("a.md"), "", ReadingStatus::read, false},
        MatchCase{"RecentExactlyAtCutOff", with(recentSeven), modifiedAgo(seconds(604'800)), "",
                  ReadingStatus::unread, true},
        MatchCase{"RecentOneSecondEarlier", with(recentSeven), modifiedAgo(seconds(604'801)), "",
                  ReadingStatus::unread, false},
        MatchCase{"RecentNegativeDisables", with(recentMinusOne), modifiedAgo(seconds(100'000'000)), "",
                  ReadingStatus::unread, true},
        MatchCase{"RecentBeyondClockRange", with(recentHuge), modifiedAgo(seconds(100'000'000)), "",
                  ReadingStatus::unread, true},
        MatchCase{"KeywordInPath", with(keywordPlan), note("Plan/x.md"), "", ReadingStatus::unread, true},
        MatchCase{"KeywordInSummary", with(keywordPlan), note("a.md"), "The PLAN for May", ReadingStatus::unread,
                  true},
        MatchCase{"KeywordWithDiacritic", with(keywordPlan), note("a.md"), "Der plán", ReadingStatus::unread, true},
        MatchCase{"KeywordDecomposedDiacritic", with(keywordPlan), note("a.md"), "pla\u0301n", ReadingStatus::unread,
                  true},
        MatchCase{"KeywordEndsInsideAccentedLetter", with([](SmartCollection& c) { c.keyword = "pla"; }), note("a.md"),
                  "plán", ReadingStatus::unread, true},
        MatchCase{"KeywordChinese", with([](SmartCollection& c) { c.keyword = "笔记"; }), note("中文笔记.md"), "",
                  ReadingStatus::unread, true},
        MatchCase{"KeywordInTags", with(keywordPlan), tagged("a.md", {"x", "plans"}), "", ReadingStatus::unread, true},
        MatchCase{"KeywordInSource", with(keywordPlan), withSource("https://example.com/Plan"), "",
                  ReadingStatus::unread, true},
        MatchCase{"KeywordOnlyInBody", with(keywordPlan), withBody("the plan"), "", ReadingStatus::unread, false},
        MatchCase{"KeywordTrimmed", with(keywordPadded), note("plan.md"), "", ReadingStatus::unread, true},
        MatchCase{"KeywordOfSpacesDoesNotFilter", with(keywordSpaces), note("a.md"), "", ReadingStatus::unread,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmartCollection, NewCollectionIsNamedHasAFreshIdAndListsNewestFirst)
{
    const SmartCollection first;
    const SmartCollection second;
    EXPECT_EQ(first.name, "新集合");
    EXPECT_TRUE(first.newestFirst);
    EXPECT_EQ(first.recentDays, 0);
    // The id has the length of a UUID in text form, 32 hexadecimal digits and 4 hyphens, and its
    // letters must be upper case.
    EXPECT_EQ(first.id.size(), 36u);
    EXPECT_EQ(first.id.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    EXPECT_NE(first.id, second.id);
}

TEST(SmartCollection, StatusFollowsTheUsersChoiceOverFrontMatter)
{
    // done.md carries its status in the note, marked.md only in the organization, so the two
    // sources can be told apart.
    LibraryNoteMap notes;
    notes["done.md"] = note("done.md");
    notes["done.md"].status = ReadingStatus::read;
    notes["marked.md"] = note("marked.md");
    LibraryOrganization organization;
    organization.readingStatus["marked.md"] = ReadingStatus::read;
    SmartCollection readOnes;
    readOnes.status = "已读";

    // Asks for the effective status anew on each call, so the change made to readingStatus further
    // down is seen. at() throws for an id that is not in the map.
    const auto matches = [&](const char* id) {
        return readOnes.matches(notes.at(id), "", organization.effectiveStatus(id, notes), kNow);
    };
    EXPECT_TRUE(matches("marked.md"));
    EXPECT_TRUE(matches("done.md"));
    // Both sources now speak for done.md: the note says read, the user says reading, and the
    // user's choice wins.
    organization.readingStatus["done.md"] = ReadingStatus::reading;
    EXPECT_FALSE(matches("done.md"));
    // With no entry in either place the status falls back to unread.
    EXPECT_EQ(organization.effectiveStatus("elsewhere.md", notes), ReadingStatus::unread);
}

std::vector<std::string> ids(const std::vector<LibraryFile>& files)
{
    std::vector<std::string> result;
    for (const auto& file : files) result.push_back(file.id);
    return result;
}

TEST(SmartCollection, ListOrderIsNewestFirstThenByNameOrByNameAlone)
{
    const auto file = [](std::string id, int age) {
        LibraryFile result;
        result.id = std::move(id);
        result.modified = kNow - seconds(age);
        return result;
    };
    // B2.md and b10.md share an age, so the name decides between them. Case is ignored, which puts
    // a.md before B2.md, and digits compare as numbers, which puts 2 before 10; comparing
    // character by character without case would put b10.md first.
    const std::vector<LibraryFile> files{file("b10.md", 5), file("B2.md", 5), file("a.md", 9), file("c.md", 1)};

    SmartCollection collection;
    EXPECT_EQ(ids(collection.listOrder(files)), (std::vector<std::string>{"c.md", "B2.md", "b10.md", "a.md"}));
    collection.newestFirst = false;
    EXPECT_EQ(ids(collection.listOrder(files)), (std::vector<std::string>{"a.md", "B2.md", "b10.md", "c.md"}));
}

}  // namespace
