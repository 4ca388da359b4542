/*
 * Tests the step that finds local pictures in a page's img tags, replaces their sources with cid:
 * references and returns the bytes as attachments, and the later step that turns these references
 * into data URIs. Each test lays out a scratch folder with a document folder inside, so pictures
 * can lie beside the document or outside it. A refused source must leave its tag exactly as it
 * was. The rest covers the helpers on their own: entity decoding, scheme and folder checks, and
 * the tests for SVG and displayable pictures.
 */
#include "glimpsa/InlineLocalAssets.h"

#include "ImageFixtures.h"
#include "support/ProgramRun.h"
#include "support/GreyPictures.h"
#include "support/TempDir.h"

#include <avif/avif.h>
#include <glib.h>
#include <webp/encode.h>
#include <stdexcept>
#include <vector>
#include <gtest/gtest.h>

namespace sorvane::glimpsa {
namespace {

namespace IL = InlineLocalAssets;
using sorvane::test::TempDir;

constexpr std::int64_t kFile = IL::kMaxFileBytes;
constexpr std::int64_t kTotal = IL::kMaxTotalBytes;

// A document folder "doc" inside a scratch folder, with neighbours outside.
struct Folders {
    // Declared before the document path, which is built from it; members are initialized in this
    // order.
    TempDir scratch{"glimpsa-inline"};
    std::filesystem::path doc = scratch / "doc";
    Folders() { std::filesystem::create_directories(doc); }
    // Paths are relative to the scratch folder, so a file beside the document needs the "doc/"
    // prefix.
    void write(const std::string& relative, const std::string& bytes) const { scratch.write(relative, bytes); }
    IL::Result run(const std::string& html) const { return IL::inline_(html, doc, kFile, kTotal); }
};

// A small one-colour WebP picture, lossy or lossless.
std::string webpPicture(bool lossless)
{
    constexpr int kSide = 6;
    const std::vector<std::uint8_t> rgb(kSide * kSide * 3, 0x5a);
    std::uint8_t* encoded = nullptr;
    // Each pixel takes three bytes, so a row is kSide * 3 = 18 bytes. A size of 0 signals failure.
    const std::size_t size = lossless ? WebPEncodeLosslessRGB(rgb.data(), kSide, kSide, kSide * 3, &encoded)
                                      : WebPEncodeRGB(rgb.data(), kSide, kSide, kSide * 3, 80, &encoded);
    if (size == 0) throw std::runtime_error("WebP fixture could not be encoded");
    std::string out(reinterpret_cast<const char*>(encoded), size);
    // The encoder allocated this buffer, and its own library has to free it.
    WebPFree(encoded);
    return out;
}

// A small one-colour AVIF picture.
std::string avifPicture()
{
    avifImage* image = avifImageCreate(6, 6, 8, AVIF_PIXEL_FORMAT_YUV420);
    avifEncoder* encoder = avifEncoderCreate();
    avifRWData encoded = AVIF_DATA_EMPTY;
    std::string out;
    // The encoder runs only after the planes have been allocated. If either step fails the string
    // stays empty, and the error is thrown further down, after everything has been released.
    if (avifImageAllocatePlanes(image, AVIF_PLANES_YUV) == AVIF_RESULT_OK &&
        avifEncoderWrite(encoder, image, &encoded) == AVIF_RESULT_OK)
        out.assign(reinterpret_cast<const char*>(encoded.data), encoded.size);
    avifRWDataFree(&encoded);
    avifEncoderDestroy(encoder);
    avifImageDestroy(image);
    if (out.empty()) throw std::runtime_error("AVIF fixture could not be encoded");
    return out;
}

// The bytes a table row names: "PNG", "WEBP", "WEBP-LOSSLESS" and "AVIF"
// stand for real pictures, anything else is written as it is.
std::string contentsOf(const std::string& contents)
{
    if (contents == "PNG") return test::smallPNG();
    if (contents == "AVIF") return avifPicture();
    if (contents == "WEBP") return webpPicture(false);
    if (contents == "WEBP-LOSSLESS") return webpPicture(true);
    return contents;
}

struct SourceCase {
    const char* name;
    std::string file;       // written relative to the scratch folder; empty: none
    std::string contents;   // "PNG": a small picture
    std::string tag;        // the img tag in the page
    bool inlined;
};

class InlineSources : public testing::TestWithParam<SourceCase> {};

// An embedded picture gives one attachment under the first identifier, md-asset-0. Otherwise the
// page must come back byte for byte.
TEST_P(InlineSources, SourceIsEmbeddedOnlyWhenItShould)
{
    const auto& c = GetParam();
    Folders folders;
    if (!c.file.empty()) folders.write(c.file, contentsOf(c.contents));
    const std::string page = "<p>" + c.tag + "</p>";
    const IL::Result result = folders.run(page);
    if (c.inlined) {
        ASSERT_EQ(result.attachments.size(), 1u);
        EXPECT_NE(result.html.find("cid:md-asset-0"), std::string::npos) << result.html;
    } else {
        EXPECT_TRUE(result.attachments.empty());
        EXPECT_EQ(result.html, page);
    }
}

// Stands above the table that copies it, since constants of one file are initialized in order.
const std::string kSVG = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\"/>";

// Sources are resolved against the document folder, so "../other/p.png" means the folder next to
// it. Most refusals have a real file in place, which shows that the rule refused it and not a
// failed lookup. Contents count as well as names: text called .png, .webp or .avif is refused,
// even when it opens like the real format. In the AVIF row the literal is split because the f that
// follows would otherwise be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Table, InlineSources,
    testing::Values(
        SourceCase{"PictureBesideTheDocument", "doc/a.png", "PNG", "<img src=\"a.png\">", true},
        SourceCase{"SingleQuotes", "doc/a.png", "PNG", "<img alt='x' src='a.png'>", true},
        SourceCase{"QuotedValueHidingSrcIsSkipped", "doc/a.png", "PNG", "<img alt=\" src='b.png'\" src=\"a.png\">",
                   true},
        SourceCase{"DataSrcIsNotSrc", "doc/a.png", "PNG", "<img data-src=\"a.png\">", false},
        SourceCase{"UnquotedSourceUntouched", "doc/a.png", "PNG", "<img src=a.png>", false},
        SourceCase{"FileSchemeUntouched", "doc/a.png", "PNG", "<img src=\"file:a.png\">", false},
        SourceCase{"WebAddressUntouched", "", "", "<img src=\"https://example.org/a.png\">", false},
        SourceCase{"FragmentUntouched", "", "", "<img src=\"#a.png\">", false},
        SourceCase{"NetworkPathUntouched", "", "", "<img src=\"//host/a.png\">", false},
        SourceCase{"EntityDecodedBeforeLookup", "doc/a&b.png", "PNG", "<img src=\"a&amp;b.png\">", true},
        SourceCase{"PercentDecodedBeforeLookup", "doc/a b.png", "PNG", "<img src=\"a%20b.png\">", true},
        // File names are bytes: an escape may name one that is not UTF-8.
        SourceCase{"PercentDecodedNameThatIsNotUTF8", "doc/caf\xe9.png", "PNG", "<img src=\"caf%E9.png\">", true},
        SourceCase{"InvalidEscapeLooksUpTheNameAsWritten", "doc/50%.png", "PNG", "<img src=\"50%.png\">", true},
        SourceCase{"EncodedLeadingSlashRefused", "doc/a.png", "PNG", "<img src=\"%2Fetc/a.png\">", false},
        SourceCase{"PictureOutsideByDotDot", "other/p.png", "PNG", "<img src=\"../other/p.png\">", true},
        SourceCase{"TextOutsideByDotDotRefused", "secret.txt", "key", "<img src=\"../secret.txt\">", false},
        // An encoded NUL would cut the path the file is read from short of
        // the picture extension that let it through.
        SourceCase{"EncodedNulCannotCutThePath", "other/p.dat", "PNG", "<img src=\"../other/p.dat%00.png\">",
                   false},
        SourceCase{"TextNamedAsPictureOutsideRefused", "fake.png", "not a picture", "<img src=\"../fake.png\">",
                   false},
        SourceCase{"TextInsideTheFolderRefused", "doc/.env", "TOKEN=1", "<img src=\".env\">", false},
        SourceCase{"TextNamedAsPictureInsideRefused", "doc/k.png", "-----BEGIN KEY", "<img src=\"k.png\">", false},
        SourceCase{"SvgRootWithPrefixTaken", "o.svg",
                   "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\" width=\"4\"/>", "<img src=\"../o.svg\">", true},
        SourceCase{"SvgInsideTaken", "doc/i.svg", kSVG, "<img src=\"i.svg\">", true},
        SourceCase{"HtmlRootNamedSvgRefused", "h.svg", "<html><body/></html>", "<img src=\"../h.svg\">", false},
        SourceCase{"WebPInside", "doc/w.webp", "WEBP", "<img src=\"w.webp\">", true},
        SourceCase{"LosslessWebPOutsideByDotDot", "other/w.webp", "WEBP-LOSSLESS", "<img src=\"../other/w.webp\">",
                   true},
        SourceCase{"TextNamedAsWebPRefused", "doc/k.webp", "RIFF\x1a\x01\x01\x01WEBPVP8 not a picture",
                   "<img src=\"k.webp\">", false},
        SourceCase{"AvifInside", "doc/p.avif", "AVIF", "<img src=\"p.avif\">", true},
        SourceCase{"AvifOutsideByDotDot", "other/p.avif", "AVIF", "<img src=\"../other/p.avif\">", true},
        SourceCase{"TextNamedAsAvifRefused", "doc/k.avif", "\x01\x01\x01\x18" "ftypavif not a picture",
                   "<img src=\"k.avif\">", false},
        SourceCase{"MissingFile", "", "", "<img src=\"gone.png\">", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InlineLocalAssets, PageWithoutPicturesIsUnchanged)
{
    Folders folders;
    // The tag name has to match as a whole, so "imgx" does not count as an image.
    const IL::Result result = folders.run("<p>no pictures, <imgx src=\"a.png\"></p>");
    EXPECT_EQ(result.html, "<p>no pictures, <imgx src=\"a.png\"></p>");
    EXPECT_TRUE(result.attachments.empty());
}

TEST(InlineLocalAssets, RepeatedSourceGivesOneAttachment)
{
    Folders folders;
    folders.write("doc/a.png", test::smallPNG());
    const IL::Result result = folders.run("<img src=\"a.png\"><img class=\"x\" src=\"a.png\" alt=\"y\">");
    // Both tags share one identifier, and only the value of src changes; the attributes around it
    // keep their place and text.
    EXPECT_EQ(result.html, "<img src=\"cid:md-asset-0\"><img class=\"x\" src=\"cid:md-asset-0\" alt=\"y\">");
    ASSERT_EQ(result.attachments.size(), 1u);
    EXPECT_EQ(result.attachments.at("md-asset-0"), (IL::Attachment{test::smallPNG(), "png"}));
}

// Both files are real pictures, so one byte of size is all that separates the accepted one from
// the refused one.
TEST(InlineLocalAssets, PerFileLimitIsInclusive)
{
    Folders folders;
    folders.write("doc/exact.png", test::pngOfSize(static_cast<std::size_t>(kFile)));
    folders.write("doc/over.png", test::pngOfSize(static_cast<std::size_t>(kFile) + 1));
    const IL::Result result = folders.run("<img src=\"exact.png\"><img src=\"over.png\">");
    EXPECT_EQ(result.html, "<img src=\"cid:md-asset-0\"><img src=\"over.png\">");
    ASSERT_EQ(result.attachments.size(), 1u);
    EXPECT_EQ(result.attachments.at("md-asset-0").data.size(), static_cast<std::size_t>(kFile));
}

// The first two pictures together take 3145728 + 3145729 = 6291457 bytes and fit. The third would
// bring the sum to 9437187 and is left out. It adds nothing to the total and uses no number, so
// the small fourth one still fits and becomes md-asset-2.
TEST(InlineLocalAssets, RunningTotalKeepsEarlierAndLaterFittingPictures)
{
    Folders folders;
    const std::size_t three = 3u << 20;
    folders.write("doc/a.png", test::pngOfSize(three));
    // Each size differs by a byte, so no two of the large files have the same contents.
    folders.write("doc/b.png", test::pngOfSize(three + 1));
    folders.write("doc/c.png", test::pngOfSize(three + 2));
    folders.write("doc/d.png", test::smallPNG());
    const IL::Result result =
        folders.run("<img src=\"a.png\"><img src=\"b.png\"><img src=\"c.png\"><img src=\"d.png\">");
    EXPECT_EQ(result.html,
              "<img src=\"cid:md-asset-0\"><img src=\"cid:md-asset-1\"><img src=\"c.png\"><img src=\"cid:md-asset-2\">");
    EXPECT_EQ(result.attachments.size(), 3u);
}

struct CrowdedTagCase {
    const char* name;
    std::string unit;  // repeated before the real picture
};

class CrowdedTags : public testing::TestWithParam<CrowdedTagCase> {};

// Raw HTML can hold thousands of img tags that never reach a src, with no
// ">" between them. Scanning each one afresh to the far ">" took time in the
// square of the page: minutes to hours for these 2 MB, where one pass takes
// moments.
TEST_P(CrowdedTags, ScanInOnePass)
{
    Folders folders;
    folders.write("doc/a.png", test::smallPNG());
    std::string crowd = "<div>";
    while (crowd.size() < (2u << 20)) crowd += GetParam().unit;
    // The closing div holds the first ">" after the whole crowd, so each open img tag has to look
    // that far for its end. The real picture behind it must still be found.
    const std::string page = crowd + "</div><img src=\"a.png\">";
    const IL::Result result = folders.run(page);
    EXPECT_EQ(result.html, crowd + "</div><img src=\"cid:md-asset-0\">");
    ASSERT_EQ(result.attachments.size(), 1u);
    const std::string shown = IL::embedAsDataURIs(result.html, result.attachments);
    // Embedding has to pass over the same crowd, and must copy it unchanged.
    EXPECT_TRUE(shown.starts_with(crowd + "</div><img src=\"data:image/png;base64,"));
}

INSTANTIATE_TEST_SUITE_P(Table, CrowdedTags,
                         testing::Values(CrowdedTagCase{"NoSource", "x <img y "},
                                         CrowdedTagCase{"QuotedValues", "<img alt='a' title=\"b\" "},
                                         CrowdedTagCase{"SourceWithoutQuotes", "<img src=a.png "}),
                         [](const auto& info) { return std::string(info.param.name); });

// Text that is not a recognized reference is expected to come back as written.
struct EntityCase {
    const char* name;
    const char* text;
    const char* decoded;
};

class Entities : public testing::TestWithParam<EntityCase> {};

TEST_P(Entities, Decode)
{
    EXPECT_EQ(IL::decodeHTMLEntities(GetParam().text), GetParam().decoded);
}

// Names work in all lower or all upper case but not mixed, and apos in lower case alone. Numbers
// 128 to 159 follow Windows-1252 as HTML does, so 128 gives the euro sign, while 0x81 has no
// character there and stays the control code. Zero, surrogates and anything above 0x10FFFF become
// U+FFFD; 99999999999 does not fit into 32 bits and must not wrap round to a valid character.
// Without the semicolon nothing is decoded.
INSTANTIATE_TEST_SUITE_P(
    Table, Entities,
    testing::Values(EntityCase{"Named", "&amp;&LT;&gt;&QUOT;&apos;", "&<>\"'"},
                    EntityCase{"OtherNamesStay", "&nbsp;&Amp;&APOS;", "&nbsp;&Amp;&APOS;"},
                    EntityCase{"Windows1252", "&#128;&#x9F;", "\u20AC\u0178"},
                    EntityCase{"UndefinedWindows1252IsTheControl", "&#x81;", "\u0081"},
                    EntityCase{"ZeroAndSurrogate", "&#0;&#xD800;", "\uFFFD\uFFFD"},
                    EntityCase{"TooLarge", "&#x110000;&#99999999999;", "\uFFFD\uFFFD"},
                    EntityCase{"Plain", "&#65;&#x42;", "AB"},
                    EntityCase{"Unterminated", "&amp &#65", "&amp &#65"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InlineLocalAssets, SchemeTest)
{
    EXPECT_TRUE(IL::hasURLScheme("https://x"));
    // A drive letter reads as a scheme, so such a path is not looked up as a relative file name.
    EXPECT_TRUE(IL::hasURLScheme("C:\\x.png"));
    // Letters beyond ASCII count, and after the first letter digits and plus signs do too.
    EXPECT_TRUE(IL::hasURLScheme("\u00e9t\u00e9+1:x"));
    EXPECT_FALSE(IL::hasURLScheme("1http:x"));
    EXPECT_FALSE(IL::hasURLScheme(":x"));
    EXPECT_FALSE(IL::hasURLScheme("a b:x"));
    EXPECT_FALSE(IL::hasURLScheme("plain.png"));
    // The byte C3 opens a two-byte UTF-8 character, and "a" cannot continue it. The literal is
    // split so that the a is not taken as another hex digit.
    EXPECT_FALSE(IL::hasURLScheme("\xc3" "a:x.png"));
}

TEST(InlineLocalAssets, InsideTestComparesWholeComponents)
{
    // The folder counts as inside itself, and a trailing slash makes no difference.
    EXPECT_TRUE(IL::isInside("/a/doc", "/a/doc/"));
    EXPECT_TRUE(IL::isInside("/a/doc/x/../y.png", "/a/doc"));
    // A plain prefix comparison would accept this one, as "/a/docs" begins with "/a/doc".
    EXPECT_FALSE(IL::isInside("/a/docs/y.png", "/a/doc"));
    // The ".." is resolved before comparing, which moves the file out of the folder; two lines up
    // it cancels "x" and the file stays inside.
    EXPECT_FALSE(IL::isInside("/a/doc/../y.png", "/a/doc"));
}

TEST(InlineLocalAssets, SVGCheckIgnoresEntitiesAndStopsAtTheRoot)
{
    EXPECT_TRUE(IL::isSVGDocument(kSVG));
    // The check is done once the root element's name is known, so broken markup after it does not
    // matter.
    EXPECT_TRUE(IL::isSVGDocument("<svg>unclosed <broken"));
    EXPECT_FALSE(IL::isSVGDocument("not xml"));
    EXPECT_FALSE(IL::isSVGDocument(""));
    // The root's name must be svg exactly, not merely begin with it.
    EXPECT_FALSE(IL::isSVGDocument("<svgx/>"));
    // An external entity is neither fetched nor expanded; the root still counts.
    EXPECT_TRUE(IL::isSVGDocument("<!DOCTYPE svg [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><svg>&e;</svg>"));
}

TEST(InlineLocalAssets, PictureCheckDoesNotDecodeTheWholePicture)
{
    // 20000 x 20000 pixels in about 400 KB: decoding all of it takes more
    // than a gigabyte, which a preview of an untrusted folder must not spend.
    const std::string huge = sorvane::test::greyPNG(20000, 20000);
    // The picture has to pass as an ordinary file by size, so that its dimensions are what puts
    // the check to the test.
    ASSERT_LT(huge.size(), static_cast<std::size_t>(kFile));
    // The peak does not go down again, so it is read after the picture has been built; the
    // difference is what the check itself adds to it.
    const long before = sorvane::test::peakResidentKiB();
    EXPECT_TRUE(IL::isDisplayableImage(huge, "huge.png"));
    // The bound is 256 MiB, given in KiB. At one byte per pixel the decoded picture would already
    // take 400000000 bytes.
    EXPECT_LT(sorvane::test::peakResidentKiB() - before, 256L * 1024);

    EXPECT_TRUE(IL::isDisplayableImage(test::smallPNG(), "small.png"));
    // Eight bytes are just the PNG signature: the right start alone does not make a picture.
    EXPECT_FALSE(IL::isDisplayableImage(test::smallPNG().substr(0, 8), "cut.png"));
    EXPECT_FALSE(IL::isDisplayableImage("SECRET=1\n", "key.png"));
}

std::string run(const std::vector<std::string>& argv)
{
    return sorvane::test::runProgram(argv, sorvane::test::environmentWithout({})).out;
}

TEST(InlineLocalAssets, DataURIsDecodeToTheFileWithItsType)
{
    Folders folders;
    folders.write("doc/a.png", test::smallPNG());
    folders.write("doc/i.svg", kSVG);
    folders.write("doc/w.webp", webpPicture(false));
    folders.write("doc/p.avif", avifPicture());
    // Identifiers follow the order in the page, 0 to 3. The last tag already carries a cid:
    // reference to an attachment that does not exist, and both steps have to leave it alone.
    const IL::Result result = folders.run(
        "<img src=\"a.png\"><img src=\"i.svg\"><img src=\"w.webp\"><img src=\"p.avif\"><img src=\"cid:md-asset-9\">");
    const std::string page = IL::embedAsDataURIs(result.html, result.attachments);
    EXPECT_NE(page.find("<img src=\"cid:md-asset-9\">"), std::string::npos);

    for (const auto& [file, identifier] : {std::pair{"doc/a.png", 0}, std::pair{"doc/i.svg", 1},
                                           std::pair{"doc/w.webp", 2}, std::pair{"doc/p.avif", 3}}) {
        const std::filesystem::path original = folders.scratch / file;
        // The expected type comes from the file program, so it is independent of the code under
        // test. Its output ends in a newline, which is cut off below.
        const std::string mime = run({"/usr/bin/file", "--mime-type", "-b", original.string()});
        const std::string prefix = "data:" + mime.substr(0, mime.find('\n')) + ";base64,";
        // The four files have different types, so the first match for a prefix belongs to the file
        // at hand.
        std::size_t at = page.find(prefix);
        ASSERT_NE(at, std::string::npos) << file << " as " << prefix;
        at += prefix.size();
        // The encoded text runs up to the quote that closes the attribute.
        const std::string encoded = page.substr(at, page.find('"', at) - at);
        const auto encodedFile = folders.scratch.write("encoded-" + std::to_string(identifier), encoded);
        const auto decodedFile = folders.scratch / ("decoded-" + std::to_string(identifier));
        // The paths are passed as $0 and $1 and not pasted into the script, so the shell does not
        // interpret their characters.
        run({"/bin/sh", "-c", "base64 -d \"$0\" > \"$1\"", encodedFile.string(), decodedFile.string()});
        EXPECT_EQ(sorvane::test::readFile(decodedFile), sorvane::test::readFile(original)) << file;
    }
}

TEST(InlineLocalAssets, UnknownExtensionBecomesOctetStream)
{
    const std::map<std::string, IL::Attachment> attachments{{"md-asset-0", IL::Attachment{"abc", "zzqq"}}};
    // The three bytes of "abc" encode to the four characters YWJj without padding. The extension
    // selects the type, and one that is not known falls back to the general binary type.
    EXPECT_EQ(IL::embedAsDataURIs("<img src=\"cid:md-asset-0\">", attachments),
              "<img src=\"data:application/octet-stream;base64,YWJj\">");
}

}  // namespace
}  // namespace sorvane::glimpsa
