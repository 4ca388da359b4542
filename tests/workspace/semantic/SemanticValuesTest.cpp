/*
 * Checks the plain values behind semantic and hybrid search without opening a database. Tables of
 * cases drive the vector and record validators, where both the outcome and the order of the checks
 * matter, because an input with two faults must report a particular one. Further tables pin the
 * exact text of errors in two forms and the way lower-level errors are converted. The remaining
 * tests cover defaults, raw names, JSON, equality and hashing. The cases share no mutable state,
 * so they can run in any order.
 */
#include "workspace/semantic/HybridSearchValues.h"
#include "workspace/semantic/SemanticEmbeddingModelDescriptor.h"
#include "workspace/semantic/SemanticError.h"
#include "workspace/semantic/SemanticIndexConfiguration.h"
#include "workspace/semantic/SemanticIndexValues.h"
#include "workspace/semantic/SemanticValidation.h"
#include "workspace/semantic/SemanticValueHashing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <unordered_set>

namespace sorvane::workspace {
namespace {

float norm(const std::vector<float>& v)
{
    // The 0.0f start value makes the sum a float rather than a double. For {3, 4, 0} it is 25,
    // which gives a norm of 5.
    return std::sqrt(std::inner_product(v.begin(), v.end(), v.begin(), 0.0f));
}

// ---- Vector validation ----------------------------------------------------------

struct VectorCase {
    const char* name;
    std::vector<float> vector;
    std::int64_t dimension;
    // Empty means the vector must be accepted.
    std::optional<SemanticError> error;
};

class VectorValidationTest : public testing::TestWithParam<VectorCase> {};

// An expected error is compared as a whole value, so the "doc#1" context passed in must come back
// in it. An accepted vector need not equal the input, as it may have been rescaled; its length is
// what counts.
TEST_P(VectorValidationTest, ChecksInOrder)
{
    const auto& c = GetParam();
    auto result = validatedUnitVector(c.vector, c.dimension, "doc#1");
    if (c.error) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), *c.error) << result.error().description();
    } else {
        ASSERT_TRUE(result.ok()) << result.error().description();
        // A subnormal sum loses digits; the rest land within the tolerance.
        EXPECT_NEAR(norm(*result), 1.0f, 0.01f);
    }
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// In short_before_nan the vector has two components for a dimension of 3 and also holds a NaN, and
// the dimension error must win. In float_overflow, 3e19 squared is 9e38, above the float maximum
// of about 3.4e38, and the result is reported with the zero vector text. In subnormal_sum_passes,
// 1e-22 squared is 1e-44, which a float holds to about one digit, so the rescaled length is off by
// nearly one percent. In large_rescaled, {3, 4, 0} has length 5 and becomes {0.6, 0.8, 0}.
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorValidationTest,
    testing::Values(
        VectorCase{"nan", {0.5f, kNaN, 0.5f}, 3, SemanticError::invalidVector("doc#1: non-finite component")},
        VectorCase{"infinity", {0.5f, -kInf, 0.5f}, 3, SemanticError::invalidVector("doc#1: non-finite component")},
        VectorCase{"zero", {0.0f, 0.0f, 0.0f}, 3, SemanticError::invalidVector("doc#1: zero vector")},
        // Each square is finite as a double but the float sum overflows.
        VectorCase{"float_overflow", {3e19f, 3e19f, 0.0f}, 3, SemanticError::invalidVector("doc#1: zero vector")},
        VectorCase{"short_before_nan", {kNaN, 1.0f}, 3, SemanticError::dimensionMismatch(3, 2, "doc#1")},
        VectorCase{"long", {1.0f, 0.0f, 0.0f, 0.0f}, 3, SemanticError::dimensionMismatch(3, 4, "doc#1")},
        VectorCase{"subnormal_sum_passes", {1e-22f, 0.0f, 0.0f}, 3, std::nullopt},
        VectorCase{"large_rescaled", {3.0f, 4.0f, 0.0f}, 3, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VectorValidation, NormWithinToleranceIsKeptAndBeyondIsRescaled)
{
    // A length off by 0.0005 lies within the tolerance, so the components must come back exactly
    // equal, not divided by 1.0005.
    const std::vector<float> near{1.0005f, 0.0f};
    auto kept = validatedUnitVector(near, 2, "q");
    ASSERT_TRUE(kept.ok());
    EXPECT_EQ(*kept, near);

    // A length off by 0.002 lies beyond the tolerance, so the first component is divided by 1.002
    // and becomes 1.
    const std::vector<float> far{1.002f, 0.0f};
    auto rescaled = validatedUnitVector(far, 2, "q");
    ASSERT_TRUE(rescaled.ok());
    EXPECT_NE(*rescaled, far);
    EXPECT_FLOAT_EQ((*rescaled)[0], 1.0f);
}

// ---- Record validation -------------------------------------------------------------

SearchRecord validRecord()
{
    // Fills the three fields that validation requires to be non-empty. Each case then starts from
    // a record that passes and spoils just what it is about.
    SearchRecord record;
    record.id = "a";
    record.relativePath = "a.md";
    record.contentHash = "h";
    return record;
}

// The count is of pieces, not bytes: a piece may be several bytes long, as the emoji pair below
// is.
std::string repeat(std::string_view piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

struct RecordCase {
    const char* name;
    // Applied to a fresh valid record before validation.
    std::function<void(SearchRecord&)> change;
    std::optional<SemanticError> error;
};

class RecordValidationTest : public testing::TestWithParam<RecordCase> {};

// Validation stops at its first failure, and the whole error is compared, including the record id,
// the field name and both numbers.
TEST_P(RecordValidationTest, FirstFailureWins)
{
    SemanticIndexConfiguration configuration;
    // Small limits keep the cases short: "abcdef" has 6 characters against 5, three segments
    // exceed 2, and "four" has 4 characters against 3.
    configuration.maxTitleCharacters = 5;
    configuration.maxSegmentCount = 2;
    configuration.maxSegmentCharacters = 3;
    auto record = validRecord();
    GetParam().change(record);
    auto status = validateSemanticRecord(record, configuration);
    if (GetParam().error) {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), *GetParam().error) << status.error().description();
    } else {
        EXPECT_TRUE(status.ok()) << status.error().description();
    }
}

