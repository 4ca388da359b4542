/*
 * Checks how the model catalog is located, read and validated, and how an entry becomes a download
 * address or JSON. Tests of the shipped data share one catalog, which builtIn() loads on first
 * use; the validation tests build small lists with catalogWith(). Loading and the path lookup
 * return either a value or a LocalModelCatalogError, so the tests look at which of the two they
 * hold. The order of the entries and of the files within them is part of what is checked.
 */
#include "workspace/models/LocalModelCatalog.h"

#include "platform/paths/ResourcePaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sorvane::workspace {
namespace {

// Loads the catalog once and returns a reference to it, so pointers to its entries stay the same
// from call to call. If loading failed, each call adds a test failure and returns an empty
// catalog, and the callers then stop at their own size or null checks.
const LocalModelCatalog& builtIn() {
    static const LocalModelCatalogResult result = loadLocalModelCatalog(platform::resourcePath("models/catalog.json"));
    if (auto* error = std::get_if<LocalModelCatalogError>(&result)) ADD_FAILURE() << error->message;
    static const LocalModelCatalog empty;
    return std::holds_alternative<LocalModelCatalog>(result) ? std::get<LocalModelCatalog>(result) : empty;
}

TEST(LocalModelCatalogTest, builtInCatalogHasTheThreePinnedModels) {
    struct Expected {
        LocalModelRole role;
        const char* repository;
        const char* revision;
        bool isOptional;
        std::size_t files;
        std::int64_t total;
    };
    // Listed in the order of allLocalModelRoles, because the loop below compares both by index.
    // The last number is the sum of the file sizes in bytes.
    const Expected expected[] = {
        {LocalModelRole::textEmbedding, "mlx-community/Qwen3-Embedding-0.6B-4bit-DWQ",
         "6c3ae70858513f1a78e9cdca3cae330d9075cd2a", false, 10, 349'558'958},
        {LocalModelRole::textSummary, "mlx-community/Qwen3-1.7B-4bit", "3b1b1768f8f8cf8351c712464f906e86c2b8269e", false, 8,
         982'341'391},
        {LocalModelRole::mediaCaption, "mlx-community/Qwen3-VL-2B-Instruct-4bit",
         "9c4f5209e57b31f4b9dfba735de3fb983739c9cc", true, 13, 1'796'349'752},
    };
    const auto& descriptors = builtIn().descriptors();
    // Stops the test on any other size, since the loop reads three entries by index.
    ASSERT_EQ(descriptors.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].repository);
        const auto& descriptor = descriptors[i];
        EXPECT_EQ(descriptor.role, allLocalModelRoles[i]);
        EXPECT_EQ(descriptor.role, expected[i].role);
        EXPECT_EQ(descriptor.repository, expected[i].repository);
        EXPECT_EQ(descriptor.revision, expected[i].revision);
        EXPECT_EQ(descriptor.license, "Apache-2.0");
        EXPECT_EQ(descriptor.isOptional, expected[i].isOptional);
        EXPECT_FALSE(descriptor.downloadBaseURL);
        EXPECT_EQ(descriptor.files.size(), expected[i].files);
        EXPECT_EQ(descriptor.totalBytes(), expected[i].total);
        // Compares addresses: the lookup returns a pointer into the catalog's own list and not to
        // a copy.
        EXPECT_EQ(builtIn().descriptor(expected[i].role), &descriptor);
        // The lists keep their order: the tokenizer's settings before the tokenizer.
        std::size_t settings = 0, tokenizer = 0;
        for (std::size_t f = 0; f < descriptor.files.size(); ++f) {
            if (descriptor.files[f].name == "tokenizer_config.json") settings = f;
            if (descriptor.files[f].name == "tokenizer.json") tokenizer = f;
        }
        // When neither name is in the list, both positions stay 0 and this fails, so it does not
        // pass on a list without a tokenizer.
        EXPECT_LT(settings, tokenizer);
    }
}

