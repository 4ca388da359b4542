/*
 * Feeds small records to SemanticChunker and checks the exact chunks, token figures, errors and
 * hashes that come back. Body splitting is driven by a table: each BodyCase sets the size limits,
 * bodyChunksOf runs the chunker and flattens its result, and the whole list is compared with the
 * expected one. The other tests call the chunker directly for line endings, summaries, segments,
 * the chunk count limit and the hash input. Offsets are UTF-16 units into the text as given, while
 * std::string sizes are UTF-8 bytes, so the two differ once text is not ASCII.
 */
#include "workspace/semantic/SemanticChunker.h"

#include "platform/crypto/Sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvane::workspace {
namespace {

// The defaulted equality compares path, text and offset together, so a case fails if any one of
// them moves. The chunk kind is left out because bodyChunksOf checks it.
struct ExpectedChunk {
    std::vector<std::string> path;
    std::string text;
    std::int64_t offset;
    bool operator==(const ExpectedChunk&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ExpectedChunk. Text is cut to 40 bytes to keep failures on 3000-character bodies readable, and
// the full size is printed beside it.
void PrintTo(const ExpectedChunk& c, std::ostream* os)
{
    *os << "{[";
    for (const auto& p : c.path) *os << p << ";";
    *os << "] \"" << c.text.substr(0, 40) << "\" (" << c.text.size() << " bytes) @" << c.offset << "}";
}

std::string repeat(std::string_view piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// The id is fixed to "r" because ChunkLimit expects that id inside its error. Summary and segments
// are not set here, so a test adds them itself.
SearchRecord recordWithBody(std::string body)
{
    SearchRecord record;
    record.id = "r";
    record.relativePath = "r.md";
    record.contentHash = "h";
    record.body = std::move(body);
    return record;
}

// A chunker error is recorded as a test failure and gives an empty list, so a case that expects no
// chunks cannot pass by way of an error.
std::vector<ExpectedChunk> bodyChunksOf(const std::string& body, const SemanticIndexConfiguration& configuration,
                                        std::optional<std::int64_t> maxTokens = std::nullopt)
{
    auto chunks = SemanticChunker::chunks(recordWithBody(body), configuration, maxTokens);
    EXPECT_TRUE(chunks.ok());
    std::vector<ExpectedChunk> out;
    if (!chunks) return out;
    for (const auto& chunk : *chunks) {
        EXPECT_EQ(chunk.kind, SemanticChunkKind::body);
        out.push_back({chunk.headingPath, chunk.sourceText, chunk.sourceUTF16Offset});
    }
    return out;
}

// Ten paragraphs of 100 units separated by blank lines.
std::string tenParagraphs()
{
    // The result has 10 * 100 + 9 * 2 = 1018 units, and paragraph i starts at 102 * i. Seven
    // paragraphs with their six gaps take 712 units, which puts the eighth at 714.
    std::string body;
    for (int i = 0; i < 10; ++i) {
        if (i > 0) body += "\n\n";
        body += repeat(std::string(1, static_cast<char>('a' + i)), 100);
    }
    return body;
}

struct BodyCase {
    const char* name;
    std::string body;
    // Paragraphs are merged until the chunk reaches this size. With 700, six paragraphs of kTen
    // make 610 and a seventh is added, giving 712. A target of 1 therefore keeps every block
    // apart.
    std::int64_t target;
    // Hard limit for one chunk: longer text is cut, at a sentence end if one fits and otherwise at
    // the limit itself. 3000 letters with a limit of 1400 give 1400, 1400 and 200.
    std::int64_t max;
    // When set, this tightens both cutting and merging, even where the two character sizes would
    // allow more.
    std::optional<std::int64_t> maxTokens;
    std::vector<ExpectedChunk> expected;
};

class ChunkerBodyTest : public testing::TestWithParam<BodyCase> {};

TEST_P(ChunkerBodyTest, Chunks)
{
    const auto& c = GetParam();
    SemanticIndexConfiguration configuration;
    configuration.chunkTargetCharacters = c.target;
    configuration.chunkMaxCharacters = c.max;
    EXPECT_EQ(bodyChunksOf(c.body, configuration, c.maxTokens), c.expected);
}

const std::string kTen = tenParagraphs();

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkerBodyTest,
    testing::Values(
        BodyCase{"empty", "", 700, 1400, std::nullopt, {}},
        BodyCase{"heading_then_text", "# A\n\ntext", 700, 1400, std::nullopt, {{{"A"}, "text", 5}}},
        BodyCase{"two_headings", "# A\n## B", 700, 1400, std::nullopt, {{{}, "# A", 0}, {{"A"}, "## B", 4}}},
        BodyCase{"sibling_heading_pops", "# A\n## B\nb\n## C\nc", 700, 1400, std::nullopt,
                 {{{}, "# A", 0}, {{"A", "B"}, "b", 9}, {{"A", "C"}, "c", 16}}},
        BodyCase{"not_headings", "####### x\n#x\n#", 700, 1400, std::nullopt, {{{}, "####### x\n#x\n#", 0}}},
        BodyCase{"indented_heading", "   ## H\n\nbody", 700, 1400, std::nullopt, {{{"H"}, "body", 9}}},
        BodyCase{"closing_marks_stay", "# T #\nx", 700, 1400, std::nullopt, {{{"T #"}, "x", 6}}},
        BodyCase{"heading_in_fence", "```\n# no\n\ncode\n~~~\nafter", 700, 1400, std::nullopt,
                 {{{}, "```\n# no\n\ncode\n~~~\nafter", 0}}},
        BodyCase{"paragraph_joins_fence", "para\n```\ncode\n```\n\nnext", 1, 1400, std::nullopt,
                 {{{}, "para\n```\ncode\n```", 0}, {{}, "next", 19}}},
        BodyCase{"unclosed_fence_runs_to_end", "```\na\n\n# b", 1, 1400, std::nullopt, {{{}, "```\na\n\n# b", 0}}},
        BodyCase{"ten_paragraphs_seven_and_three", kTen, 700, 1400, std::nullopt,
                 {{{}, kTen.substr(0, 712), 0}, {{}, kTen.substr(714), 714}}},
        BodyCase{"long_paragraph_in_runs", repeat("x", 3000), 700, 1400, std::nullopt,
                 {{{}, repeat("x", 1400), 0}, {{}, repeat("x", 1400), 1400}, {{}, repeat("x", 200), 2800}}},
        BodyCase{"full_stop_before_space", "Hello world. Next", 700, 12, std::nullopt,
                 {{{}, "Hello world.", 0}, {{}, " Next", 12}}},
        BodyCase{"decimal_point_kept", "x 3.14. Next one", 700, 7, std::nullopt,
                 {{{}, "x 3.14.", 0}, {{}, " Next o", 7}, {{}, "ne", 14}}},
        BodyCase{"sentences_pack", "A! B? C;", 700, 5, std::nullopt, {{{}, "A! B?", 0}, {{}, " C;", 5}}},
        BodyCase{"utf16_offsets", "\U0001F600 a\n\nb", 700, 1400, std::nullopt, {{{}, "\U0001F600 a\n\nb", 0}}},
        BodyCase{"utf16_offsets_after_heading", "# \U0001F600\n\nb", 700, 1400, std::nullopt, {{{"\U0001F600"}, "b", 6}}},
        BodyCase{"token_budget_limit", repeat("y", 40), 700, 1400, 10,
                 {{{}, repeat("y", 16), 0}, {{}, repeat("y", 16), 16}, {{}, repeat("y", 8), 32}}},
        BodyCase{"token_budget_stops_merge", "aaaa\n\nbbbb", 700, 1400, 4, {{{}, "aaaa", 0}, {{}, "bbbb", 6}}},
        // A heading line is kept within the chunk size like any text.
        BodyCase{"long_heading_split", "# " + repeat("h", 2998), 700, 1400, std::nullopt,
                 {{{}, "# " + repeat("h", 1398), 0}, {{}, repeat("h", 1400), 1400}, {{}, repeat("h", 200), 2800}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChunkerLineEnds, CarriageReturnsGiveTheLineFeedChunksAtTheirOwnOffsets)
{
    const std::string lf = "# Title\n\nPara one.\nline two\n\n## Sub\nmore\n\n" + repeat("z", 1500);
    for (const std::string ending : {"\r\n", "\r"}) {
        std::string given;
        for (char c : lf) given += c == '\n' ? ending : std::string(1, c);
        const auto lfChunks = bodyChunksOf(lf, {});
        const auto givenChunks = bodyChunksOf(given, {});
        // Stops the test here on a mismatch, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(lfChunks.size(), givenChunks.size());
        std::int64_t line = 0;
        for (std::size_t i = 0; i < lfChunks.size(); ++i) {
            EXPECT_EQ(givenChunks[i].path, lfChunks[i].path);
            // The texts must be equal although the inputs differ, so chunk text carries line feeds
            // whatever the source used. Only the offset still refers to the given text.
            EXPECT_EQ(givenChunks[i].text, lfChunks[i].text);
            // Each earlier line end adds one unit for CR LF, none for CR.
            line = std::count(lf.begin(), lf.begin() + lfChunks[i].offset, '\n');
            // "Para one." starts at 9 in the line feed text with two line ends before it, so the
            // CR LF text must report 9 + 1 * 2 = 11 and the CR text 9.
            EXPECT_EQ(givenChunks[i].offset, lfChunks[i].offset + (ending.size() - 1) * line) << i;
        }
        // The loop only compares two results with each other. This pins an absolute value, so a
        // heading missed in both would still be noticed.
        EXPECT_EQ(givenChunks.front().path, std::vector<std::string>{"Title"});
    }
}

TEST(ChunkerTokens, EstimatesAndLimits)
{
    EXPECT_EQ(SemanticChunker::estimatedTokens(""), 0);
    EXPECT_EQ(SemanticChunker::estimatedTokens("abc"), 2);
    EXPECT_EQ(SemanticChunker::estimatedTokens("\u4e2d\u6587ab"), 5);
    // The limits are not proportional: 100 tokens allow 50 characters, but 10 allow 16. The
    // token_budget_limit case relies on that 16 when it splits 40 letters into 16, 16 and 8.
    EXPECT_EQ(SemanticChunker::tokenCharacterLimit(10), 16);
    EXPECT_EQ(SemanticChunker::tokenCharacterLimit(100), 50);
}

TEST(ChunkerParts, SummaryAndSegments)
{
    auto record = recordWithBody("");
    record.summary = " \n\t ";
    // The blank summary and the blank first segment must give no chunk, which leaves two. The
    // second segment is trimmed, and its offset of 1 counts the space removed in front of it.
    record.segments = std::vector<SearchRecordSegment>{{"  ", 1.0}, {" seg two ", 2.5}, {"three", std::nullopt}};
    auto chunks = SemanticChunker::chunks(record, {}, std::nullopt);
    ASSERT_TRUE(chunks.ok());
    ASSERT_EQ(chunks->size(), 2u);
    EXPECT_EQ((*chunks)[0].kind, SemanticChunkKind::segment);
    EXPECT_EQ((*chunks)[0].field, SearchField::body);
    EXPECT_EQ((*chunks)[0].sourceText, "seg two");
    EXPECT_EQ((*chunks)[0].sourceUTF16Offset, 1);
    EXPECT_EQ((*chunks)[0].startSecond, 2.5);
    EXPECT_EQ((*chunks)[1].startSecond, std::nullopt);

    record.summary = "  sum";
    record.segments.reset();
    chunks = SemanticChunker::chunks(record, {}, std::nullopt);
    ASSERT_TRUE(chunks.ok());
    ASSERT_EQ(chunks->size(), 1u);
    EXPECT_EQ((*chunks)[0].kind, SemanticChunkKind::summary);
    EXPECT_EQ((*chunks)[0].field, SearchField::summary);
    EXPECT_EQ((*chunks)[0].sourceUTF16Offset, 2);

    // The summary is cut to its character limit, and to the token limit when
    // its estimate is over budget.
    SemanticIndexConfiguration configuration;
    configuration.maxSummaryChunkCharacters = 3;
    // Each letter here takes two bytes in UTF-8, so keeping three of them shows that the limit
    // counts characters and not bytes.
    record.summary = "\u00e9\u00e9\u00e9\u00e9";
    chunks = SemanticChunker::chunks(record, configuration, std::nullopt);
    EXPECT_EQ((*chunks)[0].sourceText, "\u00e9\u00e9\u00e9");
    record.summary = repeat("s", 40);
    chunks = SemanticChunker::chunks(record, {}, 10);
    EXPECT_EQ((*chunks)[0].sourceText, repeat("s", 16));
}

TEST(ChunkerParts, OrderAndEmbeddingText)
{
    // "Guide" has no text of its own, so its heading line is the first chunk, with an empty path
    // and nothing put before its embedding text. "Setup" has text, so its heading appears only in
    // the path of the second chunk. Summary and segments follow the body.
    auto record = recordWithBody("# Guide\n## Setup\nRun it.");
    record.summary = "sum";
    record.segments = std::vector<SearchRecordSegment>{{"seg", 0.0}};
    auto chunks = SemanticChunker::chunks(record, {}, std::nullopt);
    ASSERT_TRUE(chunks.ok());
    ASSERT_EQ(chunks->size(), 4u);
    EXPECT_EQ((*chunks)[1].embeddingText(), "Guide > Setup\nRun it.");
    EXPECT_EQ((*chunks)[2].kind, SemanticChunkKind::summary);
    EXPECT_EQ((*chunks)[3].kind, SemanticChunkKind::segment);
    EXPECT_EQ((*chunks)[0].embeddingText(), "# Guide");

    EXPECT_TRUE(SemanticChunker::chunks(recordWithBody(""), {}, std::nullopt)->empty());
}

TEST(ChunkerParts, ChunkLimit)
{
    auto record = recordWithBody("");
    // The limit is inclusive: 2000 chunks pass, and one more refuses the whole record instead of
    // dropping the surplus.
    record.segments = std::vector<SearchRecordSegment>(2000, SearchRecordSegment{"s", std::nullopt});
    EXPECT_TRUE(SemanticChunker::chunks(record, {}, std::nullopt).ok());
    record.segments->push_back({"s", std::nullopt});
    auto chunks = SemanticChunker::chunks(record, {}, std::nullopt);
    ASSERT_FALSE(chunks.ok());
    EXPECT_EQ(chunks.error(), SemanticError::recordTooLarge("r", "chunks", 2000, 2001));
}

TEST(ChunkerHash, KnownDigestAndFields)
{
    auto record = recordWithBody("Hi");
    // A fixed digest catches a change in how the hash input is laid out, which comparing two fresh
    // hashes with each other would miss.
    EXPECT_EQ(SemanticChunker::semanticHash(record, 1),
              "0309180e14e4c247ff1c5739cfb3b14078ea0606ad0b8d0ecd1d74ec95f11a6d");

    auto changed = record;
    changed.title = "other";
    changed.relativePath = "x.md";
    changed.kind = SearchRecordKind::video;
    changed.contentHash = "z";
    EXPECT_EQ(SemanticChunker::semanticHash(changed, 1), SemanticChunker::semanticHash(record, 1));
    EXPECT_NE(SemanticChunker::semanticHash(record, 2), SemanticChunker::semanticHash(record, 1));

    record.segments = std::vector<SearchRecordSegment>{{"a", std::nullopt}, {"b", 1.5}};
    using namespace std::string_literals;
    // Each value is fed as its length, a NUL, its bytes and another NUL: the number argument, the
    // body, an empty field, the segment count, then text and start for each segment. A missing
    // start is "<nil>", and 1.5 is written with six decimals, hence length 8. The s suffix keeps
    // the embedded NULs, and literals are split before a digit because "\01" would be read as one
    // octal escape.
    const std::string fed = "1\0" "1\0"s "2\0Hi\0"s "0\0\0"s "1\0" "2\0"s "1\0a\0"s "5\0<nil>\0"s "1\0b\0"s "8\0" "1.500000\0"s;
    EXPECT_EQ(SemanticChunker::semanticHash(record, 1), platform::sha256Hex(fed));
}

}  // namespace
}  // namespace sorvane::workspace
