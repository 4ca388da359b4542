#include "workspace/summaries/SummaryConfiguration.h"
#include "workspace/summaries/SummaryEndpointValidator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace sorvane::workspace {
namespace {

using Error = SummaryConfigError;

// ---- Generation part -----------------------------------------------------------

struct GenerationCase {
    const char* name;
    SummaryGenerationConfig config;
    std::optional<Error> error;
    const char* description;
};

SummaryGenerationConfig generation(std::int64_t lower, std::int64_t upper, std::string language = "简体中文",
                                   std::int64_t version = 1)
{
    return {std::move(language), {lower, upper}, version, SummaryProviderSelection::automatic};
}

class GenerationValidationTest : public testing::TestWithParam<GenerationCase> {};

TEST_P(GenerationValidationTest, ChecksInOrder)
{
    const auto& c = GetParam();
    auto result = c.config.validate();
    if (!c.error) {
        EXPECT_TRUE(result.ok()) << result.error().description();
        return;
    }
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), *c.error);
    EXPECT_EQ(result.error().description(), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GenerationValidationTest,
    testing::Values(
        GenerationCase{"defaults", SummaryGenerationConfig::defaultConfig(), std::nullopt, ""},
        GenerationCase{"widest", generation(1, 200), std::nullopt, ""},
        GenerationCase{"singleTop", generation(200, 200), std::nullopt, ""},
        GenerationCase{"singleBottom", generation(1, 1), std::nullopt, ""},
        GenerationCase{"lowerZero", generation(0, 50), Error(Error::LengthRangeInvalid{0, 50}),
                       "摘要长度配置超限：0–50 字，需在 1–200 字之间且下限不超过上限。"},
        GenerationCase{"upperTooHigh", generation(30, 201), Error(Error::LengthRangeInvalid{30, 201}),
                       "摘要长度配置超限：30–201 字，需在 1–200 字之间且下限不超过上限。"},
        GenerationCase{"reversed", generation(50, 30), Error(Error::LengthRangeInvalid{50, 30}),
                       "摘要长度配置超限：50–30 字，需在 1–200 字之间且下限不超过上限。"},
        GenerationCase{"blankLanguage", generation(30, 50, "  \n"), Error(Error::EmptyLanguage{}), "摘要输出语言不能为空。"},
        // Both wrong: the length is checked first.
        GenerationCase{"lengthBeforeLanguage", generation(0, 50, " "), Error(Error::LengthRangeInvalid{0, 50}),
                       "摘要长度配置超限：0–50 字，需在 1–200 字之间且下限不超过上限。"},
        GenerationCase{"versionZero", generation(30, 50, "简体中文", 0), Error(Error::InvalidPromptVersion{0}),
                       "提示词模板版本无效（0）。"},
        GenerationCase{"versionNegative", generation(30, 50, "English", -3), Error(Error::InvalidPromptVersion{-3}),
                       "提示词模板版本无效（-3）。"},
        GenerationCase{"languageBeforeVersion", generation(30, 50, "\t", 0), Error(Error::EmptyLanguage{}),
                       "摘要输出语言不能为空。"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Remote part ---------------------------------------------------------------

struct RemoteCase {
    const char* name;
    const char* baseURL;
    const char* model;
    double timeout;
    std::int64_t maxContent;
    // The expected failure: its full message, or empty when the value passes.
    const char* message;
};

RemoteSummaryProviderConfiguration remote(const RemoteCase& c)
{
    auto url = SummaryURL::parse(c.baseURL);
    EXPECT_TRUE(url) << c.baseURL;
    return {url.value_or(SummaryURL{}), c.model, {"app.summaries", "remote-api-key"}, c.timeout, c.maxContent};
}

std::string messageOf(const RemoteConfigurationError& error)
{
    if (const auto* failure = std::get_if<SummaryFailure>(&error)) {
        EXPECT_EQ(failure->code, SummaryFailureCode::insecureEndpoint);
        return failure->message;
    }
    return std::get<SummaryConfigError>(error).description();
}

class RemoteValidationTest : public testing::TestWithParam<RemoteCase> {};

TEST_P(RemoteValidationTest, ChecksInOrder)
{
    const auto& c = GetParam();
    auto result = remote(c).validate();
    if (std::string(c.message).empty()) {
        EXPECT_TRUE(result.ok()) << messageOf(result.error());
    } else {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(messageOf(result.error()), c.message);
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char* kInsecure = "服务地址必须使用 HTTPS（本地服务可用 http://localhost）。";

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoteValidationTest,
    testing::Values(
        RemoteCase{"https", "https://api.example.com/v1", "gpt", 60, 6000, ""},
        RemoteCase{"loopbackHttp", "http://localhost:11434/v1", "qwen", 60, 6000, ""},
        RemoteCase{"smallestTimeout", "https://api.example.com", "m", 0.001, 1, ""},
        RemoteCase{"largestContent", "https://api.example.com", "m", 1, 200000, ""},
        // The endpoint is looked at before the model.
        RemoteCase{"ftpBeforeModel", "ftp://files.example.com/", "", 60, 6000, kInsecure},
        RemoteCase{"plainHttpBeforeModel", "http://api.example.com/v1", " ", 60, 6000, kInsecure},
        RemoteCase{"blankModel", "https://api.example.com", " \n", 60, 6000, "模型名称不能为空。"},
        RemoteCase{"modelBeforeTimeout", "https://api.example.com", "", 0, 0, "模型名称不能为空。"},
        RemoteCase{"zeroTimeout", "https://api.example.com", "m", 0, 6000, "请求超时配置无效（0.0 秒），需大于 0。"},
        RemoteCase{"negativeTimeout", "https://api.example.com", "m", -5, 6000, "请求超时配置无效（-5.0 秒），需大于 0。"},
        RemoteCase{"nanTimeout", "https://api.example.com", "m", kNaN, 6000, "请求超时配置无效（nan 秒），需大于 0。"},
        RemoteCase{"timeoutBeforeContent", "https://api.example.com", "m", 0, 0, "请求超时配置无效（0.0 秒），需大于 0。"},
        RemoteCase{"contentZero", "https://api.example.com", "m", 1, 0, "发送内容上限配置超限（0），需在 1–200000 字符之间。"},
        RemoteCase{"contentOver", "https://api.example.com", "m", 1, 200001,
                   "发送内容上限配置超限（200001），需在 1–200000 字符之间。"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SummaryConfigErrorTest, TimeoutComparesNumerically)
{
    EXPECT_EQ(Error(Error::InvalidTimeout{0.0}), Error(Error::InvalidTimeout{-0.0}));
    EXPECT_NE(Error(Error::InvalidTimeout{kNaN}), Error(Error::InvalidTimeout{kNaN}));
    EXPECT_EQ(Error(Error::InvalidTimeout{1.25}).description(), "请求超时配置无效（1.25 秒），需大于 0。");
}

TEST(SummaryProviderSelectionTest, RawTextsAreCaseSensitive)
{
    for (auto selection : {SummaryProviderSelection::automatic, SummaryProviderSelection::localOnly,
                           SummaryProviderSelection::remoteOnly}) {
        EXPECT_EQ(summaryProviderSelectionFromRaw(rawValue(selection)), selection);
    }
    EXPECT_FALSE(summaryProviderSelectionFromRaw("Automatic"));
    EXPECT_FALSE(summaryProviderSelectionFromRaw("local"));
}

// ---- Loopback, endpoint and redirect rules -----------------------------------

struct HostCase {
    const char* host;
    bool loopback;
};

class LoopbackHostTest : public testing::TestWithParam<HostCase> {};

TEST_P(LoopbackHostTest, Recognises)
{
    EXPECT_EQ(SummaryEndpointValidator::isLoopbackHost(GetParam().host), GetParam().loopback) << GetParam().host;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoopbackHostTest,
                         testing::Values(HostCase{"localhost", true}, HostCase{"LOCALHOST", true},
                                         HostCase{"127.0.0.1", true}, HostCase{"127.10.20.30", true},
                                         HostCase{"127.255.255.255", true}, HostCase{"::1", true},
                                         HostCase{"[::1]", true}, HostCase{"127.1", false},
                                         HostCase{"127.0.0.256", false}, HostCase{"127.0.0.x", false},
                                         HostCase{"127.0.0.+1", false}, HostCase{"localhost.", false},
                                         HostCase{"0.0.0.0", false}, HostCase{"128.0.0.1", false},
                                         HostCase{"127.0.0.1.5", false}, HostCase{"", false},
                                         HostCase{"example.com", false}));

TEST(LoopbackHostTest, NoHostIsNotLoopback)
{
    EXPECT_FALSE(SummaryEndpointValidator::isLoopbackHost(std::nullopt));
}

struct EndpointCase {
    const char* url;
    bool valid;
};

class EndpointRuleTest : public testing::TestWithParam<EndpointCase> {};

TEST_P(EndpointRuleTest, HttpsOrLoopbackHttp)
{
    auto url = SummaryURL::parse(GetParam().url);
    ASSERT_TRUE(url) << GetParam().url;
    auto result = SummaryEndpointValidator::validate(*url);
    EXPECT_EQ(result.ok(), GetParam().valid) << GetParam().url;
    if (!result.ok()) {
        EXPECT_EQ(result.error(), (SummaryFailure{SummaryFailureCode::insecureEndpoint, kInsecure}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EndpointRuleTest,
                         testing::Values(EndpointCase{"https://api.example.com/v1", true},
                                         EndpointCase{"HTTPS://API.EXAMPLE.COM/v1", true},
                                         EndpointCase{"http://localhost:11434/v1", true},
                                         EndpointCase{"http://LOCALHOST:11434", true},
                                         EndpointCase{"http://127.0.0.1:8080/", true},
                                         EndpointCase{"http://[::1]:8000/v1", true},
                                         EndpointCase{"http://api.example.com/v1", false},
                                         EndpointCase{"http://0.0.0.0:8080/", false},
                                         EndpointCase{"http://127.0.0.256/", false},
                                         EndpointCase{"http://localhost./", false},
                                         EndpointCase{"ftp://files.example.com/", false}));

TEST(SummaryURLTest, RefusesWhatIsNotAnAbsoluteURL)
{
    EXPECT_FALSE(SummaryURL::parse("api.example.com/v1"));
    EXPECT_FALSE(SummaryURL::parse(""));
    std::string withNul = "https://a.example";
    withNul += '\0';
    withNul += ".evil.example/";
    EXPECT_FALSE(SummaryURL::parse(withNul));
}

// The host a check sees is the host libcurl connects to: it writes IPv4
// shorthand out in full, and keeps a name such as 127.0.0.256 as a name.
TEST(SummaryURLTest, HostAsLibcurlReadsIt)
{
    EXPECT_EQ(SummaryURL::parse("http://127.1:8080/")->host(), "127.0.0.1");
    EXPECT_EQ(SummaryURL::parse("http://127.0.0.256/")->host(), "127.0.0.256");
    EXPECT_EQ(SummaryURL::parse("http://[::1]:8000/")->host(), "[::1]");
    EXPECT_EQ(SummaryURL::parse("HTTPS://Example.COM/")->scheme(), "https");
}

TEST(SummaryURLTest, ResolvesReferencesAgainstItself)
{
    auto base = SummaryURL::parse("https://api.example.com/v1/chat/completions");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->resolving("/v2/models")->text(), "https://api.example.com/v2/models");
    EXPECT_EQ(base->resolving("models")->text(), "https://api.example.com/v1/chat/models");
    EXPECT_EQ(base->resolving("https://other.example/x")->host(), "other.example");
}

struct RedirectCase {
    const char* name;
    const char* from;
    const char* to;
    bool allowed;
};

class RedirectRuleTest : public testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectRuleTest, SameHostAndSecureOrLoopback)
{
    auto from = SummaryURL::parse(GetParam().from);
    auto to = SummaryURL::parse(GetParam().to);
    ASSERT_TRUE(from && to);
    EXPECT_EQ(SummaryEndpointValidator::isAllowedRedirect(*from, *to), GetParam().allowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectRuleTest,
    testing::Values(RedirectCase{"samePath", "https://api.example.com/v1", "https://api.example.com/v2", true},
                    RedirectCase{"otherPort", "https://api.example.com/v1", "https://api.example.com:8443/v1", true},
                    RedirectCase{"hostCase", "https://api.example.com/", "https://API.Example.com/", true},
                    RedirectCase{"toPlainHttp", "https://api.example.com/", "http://api.example.com/", false},
                    RedirectCase{"otherHost", "https://api.example.com/", "https://evil.example.com/", false},
                    RedirectCase{"loopbackPort", "http://localhost:11434/", "http://localhost:8080/", true},
                    RedirectCase{"loopbackToOther", "http://localhost:11434/", "http://127.0.0.1:11434/", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::workspace
