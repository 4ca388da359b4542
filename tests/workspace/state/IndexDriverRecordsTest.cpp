// Search records as the drain builds them, checked against outside tools:
// sha256sum for document hashes, Python's float repr for the fingerprint's
// date, the tesseract program for text in an image.

#include "IndexDriverTestSupport.h"

#include "platform/crypto/Sha256.h"
#include "platform/files/FileReading.h"
#include "support/TempDir.h"
#include "workspace/library/LibraryScanner.h"
#include "workspace/state/SearchHitDisplay.h"
#include "workspace/state/SearchRecordConstruction.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <functional>

#include <sys/stat.h>

namespace sorvane::workspace::test {
namespace {

namespace fs = std::filesystem;

// The SHA-256 of zero bytes. A document that cannot be read gets this hash, the same as a file
// that is really empty.
const std::string kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string sha256sumOf(const fs::path& file)
{
    // sha256sum prints 64 hex digits and then the file name; only the digits are kept.
    const auto line = firstLineOf({"/usr/bin/sha256sum", file.string()});
    return line.substr(0, 64);
}

// A caption model that answers fixed hits for every file.
SearchRecordCaptions captionsOf(std::vector<MediaTextHit> hits)
{
    return [hits](fs::path) -> asio::awaitable<std::vector<MediaTextHit>> {
        // The hits go in as a parameter, which the coroutine copies into its own frame. Had the
        // coroutine read them from a capture, they would be gone if the lambda object died before
        // it resumed.
        return [](std::vector<MediaTextHit> answer) -> asio::awaitable<std::vector<MediaTextHit>> {
            co_return answer;
        }(hits);
    };
}

// A test writes a file, scans the folder for its `LibraryFile` and builds a record from that.
// Changing the disk between the two steps shows what happens when the scan is out of date.
class IndexDriverRecords : public ::testing::Test {
protected:
    // Scans the folder afresh on each call, so the result has the size and date of that moment. An
    // id the scan did not find makes `at` throw.
    LibraryFile scanned(const std::string& id)
    {
        const auto snapshot = LibraryScanner::scan(folder.path());
        EXPECT_TRUE(snapshot);
        return snapshot->filesByID.at(id);
    }

    // Pumps the loop until the record is ready. `media` switches text recognition and `captions`
    // supplies the caption model; the two are independent, and empty captions mean there is no
    // model.
    SearchRecord record(const LibraryFile& file, std::string summary = {}, bool media = true,
                        SearchRecordCaptions captions = {}, SearchRecordLimits limits = {})
    {
        return runOnMain(main, makeSearchRecord(file, std::move(summary), media, std::move(captions), extractor, limits));
    }