TEST(LocalModelCatalogTest, hubURLsPutThePinnedRevisionBetweenResolveAndTheName) {
    const auto& catalog = builtIn();
    const auto* embedding = catalog.descriptor(LocalModelRole::textEmbedding);
    const auto* summary = catalog.descriptor(LocalModelRole::textSummary);
    // The lookup gives a pointer, which must not be null before the lines below use it.
    ASSERT_TRUE(embedding && summary);
    EXPECT_EQ(embedding->hubFileURL(embedding->files.front()),
              "https://huggingface.co/mlx-community/Qwen3-Embedding-0.6B-4bit-DWQ/resolve/"
              "6c3ae70858513f1a78e9cdca3cae330d9075cd2a/added_tokens.json");
    // The file passed in is made up on the spot. The address uses its name only, so neither the
    // size nor the absent digest matters.
    EXPECT_EQ(summary->hubFileURL({"config.json", 937, std::nullopt}),
              "https://huggingface.co/mlx-community/Qwen3-1.7B-4bit/resolve/3b1b1768f8f8cf8351c712464f906e86c2b8269e/config.json");

    LocalModelDescriptor mirrored = *summary;
    // The base ends in a slash, and the file name is joined to it with a single one. Repository
    // and revision do not appear in a mirror's address.
    mirrored.downloadBaseURL = "http://127.0.0.1:8080/files/";
    EXPECT_EQ(mirrored.sourceURL({"config.json", 937, std::nullopt}), "http://127.0.0.1:8080/files/config.json");
    // Without a base of its own, a descriptor falls back to the hub address.
    EXPECT_EQ(summary->sourceURL({"config.json", 937, std::nullopt}), summary->hubFileURL({"config.json", 937, std::nullopt}));
}

TEST(LocalModelCatalogTest, rolesDecodeFromTheirExactRawValueOnly) {
    for (auto role : allLocalModelRoles) EXPECT_EQ(localModelRoleFromRaw(rawValue(role)), role);
    // Wrong capitals, a trailing space and an unknown word are all refused, so the text is neither
    // trimmed nor matched without regard to case.
    for (const char* text : {"", "TextEmbedding", "textembedding", "textSummary ", "caption"}) {
        EXPECT_FALSE(localModelRoleFromRaw(text)) << '"' << text << '"';
    }
}

TEST(LocalModelCatalogTest, descriptorCodingKeepsAbsentFieldsAbsent) {
    // The first file has no digest and the second has one, so a single round trip covers both
    // forms.
    LocalModelDescriptor descriptor{LocalModelRole::textSummary,
                                    "owner/name",
                                    std::string(40, 'a'),
                                    "MIT",
                                    {{"config.json", 12, std::nullopt}, {"model.bin", 34, std::string(64, 'b')}},
                                    true,
                                    std::nullopt};
    const std::string json = encodeLocalModelDescriptor(descriptor);
    // An absent base is left out of the JSON altogether and not written as null.
    EXPECT_EQ(json.find("downloadBaseURL"), std::string::npos);
    EXPECT_EQ(decodeLocalModelDescriptor(json), descriptor);

    // With the base set, it has to survive the round trip as well.
    descriptor.downloadBaseURL = "https://mirror.example/models";
    EXPECT_EQ(decodeLocalModelDescriptor(encodeLocalModelDescriptor(descriptor)), descriptor);

    EXPECT_FALSE(decodeLocalModelDescriptor(
        R"({"role":"textSummary","repository":"o/n","revision":"r","license":"MIT","files":[]})"))
        << "isOptional is required";
    // All the required fields are present here, so the unknown role name is the only reason for
    // the refusal.
    EXPECT_FALSE(decodeLocalModelDescriptor(
        R"({"role":"summary","repository":"o/n","revision":"r","license":"MIT","files":[],"isOptional":false})"));
}

// Builds a list with one entry and one file. The values are pasted in without JSON escaping, so a
// caller has to escape a backslash itself. digestField follows the size directly and must be empty
// or begin with a comma.
std::string catalogWith(const std::string& repository, const std::string& revision, const std::string& fileName,
                        const std::string& digestField) {
    return R"([{"role":"textSummary","repository":")" + repository + R"(","revision":")" + revision +
           R"(","license":"MIT","isOptional":false,"files":[{"name":")" + fileName + R"(","sizeBytes":5)" + digestField +
           "}]}]";
}

