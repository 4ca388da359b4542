#include "workspace/sync/SyncRedactor.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

struct SecretsCase {
    const char* name;
    const char* remote;
    std::optional<SyncCredential> credential;
    std::vector<std::string> secrets;
};

class RedactorSecrets : public testing::TestWithParam<SecretsCase> {};

TEST_P(RedactorSecrets, CollectsTheCredentialThenTheAddressSecrets) {
    SyncRedactor redactor(GetParam().remote, GetParam().credential);
    EXPECT_EQ(redactor.secrets(), GetParam().secrets);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactorSecrets,
    testing::Values(
        SecretsCase{"credentialPassword", "https://example.org/r.git", SyncCredential{"x-access-token", "tok"}, {"tok"}},
        SecretsCase{"emptyPasswordAddsNothing", "https://example.org/r.git", SyncCredential{"x-access-token", ""}, {}},
        SecretsCase{"addressUserAndPassword", "https://ann:pw1@example.org/r.git", SyncCredential{"x", "tok"},
                    {"tok", "pw1", "ann:pw1"}},
        SecretsCase{"addressUserOnly", "https://ann@example.org/r.git", std::nullopt, {}},
        SecretsCase{"percentEncodedPasswordBothForms", "https://ann:p%40ss@example.org/r", std::nullopt,
                    {"p@ss", "p%40ss", "ann:p%40ss"}},
        SecretsCase{"scpLikeHasNone", "git@example.org:owner/r.git", std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RedactCase {
    const char* name;
    std::string text;
    std::string redacted;
};

class RedactText : public testing::TestWithParam<RedactCase> {};

TEST_P(RedactText, HidesSecretsAndAddressCredentials) {
    SyncRedactor redactor("https://example.org/r.git", SyncCredential{"x-access-token", "s3cr3t"});
    EXPECT_EQ(redactor.redact(GetParam().text), GetParam().redacted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactText,
    testing::Values(
        RedactCase{"secretAnywhere", "token s3cr3t and s3cr3t", "token «redacted» and «redacted»"},
        RedactCase{"secretIsCaseSensitive", "S3CR3T", "S3CR3T"},
        RedactCase{"userinfoInHttps", "fatal: https://u:other@host/x", "fatal: https://«redacted»@host/x"},
        RedactCase{"userOnlyInHttp", "http://bob@host/x", "http://«redacted»@host/x"},
        RedactCase{"upperCaseScheme", "HTTPS://u:t@host/x", "HTTPS://«redacted»@host/x"},
        RedactCase{"scpLikeUnchanged", "git@host:owner/r.git", "git@host:owner/r.git"},
        RedactCase{"sshSchemeUnchanged", "ssh://git@host/r.git", "ssh://git@host/r.git"},
        RedactCase{"stopsAtQuote", "'https://a'@b", "'https://a'@b"},
        RedactCase{"plainText", "nothing here", "nothing here"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RedactCommand, RedactsEachArgumentShowsLineFeedsAndJoinsWithSpaces) {
    SyncRedactor redactor("https://example.org/r.git", SyncCredential{"x", "tok"});
    EXPECT_EQ(redactor.redactCommand({"commit", "-m", "two\nlines tok"}), "commit -m two\\nlines «redacted»");
    EXPECT_EQ(redactor.redactCommand({"clone", "--", "https://u:p@h/r"}), "clone -- https://«redacted»@h/r");
    EXPECT_EQ(redactor.redactCommand({}), "");
}

struct OutputCase {
    const char* name;
    std::string bytes;
    std::string expected;
};

class RedactOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(RedactOutput, DecodesRedactsCutsAndTrims) {
    SyncRedactor redactor("https://example.org/r.git", SyncCredential{"x", "tok"});
    EXPECT_EQ(redactor.redactOutput(GetParam().bytes, 1500), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedactOutput,
    testing::Values(OutputCase{"longIsCut", std::string(2000, 'e'), std::string(1500, 'e') + "…"},
                    OutputCase{"exactlyTheLimitIsKept", std::string(1500, 'e'), std::string(1500, 'e')},
                    OutputCase{"graphemesCountNotBytes", [] {
                                   std::string s;
                                   for (int i = 0; i < 1501; ++i) s += "é";
                                   return s;
                               }(),
                               [] {
                                   std::string s;
                                   for (int i = 0; i < 1500; ++i) s += "é";
                                   return s + "…";
                               }()},
                    OutputCase{"onlyWhiteSpace", " \n\t \r\n", ""},
                    OutputCase{"trimmed", "\n  fatal: tok rejected \n", "fatal: «redacted» rejected"},
                    OutputCase{"invalidUtf8Replaced", "bad \xff byte", "bad \xEF\xBF\xBD byte"}),
    [](const auto& info) { return std::string(info.param.name); });

// The secret is hidden before the cut, so a secret straddling the limit
// never leaves half of itself behind.
TEST(RedactOutput, RedactsBeforeCutting) {
    SyncRedactor redactor("https://example.org/r.git", SyncCredential{"x", "abcdefgh"});
    auto text = std::string(1496, 'x') + "abcdefgh";
    EXPECT_EQ(redactor.redactOutput(text, 1500), std::string(1496, 'x') + "«red…");
}

TEST(RedactorWithoutSecrets, StillScrubsAddressCredentials) {
    SyncRedactor local;
    EXPECT_TRUE(local.secrets().empty());
    EXPECT_EQ(local.redact("https://anything@host"), "https://«redacted»@host");
}

}  // namespace
}  // namespace sorvane::workspace