    concurrency::ManualMainLoop main;
    sorvane::test::TempDir folder{"index-driver-records"};
    std::shared_ptr<MediaTextExtractor> extractor = std::make_shared<MediaTextExtractor>();
};

TEST_F(IndexDriverRecords, DocumentsKeepTheirTextAndHashTheirBytes)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string body;
    };
    // A byte sequence that is not UTF-8 makes the text read as Latin-1, so 0xE9 becomes é. The two
    // long cases sit around 65,536 bytes: one has its only bad byte after 70,000 good ones, the
    // other starts a three-byte character at offset 65,535. Code that judged or decoded the file
    // in blocks of that size, each by itself, would get them wrong.
    const std::vector<Case> cases = {
        {"empty.md", "", ""},
        {"latin1.md", "\xE9", "é"},
        {"front-matter.md", "---\ntitle: X\n---\n# Head\n\n*body* 中文\r\n", "---\ntitle: X\n---\n# Head\n\n*body* 中文\r\n"},
        {"late-invalid.md", std::string(70000, 'a') + "\xE9", std::string(70000, 'a') + "é"},
        {"split-sequence.md", std::string(65535, 'b') + "中", std::string(65535, 'b') + "中"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.write(c.name, c.bytes);
        const auto made = record(scanned(c.name), "the summary");
        EXPECT_EQ(made.body, c.body);
        // The hash covers the bytes on disk and not the decoded text: for latin1.md that is one
        // byte, while the body holds é in two.
        EXPECT_EQ(made.contentHash, sha256sumOf(path));
        EXPECT_EQ(made.id, c.name);
        EXPECT_EQ(made.relativePath, made.id);
        EXPECT_EQ(made.title, scanned(c.name).name);
        EXPECT_EQ(made.summary, "the summary");
        EXPECT_EQ(made.kind, SearchRecordKind::document);
        EXPECT_FALSE(made.segments);
    }
}

TEST_F(IndexDriverRecords, AnUnreadableDocumentGivesAnEmptyRecord)
{
    folder.write("gone.md", "text");
    // Scanned while the file still exists, so the record is later built from a `LibraryFile` whose
    // path leads nowhere and then leads to a link.
    const auto file = scanned("gone.md");
    fs::remove(folder / "gone.md");
    const auto gone = record(file);
    EXPECT_EQ(gone.body, "");
    EXPECT_EQ(gone.contentHash, kEmptyHash);

    // A link put in the file's place is not followed out of the library.
    sorvane::test::TempDir outside{"index-driver-outside"};
    const auto secret = outside.write("secret.md", "private words");
    fs::create_symlink(secret, folder / "gone.md");
    const auto linked = record(file);
    EXPECT_EQ(linked.body, "");
    EXPECT_EQ(linked.contentHash, kEmptyHash);
}

TEST_F(IndexDriverRecords, ADocumentReplacedByASpecialOrEndlessFileReadsAsUnreadable)
{
    // Each case puts something in place of a document the scan saw; reading
    // it must neither wait for a writer nor go on without end.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> replace;
    };
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never reports
    // an end. The sparse files have a huge length but take up almost no disk space. The last case
    // is one byte over the limit and, with the file of exactly the limit below, fixes the boundary
    // from both sides.
    const std::vector<Case> cases = {
        {"FIFO", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
        {"sparse file of 100 GB",
         [](const fs::path& path) {
             std::ofstream(path.string()).close();
             fs::resize_file(path, std::uintmax_t{100} << 30);
         }},
        {"sparse file just past the whole-file read limit",
         [](const fs::path& path) {
             std::ofstream(path.string()).close();
             fs::resize_file(path, platform::kWholeFileReadLimit + 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A regular document is scanned first, so the stored kind and size say nothing about what
        // stands in its place at reading time.
        folder.write("note.md", "words");
        const auto file = scanned("note.md");
        fs::remove(folder / "note.md");
        c.replace(folder / "note.md");
        // Called directly and not as a task, so a read that blocked would hang the test here.
        const auto made = documentSearchRecord(file, {});
        EXPECT_EQ(made.body, "");
        EXPECT_EQ(made.contentHash, kEmptyHash);
        // The next round writes note.md again. With the FIFO or the link still there, that write
        // would go into it instead of making a regular file.
        fs::remove(folder / "note.md");
    }

    // A file at the limit is still read and hashed whole.
    const auto atLimit = folder / "at-limit.md";
    std::ofstream(atLimit.string()).close();
    // Growing a file this way fills it with zero bytes, so the expected body is NUL characters.
    // The limit of three keeps the body tiny while the hash still has to cover the whole file.
    fs::resize_file(atLimit, platform::kWholeFileReadLimit);
    SearchRecordLimits limits;
    limits.maxBodyCharacters = 3;
    const auto made = documentSearchRecord(scanned("at-limit.md"), {}, limits);
    EXPECT_EQ(made.body, std::string(3, '\0'));
    EXPECT_EQ(made.contentHash, sha256sumOf(atLimit));
}

TEST_F(IndexDriverRecords, RewritingADocumentWithTheSameBytesKeepsItsHash)
{
    folder.write("same.md", "one two");
    const auto before = record(scanned("same.md")).contentHash;
    // Removing and writing anew makes a new file with its own times. The document hash must not
    // notice, unlike the hash of a medium, which is taken from file metadata.
    fs::remove(folder / "same.md");
    folder.write("same.md", "one two");
    EXPECT_EQ(record(scanned("same.md")).contentHash, before);
    folder.write("same.md", "one three");
    EXPECT_NE(record(scanned("same.md")).contentHash, before);
}

TEST_F(IndexDriverRecords, AHugeDocumentIsCutAtACharacterBoundary)
{
    // 'e' with a combining acute accent is one character of three bytes.
    std::string text;
    // 40 characters of three bytes each make 120 bytes, and a limit of 7 keeps 21 of them.
    // Counting code points instead would give three whole characters and a bare 'e'.
    for (int i = 0; i < 40; ++i) text += "e\xCC\x81";
    const auto path = folder.write("accents.md", text);
    SearchRecordLimits limits;
    limits.maxBodyCharacters = 7;
    const auto made = record(scanned("accents.md"), {}, true, {}, limits);
    EXPECT_EQ(made.body, text.substr(0, 7 * 3));
    // The hash still covers every byte of the file.
    EXPECT_EQ(made.contentHash, sha256sumOf(path));

    struct Case {
        const char* name;
        std::string text;
        std::int64_t limit;
        std::string expected;
    };
    // The limit counts characters as a reader sees them, so "a\r\nb" cut at 2 keeps three bytes.
    // An invalid byte counts as the one replacement character it turns into. The literal with \xFF
    // is split because a following b would be read as another hex digit.
    const std::vector<Case> cuts = {
        {"shorter than the limit", "abc", 5, "abc"},
        {"exactly the limit", "abcde", 5, "abcde"},
        {"CR LF is one character", "a\r\nb", 2, "a\r\n"},
        {"Chinese", "中文字符", 2, "中文"},
        {"ill-formed bytes replaced", "a\xFF" "b", 2, "a\xEF\xBF\xBD"},
        {"zero", "abc", 0, ""},
    };
    for (const auto& c : cuts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prefixOfCharacters(c.text, c.limit), c.expected);
    }
}

TEST_F(IndexDriverRecords, MediaJoinRecognisedTextAndCaptions)
{
    // Neither file is a real picture or video, so recognition has nothing to give and the bodies
    // below come from the captions alone.
    folder.write("shot.png", "not really a picture");
    folder.write("clip.mp4", "not really a video");
    const auto image = scanned("shot.png");
    const auto video = scanned("clip.mp4");
    const std::vector<MediaTextHit> twoCaptions = {{1.5, "a harbour at dusk", 1.0}, {12.5, "a lighthouse", 1.0}};

    struct Case {
        const char* name;
        LibraryFile file;
        bool mediaIndexing;
        std::vector<MediaTextHit> captions;
        bool withCaptions;
        std::string body;
        std::optional<std::vector<SearchRecordSegment>> segments;
    };
    // The body joins the texts with a line break. Segments exist only for a video with at least
    // one hit; without hits the field stays unset and is not an empty list. Switching media
    // indexing off does not stop the captions.
    const std::vector<Case> cases = {
        {"image, indexing off, no captions", image, false, {}, false, "", std::nullopt},
        {"video whose recognition fails, two captions", video, true, twoCaptions, true,
         "a harbour at dusk\na lighthouse",
         std::vector<SearchRecordSegment>{{"a harbour at dusk", 1.5}, {"a lighthouse", 12.5}}},
        {"video without hits", video, true, {}, true, "", std::nullopt},
        {"image never gets segments", image, true, twoCaptions, true, "a harbour at dusk\na lighthouse", std::nullopt},
        {"captions also with indexing off", video, false, {twoCaptions[1]}, true, "a lighthouse",
         std::vector<SearchRecordSegment>{{"a lighthouse", 12.5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null function means there is no caption model at all, which is a different case from a
        // model that answers with no hits.
        const auto made = record(c.file, "", c.mediaIndexing, c.withCaptions ? captionsOf(c.captions) : nullptr);
        EXPECT_EQ(made.body, c.body);
        EXPECT_EQ(made.segments, c.segments);
        EXPECT_EQ(made.kind, c.file.kind == LibraryFileKind::image ? SearchRecordKind::image : SearchRecordKind::video);
        // A medium is hashed by its fingerprint of identity, size and date, so its bytes need not
        // be read for the hash.
        EXPECT_EQ(made.contentHash, platform::sha256Hex(mediaFingerprint(c.file)));
    }
}

TEST_F(IndexDriverRecords, VideoSegmentsStayWithinTheIndexLimits)
{
    folder.write("long.mp4", "x");
    std::vector<MediaTextHit> hits;
    // Five hits at seconds 0 to 4. The count limit keeps the first three, and the character limit
    // cuts "frame text 0" to its first five characters, "frame".
    for (int i = 0; i < 5; ++i) hits.push_back({i * 1.0, "frame text " + std::to_string(i), 1.0});
    SearchRecordLimits limits;
    limits.maxSegmentCount = 3;
    limits.maxSegmentCharacters = 5;
    const auto made = record(scanned("long.mp4"), "", false, captionsOf(hits), limits);
    ASSERT_TRUE(made.segments);
    EXPECT_EQ(*made.segments, (std::vector<SearchRecordSegment>{{"frame", 0.0}, {"frame", 1.0}, {"frame", 2.0}}));
}

TEST_F(IndexDriverRecords, TheFingerprintDateReadsAsPythonPrintsTheFloat)
{
    // The stamps cover a whole second, which Python prints with a trailing ".0", a plain fraction,
    // more digits than a double can hold at this size, and a small value with microseconds. The
    // shortest digits that read back to the same double are expected.
    for (const std::string stamp : {"1712345678", "1712345678.5", "1712345678.123456789", "86400.000001"}) {
        SCOPED_TRACE(stamp);
        const auto path = folder.write("picture.png", "pixels");
        outputOf({"/usr/bin/touch", "-d", "@" + stamp, path.string()});
        const auto file = scanned("picture.png");
        const auto python = firstLineOf({"/usr/bin/python3", "-c",
                                         "import os,sys; s=os.stat(sys.argv[1]); print(f'{s.st_ino}|{s.st_size}|{s.st_mtime!r}')",
                                         path.string()});
        const auto fingerprint = mediaFingerprint(file);
        // The scanner's file identity stands first; the date must read as Python's repr.
        EXPECT_EQ(fingerprint.substr(fingerprint.find('|')), python.substr(python.find('|')));
        EXPECT_EQ(fingerprint.substr(0, fingerprint.find('|')), std::to_string(file.fileID));
    }

    // Touching a medium changes its hash.
    const auto path = folder / "picture.png";
    outputOf({"/usr/bin/touch", "-d", "@1712345678", path.string()});
    // The bytes stay the same and only the date moves by one second, so the changed hash can come
    // from nothing but the fingerprint. Recognition is off because the text does not matter here.
    const auto before = record(scanned("picture.png"), "", false).contentHash;
    outputOf({"/usr/bin/touch", "-d", "@1712345679", path.string()});
    EXPECT_NE(record(scanned("picture.png"), "", false).contentHash, before);
}

TEST_F(IndexDriverRecords, AnImageCarriesTheTextTesseractReadsInIt)
{
    const auto image = folder / "sign.png";
    // ffmpeg draws one white frame with large black words. The test therefore needs this font file
    // as well as the ffmpeg and tesseract programs.
    outputOf({"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=white:size=900x160", "-vf",
              "drawtext=fontfile=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc:text=Harbour lighthouse:fontsize=56:"
              "fontcolor=black:x=40:y=40",
              "-frames:v", "1", image.string()});
    // Recognition is on and there are no captions, so the text in the body can only have been read
    // from the picture.
    const auto made = record(scanned("sign.png"));
    const auto tesseract = outputOf({"/usr/bin/tesseract", image.string(), "-"});
    // The outside program is checked first: if it cannot read the word either, the picture is at
    // fault and not the record. One word is compared, as the full output may differ in spacing.
    EXPECT_NE(tesseract.find("lighthouse"), std::string::npos) << tesseract;
    EXPECT_NE(made.body.find("lighthouse"), std::string::npos) << made.body;
    EXPECT_FALSE(made.segments);
}

TEST(IndexDriverRows, RowsShowKindsSnippetsAndTheVideoSecond)
{
    SearchHit keyword;
    keyword.recordID = "notes/a.md";
    keyword.relativePath = "notes/a.md";
    keyword.title = "a";
    keyword.kind = SearchRecordKind::other;
    // The range passes through unchanged and does not count bytes: "match" starts at index 3,
    // though the two Chinese characters and the space take seven bytes in UTF-8.
    keyword.snippet = SearchSnippet{"中文 match", SearchField::body, {{3, 5}}, false, false};
    const auto fromKeyword = searchHitDisplay(keyword);
    EXPECT_EQ(fromKeyword.kind, WorkspaceMedia::document);
    EXPECT_EQ(fromKeyword.snippet, "中文 match");
    EXPECT_EQ(fromKeyword.highlights, (std::vector<std::pair<std::int64_t, std::int64_t>>{{3, 5}}));
    EXPECT_FALSE(fromKeyword.videoSecond);

    struct Case {
        const char* name;
        std::optional<double> own;
        std::optional<double> chunk;
        bool hasChunk;
        std::optional<double> shown;
    };
    // The second of the hit itself goes before that of its semantic chunk, so 3.0 wins over 12.5.
    // The chunk's second is only used when the hit has none.
    const std::vector<Case> cases = {
        {"chunk only", std::nullopt, 12.5, true, 12.5},
        {"own second wins", 3.0, 12.5, true, 3.0},
        {"no chunk", std::nullopt, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HybridSearchHit hit;
        hit.recordID = "clip.mp4";
        hit.kind = SearchRecordKind::video;
        hit.videoSecond = c.own;
        if (c.hasChunk) {
            SemanticChunkHit chunk;
            chunk.startSecond = c.chunk;
            hit.semanticChunk = chunk;
        }
        const auto row = searchHitDisplay(hit);
        EXPECT_EQ(row.videoSecond, c.shown);
        EXPECT_EQ(row.kind, WorkspaceMedia::video);
        EXPECT_FALSE(row.snippet);
        EXPECT_TRUE(row.highlights.empty());
    }
}

}  // namespace
}  // namespace sorvane::workspace::test
