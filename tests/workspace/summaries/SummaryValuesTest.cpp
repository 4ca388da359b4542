/*
 * Checks the value types behind document summaries: their JSON form, equality, hashing, raw texts,
 * messages and content hash. Many tests start from one valid record built by a shared helper and
 * change a field or two, so a failed expectation points at that change. The decoding cases are
 * table rows merged over the encoded valid record before it is read back. Two spellings of one
 * accented path serve both the equality tests and the content hash test, which expect opposite
 * answers: the same document, yet different content hashes.
 */
#include "workspace/summaries/SummaryContentHasher.h"
#include "workspace/summaries/SummaryDocument.h"
#include "workspace/summaries/SummaryFailure.h"
#include "workspace/summaries/SummaryStatus.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <unordered_map>

namespace sorvane::workspace {
namespace {

using nlohmann::json;

// "café" spelt with U+00E9 and with "e" + U+0301.
const std::string kComposed = "notes/caf\xC3\xA9.md";
// Written as escapes, the two spellings survive an editor that normalizes Unicode. A hex escape
// takes in every hex digit that follows, so the dot is what ends \x81; a letter from a to f there
// would need a split literal.
const std::string kDecomposed = "notes/cafe\xCC\x81.md";

// The optional fingerprint is set, so tests can reset it to cover the absent case.
DocumentSummary sampleSummary()
{
    // The initializer is positional, so reordering the fields of DocumentSummary breaks it. The
    // timestamp 1.5 is exact in binary, which lets other tests compare it with plain equality.
    return {"lib", "notes/a.md", "一句话概述。", SummaryOrigin::remoteAPI, std::string(64, 'a'), "fp", {1.5}, false};
}

// ---- JSON form -----------------------------------------------------------------

TEST(DocumentSummaryJsonTest, RoundTripsWithAndWithoutFingerprint)
{
    DocumentSummary withFingerprint = sampleSummary();
    DocumentSummary without = sampleSummary();
    without.configurationFingerprint.reset();
    without.isStale = true;
    // A time before the 2001 reference date, with many digits. It compares equal after the trip
    // through text only if enough digits are written to restore the same double.
    without.createdAt = {-12345.678901234567};

    for (const DocumentSummary& summary : {withFingerprint, without}) {
        json encoded = toJson(summary);
        // An unset fingerprint must leave the key out rather than write null, although the decoder
        // accepts both forms.
        EXPECT_EQ(encoded.contains("configurationFingerprint"), summary.configurationFingerprint.has_value());
        // Through text, as the cache file stores it.
        auto decoded = documentSummaryFromJson(json::parse(encoded.dump()));
        // Stops the test here on a failed decode, because the next line dereferences the optional.
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, summary);
    }
}

TEST(DocumentSummaryJsonTest, CreatedAtCountsSecondsFrom2001)
{
    using namespace std::chrono;
    // 2001-01-01T00:00:01.5Z
    sys_time<milliseconds> instant = sys_days{year{2001} / January / 1} + milliseconds(1500);
    DocumentSummary summary = sampleSummary();
    summary.createdAt = SummaryTimestamp::fromTimePoint(time_point_cast<system_clock::duration>(instant));
    EXPECT_EQ(toJson(summary)["createdAt"].get<double>(), 1.5);
    summary.createdAt = SummaryTimestamp::fromTimePoint(sys_days{year{2001} / January / 1});
    EXPECT_EQ(toJson(summary)["createdAt"].get<double>(), 0.0);
    // The start of 2001 is 978307200 seconds after the Unix epoch, so a stored 1.5 becomes
    // 978307201.5.
    EXPECT_EQ(SummaryTimestamp{1.5}.unixSeconds(), 978307201.5);
}

// One row changes a valid record and says whether the result may still decode. Since the rest of
// the record stays valid, a rejection can only come from the change.
struct DecodeCase {
    const char* name;
    const char* change;  // a JSON object merged into a valid record; null values remove the key
    bool decodes;
};

class DocumentSummaryDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DocumentSummaryDecodeTest, AcceptsOrRejectsTheWholeRecord)
{
    json record = toJson(sampleSummary());
    json change = json::parse(GetParam().change);
    for (auto& [key, value] : change.items()) {
        // The text "<remove>" deletes the key, while a JSON null is stored as null. That keeps
        // fingerprintMissing and fingerprintNull apart as two different records.
        if (value.is_string() && value == "<remove>") {
            record.erase(key);
        } else {
            record[key] = value;
        }
    }
    EXPECT_EQ(documentSummaryFromJson(record).has_value(), GetParam().decodes) << record.dump();
}