TEST(LocalModelCatalogTest, everyLoadedCatalogIsChecked) {
    const std::string revision(40, 'c');
    // Starts with the comma that separates it from the size field before it.
    const std::string digest = R"(,"sha256":")" + std::string(64, 'd') + "\"";
    struct Case {
        const char* name;
        std::string json;
        const char* complaint;  // empty: accepted
    };
    // The entries built with catalogWith spoil one field at a time, so the complaint can only be
    // about that field. A revision must be a full hash in lower case: both "main" and forty
    // capital letters are refused. The doubled backslash is one backslash after parsing. Entries
    // are counted from 1 in the messages, hence "entry 1" for the first.
    const Case cases[] = {
        {"valid", catalogWith("owner/name", revision, "config.json", digest), ""},
        {"validWithoutDigest", catalogWith("owner/name", revision, "config.json", ""), ""},
        {"parentFileName", catalogWith("owner/name", revision, "../x", digest), "file name \"../x\""},
        {"slashInFileName", catalogWith("owner/name", revision, "sub/x", digest), "file name"},
        {"backslashInFileName", catalogWith("owner/name", revision, R"(a\\b)", digest), "file name"},
        {"emptyFileName", catalogWith("owner/name", revision, "", digest), "file name"},
        {"onePieceRepository", catalogWith("name", revision, "config.json", digest), "repository"},
        {"threePieceRepository", catalogWith("a/b/c", revision, "config.json", digest), "repository"},
        {"dotPieceRepository", catalogWith("owner/..", revision, "config.json", digest), "repository"},
        {"branchRevision", catalogWith("owner/name", "main", "config.json", digest), "revision"},
        {"upperCaseRevision", catalogWith("owner/name", std::string(40, 'C'), "config.json", digest), "revision"},
        {"shortDigest", catalogWith("owner/name", revision, "config.json", R"(,"sha256":"abc")"), "digest"},
        {"notJSON", "[{", "not JSON"},
        {"notAList", "{}", "not a list"},
        {"missingField", R"([{"role":"textSummary"}])", "entry 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parseLocalModelCatalog(c.json, "test.json");
        // The first character of an empty text is its terminating zero, so this picks out the
        // cases that must be accepted.
        if (*c.complaint == 0) {
            EXPECT_TRUE(std::holds_alternative<LocalModelCatalog>(result));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<LocalModelCatalogError>(result));
        const auto& message = std::get<LocalModelCatalogError>(result).message;
        // The message has to name the source given as the second argument as well as the reason.
        EXPECT_NE(message.find("test.json"), std::string::npos) << message;
        EXPECT_NE(message.find(c.complaint), std::string::npos) << message;
    }
}

TEST(LocalModelCatalogTest, theOverrideMustBeAnAbsolutePath) {
    test::TempDir folder;
    const auto file = folder.write("catalog.json", catalogWith("owner/name", std::string(40, 'e'), "a.bin", ""));
    ::setenv("SORVANE_MODEL_CATALOG", file.c_str(), 1);
    // The variable is read on each call, which lets one test go through an absolute path, a
    // relative one and none at all.
    const auto path = localModelCatalogPath();
    ASSERT_TRUE(std::holds_alternative<std::filesystem::path>(path));
    EXPECT_EQ(std::get<std::filesystem::path>(path), file);
    ::setenv("SORVANE_MODEL_CATALOG", "relative/catalog.json", 1);
    // A relative path is an error and does not fall back to the built-in catalog.
    EXPECT_TRUE(std::holds_alternative<LocalModelCatalogError>(localModelCatalogPath()));
    ::unsetenv("SORVANE_MODEL_CATALOG");
    EXPECT_EQ(std::get<std::filesystem::path>(localModelCatalogPath()), platform::resourcePath("models/catalog.json"));
    // A file that does not exist gives an error too, and not an empty catalog.
    EXPECT_TRUE(std::holds_alternative<LocalModelCatalogError>(loadLocalModelCatalog(folder / "missing.json")));
}

}  // namespace
}  // namespace sorvane::workspace