// The empty_id case clears the path as well, and the id must be the one reported. Limits count
// characters as a reader sees them, not bytes or code points: 1024 emoji with skin tones are 2048
// code points and still fit, and five accented letters take 10 bytes in UTF-8 yet meet a title
// limit of 5. A missing segment list and an empty one both pass. In long_segment the first segment
// fits, so the check has to go on to the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordValidationTest,
    testing::Values(
        RecordCase{"empty_id", [](auto& r) { r.id.clear(); r.relativePath.clear(); },
                   SemanticError::invalidRecord("", "id must be 1\u20261024 characters")},
        // Two scalars each (a base emoji and a skin tone), one character each.
        RecordCase{"emoji_id_1024", [](auto& r) { r.id = repeat("\U0001F44D\U0001F3FD", 1024); }, std::nullopt},
        RecordCase{"id_1025", [](auto& r) { r.id = repeat("x", 1025); },
                   SemanticError::invalidRecord(repeat("x", 1025), "id must be 1\u20261024 characters")},
        RecordCase{"empty_path", [](auto& r) { r.relativePath.clear(); },
                   SemanticError::invalidRecord("a", "relativePath must be 1\u20264096 characters")},
        RecordCase{"empty_hash", [](auto& r) { r.contentHash.clear(); },
                   SemanticError::invalidRecord("a", "contentHash must not be empty")},
        RecordCase{"title_at_limit", [](auto& r) { r.title = "\u00e9\u00e9\u00e9\u00e9\u00e9"; }, std::nullopt},
        RecordCase{"title_over_limit", [](auto& r) { r.title = "abcdef"; },
                   SemanticError::recordTooLarge("a", "title", 5, 6)},
        RecordCase{"no_segments", [](auto& r) { r.segments.reset(); }, std::nullopt},
        RecordCase{"empty_segments", [](auto& r) { r.segments.emplace(); }, std::nullopt},
        RecordCase{"too_many_segments",
                   [](auto& r) { r.segments = std::vector<SearchRecordSegment>(3); },
                   SemanticError::recordTooLarge("a", "segments", 2, 3)},
        RecordCase{"long_segment",
                   [](auto& r) { r.segments = std::vector<SearchRecordSegment>{{"ok", 1.0}, {"four", std::nullopt}}; },
                   SemanticError::recordTooLarge("a", "segment", 3, 4)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Messages -------------------------------------------------------------------------

struct MessageCase {
    SemanticError error;
    std::string message;
};

TEST(SemanticErrorMessages, EveryCase)
{
    // These are the sentences from description(). An empty record id is inserted as it is, which
    // leaves a space before the colon in the invalidRecord text. Model summaries are passed in as
    // ready-made strings and are not parsed.
    const MessageCase cases[] = {
        {SemanticError::providerUnavailable("no model"), "The embedding provider is unavailable: no model"},
        {SemanticError::invalidModelDescriptor("bad"), "Invalid embedding model descriptor: bad"},
        {SemanticError::dimensionMismatch(1024, 3, "query"), "Embedding dimension mismatch (query): expected 1024, got 3."},
        {SemanticError::invalidVector("q: zero vector"), "Invalid embedding vector: q: zero vector"},
        {SemanticError::invalidRecord("", "id must be 1\u20261024 characters"),
         "Invalid semantic record : id must be 1\u20261024 characters"},
        {SemanticError::recordTooLarge("r", "title", 10000, 10001), "Record r field title is 10001, limit is 10000."},
        {SemanticError::queryTooLong(512, 600), "Query is 600 characters, limit is 512."},
        {SemanticError::unsupportedDatabaseVersion(2), "Semantic index database schema version 2 is newer than supported."},
        {SemanticError::libraryMismatch("a", "b"), "Semantic index database belongs to library 'a', not 'b'."},
        {SemanticError::modelMismatch("M @ R1 dim=4 strategy=1", "M @ R2 dim=4 strategy=1"),
         "Semantic index database was built for M @ R1 dim=4 strategy=1, not M @ R2 dim=4 strategy=1."},
        {SemanticError::database("disk I/O error", 10), "SQLite error (10): disk I/O error"},
        {SemanticError::superseded(), "The semantic index was reconfigured while the operation was running."},
        {SemanticError::cancelled(), "The semantic index operation was cancelled."},
        {SemanticError::closed(), "The semantic index has been closed."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.description(), c.message);
}

// describe() gives a different form from description(): the case name with labelled values,
// strings in quotes and numbers bare. Cases without values, such as closed, are the name alone,
// with no parentheses.
TEST(SemanticErrorValues, PlainDescriptionIsTheCaseWithItsValues)
{
    const std::vector<std::pair<SemanticError, std::string>> cases = {
        {SemanticError::providerUnavailable("gone"), "providerUnavailable(reason: \"gone\")"},
        {SemanticError::invalidModelDescriptor("x"), "invalidModelDescriptor(reason: \"x\")"},
        {SemanticError::dimensionMismatch(4, 3, "query"), "dimensionMismatch(expected: 4, actual: 3, context: \"query\")"},
        {SemanticError::invalidVector("v"), "invalidVector(reason: \"v\")"},
        {SemanticError::invalidRecord("a", "b"), "invalidRecord(id: \"a\", reason: \"b\")"},
        {SemanticError::recordTooLarge("r", "body", 1, 2), "recordTooLarge(id: \"r\", field: \"body\", limit: 1, actual: 2)"},
        {SemanticError::queryTooLong(512, 513), "queryTooLong(limit: 512, actual: 513)"},
        {SemanticError::unsupportedDatabaseVersion(2), "unsupportedDatabaseVersion(version: 2)"},
        {SemanticError::libraryMismatch("a", "b"), "libraryMismatch(storedLibraryID: \"a\", requestedLibraryID: \"b\")"},
        {SemanticError::modelMismatch("a", "b"), "modelMismatch(storedSummary: \"a\", requestedSummary: \"b\")"},
        {SemanticError::database("m", 10), "database(message: \"m\", code: 10)"},
        {SemanticError::superseded(), "superseded"},
        {SemanticError::cancelled(), "cancelled"},
        {SemanticError::closed(), "closed"},
    };
    for (const auto& [error, expected] : cases) EXPECT_EQ(describe(error), expected);
}

TEST(SemanticErrorConversion, LowerFailuresBecomeDatabaseErrors)
{
    // An error that is already a SemanticError passes through unchanged and is not wrapped as a
    // database error.
    EXPECT_EQ(SemanticError::from(SemanticError::closed()), SemanticError::closed());
    // A lower database error keeps its own code, here 5. The conversions below have no SQLite code
    // to carry, so they use -1 together with the description text.
    EXPECT_EQ(SemanticError::from(SearchError::database("locked", 5)), SemanticError::database("locked", 5));
    EXPECT_EQ(SemanticError::from(SearchError::fts5Unavailable()),
              SemanticError::database("The system SQLite library does not have FTS5 enabled.", -1));
    EXPECT_EQ(SemanticError::from(SearchOpenError(SearchFileSystemError{"/x", std::make_error_code(std::errc::permission_denied)})),
              SemanticError::database(SearchFileSystemError{"/x", std::make_error_code(std::errc::permission_denied)}.description(), -1));
    EXPECT_EQ(SemanticError::fromDescription("boom"), SemanticError::database("boom", -1));
}

// ---- Values -------------------------------------------------------------------------------

TEST(SemanticValues, DescriptorSummaryValidityAndJSON)
{
    // Both optional fields are empty here, and the summary shows neither of them.
    SemanticEmbeddingModelDescriptor descriptor{"m", "r1", 1024, std::nullopt, std::nullopt};
    EXPECT_EQ(descriptor.summary(), "m @ r1 dim=1024");
    EXPECT_TRUE(descriptor.isValid());
    // A model id made of whitespace counts as empty, so it is refused although the string has two
    // characters.
    EXPECT_FALSE((SemanticEmbeddingModelDescriptor{" \n", "r", 4}).isValid());
    EXPECT_FALSE((SemanticEmbeddingModelDescriptor{"m", "r", 0}).isValid());

    // Absent optional fields are left out of the JSON rather than written as null. The keys appear
    // in alphabetical order because nlohmann::json stores objects in a sorted map.
    const nlohmann::json json = descriptor;
    EXPECT_EQ(json.dump(), R"({"dimension":1024,"modelID":"m","revision":"r1"})");
    // With both optional fields set, the round trip shows that they are written and read back too.
    descriptor.maxTokensPerText = 512;
    descriptor.notes = "n";
    EXPECT_EQ(nlohmann::json(descriptor).get<SemanticEmbeddingModelDescriptor>(), descriptor);
    // The two differ just in the optional fields, so those must feed the hash. Unequal values may
    // in principle share a hash; the test relies on these two not doing so.
    EXPECT_NE(std::hash<SemanticEmbeddingModelDescriptor>{}(descriptor),
              std::hash<SemanticEmbeddingModelDescriptor>{}(SemanticEmbeddingModelDescriptor{"m", "r1", 1024}));
}

TEST(SemanticValues, ConfigurationsPhasesAndEmptyResponse)
{
    EXPECT_EQ(SemanticIndexConfiguration(), SemanticIndexConfiguration::defaultConfiguration());
    SemanticIndexConfiguration other;
    // Changing a single field must be enough to make two configurations unequal.
    other.strategyVersion = 2;
    EXPECT_NE(other, SemanticIndexConfiguration::defaultConfiguration());

    // Goes both ways for each phase, so the name written and the name accepted cannot drift apart.
    for (auto [phase, raw] : {std::pair{SemanticIndexProgress::Phase::indexing, "indexing"},
                              std::pair{SemanticIndexProgress::Phase::removing, "removing"},
                              std::pair{SemanticIndexProgress::Phase::idle, "idle"}}) {
        EXPECT_EQ(rawValue(phase), raw);
        EXPECT_EQ(semanticIndexPhaseFromRaw(raw), phase);
    }
    // Matching is case-sensitive, and an unknown name gives an empty optional.
    EXPECT_EQ(semanticIndexPhaseFromRaw("Idle"), std::nullopt);
    EXPECT_EQ(semanticChunkKindFromRaw("segment"), SemanticChunkKind::segment);
    // A stored kind that is not recognised falls back to other instead of failing.
    EXPECT_EQ(storedRecordKind("weird"), SearchRecordKind::other);

    EXPECT_EQ(SemanticSearchResponse::empty(), (SemanticSearchResponse{{}, 0, false, 0, 0.0}));

    SemanticChunkHit absent;
    SemanticChunkHit zero;
    // A start at second 0.0 is a real position and must not compare equal to having no start at
    // all.
    zero.startSecond = 0.0;
    EXPECT_NE(absent, zero);
}

TEST(HybridValues, DefaultsStatesAndResponses)
{
    // Pins the default numbers, so changing one of them has to be done here as well.
    const HybridSearchConfiguration configuration;
    EXPECT_EQ(configuration, HybridSearchConfiguration::defaultConfiguration());
    EXPECT_EQ(configuration.rrfConstantK, 60.0);
    EXPECT_EQ(configuration.fusionCandidateLimit, 200);
    EXPECT_EQ(configuration.semanticSnippetCharacters, 160);
    EXPECT_EQ(configuration.keywordResultCeiling, 2000);

    // Both states are degraded, and the reason alone tells them apart.
    const HybridSemanticState cancelled{HybridSemanticState::Degraded{{HybridDegradedReason::Cancelled{}}}};
    const HybridSemanticState empty{HybridSemanticState::Degraded{{HybridDegradedReason::EmptyQuery{}}}};
    EXPECT_FALSE(cancelled.isActive());
    EXPECT_NE(cancelled, empty);
    // Builds a degraded state whose reason carries a text, to show that the text takes part in
    // equality.
    auto failed = [](std::string text) {
        return HybridSemanticState{HybridSemanticState::Degraded{{HybridDegradedReason::QueryEmbeddingFailed{std::move(text)}}}};
    };
    EXPECT_EQ(failed("a"), failed("a"));
    EXPECT_NE(failed("a"), failed("b"));
    EXPECT_TRUE((HybridSemanticState{HybridSemanticState::Active{{"m", "r", 4}}}).isActive());

    HybridSearchResponse first;
    HybridSearchResponse second;
    second.elapsed = 0.5;
    EXPECT_NE(first, second);
    // Hashes follow equality, so equal states meet in a hashed set.
    std::unordered_set<HybridSemanticState> states{failed("a"), failed("a"), failed("b"), cancelled, empty};
    // Five states go in and four remain: the two with text "a" merge, while "b", cancelled and
    // empty stay separate.
    EXPECT_EQ(states.size(), 4u);
    HybridSearchHit hit;
    // Fills the list of sources and the nested chunk, so that hashing and equality run over both.
    hit.matchedBy = {HybridMatchSource::keyword, HybridMatchSource::semantic};
    hit.semanticChunk = SemanticChunkHit{};
    std::unordered_set<HybridSearchHit> hits{hit, hit};
    EXPECT_EQ(hits.size(), 1u);
    EXPECT_EQ(rawValue(HybridMatchSource::semantic), "semantic");
    EXPECT_EQ(hybridMatchSourceFromRaw("keyword"), HybridMatchSource::keyword);
}

}  // namespace
}  // namespace sorvane::workspace