// In these rows only the fingerprint may be null or absent. Types are strict: the integer 7 passes
// as a number for createdAt, but 0 is no boolean and "1.5" is no number. The row name becomes part
// of the test name, so it must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentSummaryDecodeTest,
    testing::Values(DecodeCase{"valid", "{}", true},
                    DecodeCase{"fingerprintNull", R"({"configurationFingerprint": null})", true},
                    DecodeCase{"fingerprintMissing", R"({"configurationFingerprint": "<remove>"})", true},
                    DecodeCase{"unknownKeyIgnored", R"({"extra": [1, 2]})", true},
                    DecodeCase{"integerCreatedAt", R"({"createdAt": 7})", true},
                    DecodeCase{"isStaleMissing", R"({"isStale": "<remove>"})", false},
                    DecodeCase{"isStaleNotBoolean", R"({"isStale": 0})", false},
                    DecodeCase{"originShortened", R"({"origin": "sidecar"})", false},
                    DecodeCase{"originOtherCase", R"({"origin": "RemoteAPI"})", false},
                    DecodeCase{"textMissing", R"({"text": "<remove>"})", false},
                    DecodeCase{"createdAtText", R"({"createdAt": "1.5"})", false},
                    DecodeCase{"fingerprintNumber", R"({"configurationFingerprint": 3})", false},
                    DecodeCase{"pathNull", R"({"relativePath": null})", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SummaryDocumentJsonTest, BothKeysRequired)
{
    SummaryDocument document{"lib", "a.md"};
    EXPECT_EQ(summaryDocumentFromJson(toJson(document)), document);
    EXPECT_FALSE(summaryDocumentFromJson(json{{"libraryID", "lib"}}));
    // Here both keys are present, so the refusal comes from the type of the path alone.
    EXPECT_FALSE(summaryDocumentFromJson(json{{"libraryID", "lib"}, {"relativePath", 1}}));
}

// ---- Equality and hashing ------------------------------------------------------

TEST(SummaryDocumentTest, CompositionDoesNotSplitADocument)
{
    SummaryDocument composed{"lib", kComposed};
    SummaryDocument decomposed{"lib", kDecomposed};
    EXPECT_EQ(composed, decomposed);
    // Equal keys must hash alike, or an unordered_map could search another bucket and miss the
    // entry stored under the other spelling.
    EXPECT_EQ(std::hash<SummaryDocument>{}(composed), std::hash<SummaryDocument>{}(decomposed));
    std::unordered_map<SummaryDocument, int> map{{composed, 1}};
    EXPECT_EQ(map.count(decomposed), 1u);
    // The extra parentheses keep the comma inside the braces from being read as a macro argument
    // separator.
    EXPECT_NE(composed, (SummaryDocument{"lib2", kComposed}));
}

TEST(SummaryStatusTest, PayloadsTakePartInEquality)
{
    SummaryFailure first{SummaryFailureCode::networkError, "网络请求失败：A"};
    SummaryFailure second{SummaryFailureCode::networkError, "网络请求失败：B"};
    EXPECT_NE(SummaryStatus{SummaryStatus::Failed{first}}, SummaryStatus{SummaryStatus::Failed{second}});
    EXPECT_EQ(SummaryStatus{SummaryStatus::Failed{first}}, SummaryStatus{SummaryStatus::Failed{first}});

    DocumentSummary fresh = sampleSummary();
    DocumentSummary stale = fresh;
    stale.isStale = true;
    EXPECT_NE(SummaryStatus{SummaryStatus::Ready{fresh}}, SummaryStatus{SummaryStatus::Ready{stale}});

    // Copied before either path changes, so the two records differ in the spelling of the path and
    // nothing else.
    DocumentSummary otherSpelling = fresh;
    otherSpelling.relativePath = kDecomposed;
    fresh.relativePath = kComposed;
    EXPECT_EQ(fresh, otherSpelling);
    otherSpelling.configurationFingerprint.reset();
    EXPECT_NE(fresh, otherSpelling);
}

// ---- Raw texts -------------------------------------------------------------------

TEST(SummaryRawTextTest, EveryCaseReadsBackAndOtherSpellingsDoNot)
{
    // The loop relies on the codes running from 0 to networkError without gaps. A code added after
    // networkError would not be visited unless this bound moves too.
    for (int i = 0; i <= static_cast<int>(SummaryFailureCode::networkError); ++i) {
        auto code = static_cast<SummaryFailureCode>(i);
        EXPECT_EQ(summaryFailureCodeFromRaw(rawValue(code)), code) << rawValue(code);
    }
    EXPECT_EQ(rawValue(SummaryFailureCode::remoteMissingAPIKey), "remoteMissingAPIKey");
    EXPECT_FALSE(summaryFailureCodeFromRaw("Cancelled"));
    EXPECT_FALSE(summaryFailureCodeFromRaw(""));

    for (int i = 0; i <= static_cast<int>(SummaryOrigin::remoteAPI); ++i) {
        auto origin = static_cast<SummaryOrigin>(i);
        EXPECT_EQ(summaryOriginFromRaw(rawValue(origin)), origin) << rawValue(origin);
        // Origins 0, 1 and 2 count as imported and later ones do not, so reordering the
        // enumerators breaks this expectation.
        EXPECT_EQ(isImported(origin), i < 3);
    }
    EXPECT_FALSE(summaryOriginFromRaw("SidecarFile"));
}

TEST(SummaryUnavailableReasonTest, Messages)
{
    EXPECT_EQ(message(SummaryUnavailableReason::neverRequested), "尚未为此文档生成概述。");
    EXPECT_EQ(message(SummaryUnavailableReason::remoteNotConfigured), "尚未配置摘要服务（API 地址或模型）。");
    EXPECT_EQ(message(SummaryUnavailableReason::noProviderAvailable), "本地模型与远端 API 均不可用。");
}

// ---- Content hash ----------------------------------------------------------------

TEST(SummaryContentHasherTest, HashesExactBytes)
{
    EXPECT_EQ(SummaryContentHasher::hash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(SummaryContentHasher::hash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Unlike document equality, the content hash sees raw bytes, so respelling an accent counts as
    // changed content.
    EXPECT_NE(SummaryContentHasher::hash(kComposed), SummaryContentHasher::hash(kDecomposed));
}

}  // namespace
}  // namespace sorvane::workspace
