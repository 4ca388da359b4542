/*
 * Checks the conversions between file paths, md-asset addresses and relative links, as text in and
 * text out. Three tables share one case type: folder to base address, address to file path, and
 * path to encoded link. The two encoders differ in what they escape, so a row valid for one need
 * not hold for the other. Decoding a link path and finding the path from a document to a target
 * are checked apart.
 */
#include "preview/core/AssetURLs.h"

#include <gtest/gtest.h>

using namespace sorvane::preview;

namespace {

struct TextCase {
    const char* name;
    const char* input;
    // Empty where the conversion must refuse the input.
    std::optional<std::string> expected;
};

// Serves as the name generator of three suites. GoogleTest wants names that are unique within a
// suite and made of letters, digits and underscores, hence the separate name field.
std::string caseName(const testing::TestParamInfo<TextCase>& info) { return info.param.name; }

class AssetBase : public testing::TestWithParam<TextCase> {};

TEST_P(AssetBase, IsTheEncodedFolderWithTrailingSlash) {
    EXPECT_EQ(assetBaseURLString(GetParam().input), GetParam().expected);
}

// The folder always ends in exactly one slash, and the root stays a single one. Dot segments are
// resolved first: "/a/./b/../c" becomes "/a/c/". Characters that would start a query, a fragment
// or an escape are encoded, while parentheses and ";" stay, unlike in link paths below.
INSTANTIATE_TEST_SUITE_P(, AssetBase,
                         testing::Values(TextCase{"Space", "/Users/ann/My Notes", "md-asset:///Users/ann/My%20Notes/"},
                                         TextCase{"Root", "/", "md-asset:///"},
                                         TextCase{"TrailingSlashKept", "/a/b/", "md-asset:///a/b/"},
                                         TextCase{"DotSegments", "/a/./b/../c", "md-asset:///a/c/"},
                                         TextCase{"PathCharactersKept", "/a(1);x", "md-asset:///a(1);x/"},
                                         TextCase{"Reserved", "/a#b?c%d", "md-asset:///a%23b%3Fc%25d/"},
                                         TextCase{"NonASCII", "/Notizen/Grüße", "md-asset:///Notizen/Gr%C3%BC%C3%9Fe/"}),
                         caseName);

class AssetToFile : public testing::TestWithParam<TextCase> {};

TEST_P(AssetToFile, MapsOnlyHostlessAssetURLs) {
    auto file = fileURL(GetParam().input);
    // With an expected path the comparison also fails when nothing came back. Without one, a
    // result that did come back is printed.
    if (GetParam().expected)
        EXPECT_EQ(file, std::filesystem::path(*GetParam().expected));
    else
        EXPECT_FALSE(file) << *file;
}

// The scheme must match in lower case, and a host or a bare root is refused. An address under
// "/__vendor/" maps to a path like the others, so callers have to pick out library requests
// themselves. An encoded NUL is refused, since it would cut the path short in a C call.
INSTANTIATE_TEST_SUITE_P(
    , AssetToFile,
    testing::Values(TextCase{"Decoded", "md-asset:///Users/ann/My%20Notes/x.png", "/Users/ann/My Notes/x.png"},
                    TextCase{"Standardized", "md-asset:///x/../y.png", "/y.png"},
                    TextCase{"QueryAndFragmentIgnored", "md-asset:///a/b.png?v=2#top", "/a/b.png"},
                    TextCase{"NoAuthority", "md-asset:/a/b.png", "/a/b.png"},
                    TextCase{"Vendor", "md-asset:///__vendor/katex.min.js", "/__vendor/katex.min.js"},
                    TextCase{"WithHost", "md-asset://example.com/a.png", std::nullopt},
                    TextCase{"RootOnly", "md-asset:///", std::nullopt},
                    TextCase{"NoPath", "md-asset://", std::nullopt},
                    TextCase{"RelativePath", "md-asset:a.png", std::nullopt},
                    TextCase{"FileScheme", "file:///a.png", std::nullopt},
                    TextCase{"SchemeCase", "MD-ASSET:///a.png", std::nullopt},
                    // A "%" that starts no escape is a "%" of the name, as a browser reads it.
                    TextCase{"LonePercentKept", "md-asset:///a%zz.png", "/a%zz.png"},
                    TextCase{"PercentBeforeAnEscape", "md-asset:///n/50%%20off.png", "/n/50% off.png"},
                    TextCase{"PercentAtTheEnd", "md-asset:///n/100%", "/n/100%"},
                    TextCase{"EncodedNul", "md-asset:///a%00.png", std::nullopt}),
    caseName);

class LinkPathEncoding : public testing::TestWithParam<TextCase> {};

// Slashes separate the pieces and are kept, so empty pieces and a trailing slash survive.
TEST_P(LinkPathEncoding, EncodesEachPiece) { EXPECT_EQ(percentEncodeLinkPath(GetParam().input), GetParam().expected); }

// Input is taken as a plain name, so an existing "%20" becomes "%2520". Only the first colon of a
// scheme-like first piece is encoded: "v2.a+b-c:x:y" keeps its second. A scheme cannot start with
// a digit, so "2024:notes" is left alone.
INSTANTIATE_TEST_SUITE_P(
    , LinkPathEncoding,
    testing::Values(TextCase{"SpaceAndParentheses", "My Trip-pictures/1 (copy).png", "My%20Trip-pictures/1%20%28copy%29.png"},
                    TextCase{"EmptyPiecesSurvive", "/a//b/", "/a//b/"},
                    TextCase{"PercentEncodedAgain", "a%20b.png", "a%2520b.png"},
                    TextCase{"KeptCharacters", "a-._~!$&'*+,:=@z", "a-._~!$&'*+,:=@z"},
                    TextCase{"Encoded", "a;b?c#d[e]", "a%3Bb%3Fc%23d%5Be%5D"},
                    TextCase{"NonASCII", "图片/1.png", "%E5%9B%BE%E7%89%87/1.png"},
                    // A first piece that reads as "scheme:" would turn the
                    // relative path into an address of that scheme.
                    TextCase{"SchemeLikeFirstPiece", "Re:Trip-pictures/1.png", "Re%3ATrip-pictures/1.png"},
                    TextCase{"SchemeCharactersBeforeTheColon", "v2.a+b-c:x:y/1.png", "v2.a+b-c%3Ax:y/1.png"},
                    TextCase{"ColonAfterADigitFirst", "2024:notes/1.png", "2024:notes/1.png"},
                    TextCase{"ColonInALaterPiece", "Trip-pictures/Re:1.png", "Trip-pictures/Re:1.png"}),
    caseName);

// Decoding does not fail: a "%" without two hex digits stays as it is and reading goes on after
// it, so "%zz%41" gives "%zzA".
TEST(LinkPathDecoding, DecodesWellFormedEscapesOnly) {
    EXPECT_EQ(percentDecodeLinkPath("My%20Trip/1%28a%29.png"), "My Trip/1(a).png");
    EXPECT_EQ(percentDecodeLinkPath("100%.png"), "100%.png");
    EXPECT_EQ(percentDecodeLinkPath("a%2"), "a%2");
    EXPECT_EQ(percentDecodeLinkPath("%zz%41"), "%zzA");
}

struct RelativeCase {
    const char* name;
    const char* document;
    const char* target;
    std::optional<std::string> expected;
};

class RelativePath : public testing::TestWithParam<RelativeCase> {};

// The start is the folder that holds the document, not the document's own path.
TEST_P(RelativePath, FromTheDocumentsFolder) {
    EXPECT_EQ(relativeFilePath(GetParam().document, GetParam().target), GetParam().expected);
}

// For "/a/b/doc.md" and "/a/c/x.png" the shared part is "/a": one step up from "b", then down to
// "c/x.png". The document's own folder gives an empty string, which is a result and not a refusal.
// Refused are the document itself, a path below it as if it were a folder, and a relative document
// path.
INSTANTIATE_TEST_SUITE_P(
    , RelativePath,
    testing::Values(RelativeCase{"PictureFolder", "/Users/ann/Notes/Trip.md", "/Users/ann/Notes/Trip-pictures/1.png",
                                 "Trip-pictures/1.png"},
                    RelativeCase{"Sibling", "/a/b/doc.md", "/a/c/x.png", "../c/x.png"},
                    RelativeCase{"Root", "/a/b/doc.md", "/x.png", "../../x.png"},
                    RelativeCase{"OwnFolder", "/a/b/doc.md", "/a/b", ""},
                    RelativeCase{"Standardized", "/a/./b/doc.md", "/a/b/../b/p/1.png", "p/1.png"},
                    RelativeCase{"DocumentItself", "/a/b/doc.md", "/a/b/doc.md", std::nullopt},
                    RelativeCase{"InsideFolderNamedLikeDocument", "/a/b/doc.md", "/a/b/doc.md/x.png", std::nullopt},
                    RelativeCase{"RelativeInput", "doc.md", "/a/x.png", std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
