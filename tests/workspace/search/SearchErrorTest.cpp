/*
 * Pins down the two texts an error can give and how errors compare. The member description()
 * yields an English sentence for people, while the free function describe() spells out the case
 * name with its labelled values. Both are checked as exact strings, so a change of wording,
 * quoting or label breaks a test here. Equality matters to the other tests, which compare whole
 * errors instead of single fields.
 */
#include "workspace/search/SearchError.h"

#include <gtest/gtest.h>

using namespace sorvane::workspace;

namespace {

// One error with its expected sentence; the name becomes part of the test's name.
struct DescriptionCase {
    const char* name;
    SearchError error;
    std::string description;
};

// Carries the parameter only and needs no set-up of its own.
class SearchErrorDescription : public testing::TestWithParam<DescriptionCase> {};

TEST_P(SearchErrorDescription, IsTheEnglishText)
{
    EXPECT_EQ(GetParam().error.description(), GetParam().description);
}

// An empty library id is shown as <empty> so that the sentence does not end in nothing, while " x
// " keeps its spaces and is not trimmed. The names passed to the generator at the end must be
// unique and hold only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchErrorDescription,
    testing::Values(
        DescriptionCase{"EmptyLibraryID", SearchError::invalidLibraryID(""), "Invalid library id: <empty>"},
        DescriptionCase{"LibraryID", SearchError::invalidLibraryID(" x "), "Invalid library id:  x "},
        DescriptionCase{"InvalidRecord", SearchError::invalidRecord("r1", "contentHash must not be empty"),
                        "Invalid search record r1: contentHash must not be empty"},
        DescriptionCase{"RecordTooLarge", SearchError::recordTooLarge("r1", "title", 10000, 12345),
                        "Record r1 field title is 12345 characters, limit is 10000."},
        DescriptionCase{"QueryTooLong", SearchError::queryTooLong(512, 513), "Query is 513 characters, limit is 512."},
        DescriptionCase{"Version", SearchError::unsupportedDatabaseVersion(3),
                        "Search index database schema version 3 is newer than supported."},
        DescriptionCase{"Mismatch", SearchError::libraryMismatch("a", "b"),
                        "Search index database belongs to library 'a', not 'b'."},
        DescriptionCase{"Database", SearchError::database("disk I/O error", 10), "SQLite error (10): disk I/O error"},
        DescriptionCase{"NegativeCode", SearchError::database("m", -1), "SQLite error (-1): m"},
        DescriptionCase{"Fts5", SearchError::fts5Unavailable(), "The system SQLite library does not have FTS5 enabled."},
        DescriptionCase{"Cancelled", SearchError::cancelled(), "The search index operation was cancelled."},
        DescriptionCase{"Closed", SearchError::closed(), "The search index has been closed."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Each unequal pair differs in a single respect: the code, the message, the case, or the order of
// two payload strings.
TEST(SearchError, EqualityComparesCaseAndEveryPayloadValue)
{
    EXPECT_EQ(SearchError::database("m", 5), SearchError::database("m", 5));
    EXPECT_NE(SearchError::database("m", 5), SearchError::database("m", 6));
    EXPECT_NE(SearchError::database("m", 5), SearchError::database("n", 5));
    EXPECT_NE(SearchError::cancelled(), SearchError::closed());
    EXPECT_NE(SearchError::libraryMismatch("a", "b"), SearchError::libraryMismatch("b", "a"));
}

TEST(SearchError, PlainDescriptionIsTheCaseWithItsValues)
{
    // Strings are quoted and numbers are not, so the empty id reads as "" here and not as <empty>.
    // Cases without values are the bare name, with no parentheses.
    const std::vector<std::pair<SearchError, std::string>> cases = {
        {SearchError::invalidLibraryID(""), "invalidLibraryID(id: \"\")"},
        {SearchError::invalidRecord("r1", "bad"), "invalidRecord(id: \"r1\", reason: \"bad\")"},
        {SearchError::recordTooLarge("r1", "title", 10, 12), "recordTooLarge(id: \"r1\", field: \"title\", limit: 10, actual: 12)"},
        {SearchError::queryTooLong(512, 513), "queryTooLong(limit: 512, actual: 513)"},
        {SearchError::unsupportedDatabaseVersion(3), "unsupportedDatabaseVersion(version: 3)"},
        {SearchError::libraryMismatch("a", "b"), "libraryMismatch(storedLibraryID: \"a\", requestedLibraryID: \"b\")"},
        {SearchError::database("disk I/O error", 10), "database(message: \"disk I/O error\", code: 10)"},
        {SearchError::fts5Unavailable(), "fts5Unavailable"},
        {SearchError::cancelled(), "cancelled"},
        {SearchError::closed(), "closed"},
    };
    for (const auto& [error, expected] : cases) EXPECT_EQ(describe(error), expected);
}
