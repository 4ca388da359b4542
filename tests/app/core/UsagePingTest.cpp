#include "app/core/MachineInfo.h"
#include "app/core/UsagePing.h"

#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace sorvane::app {
namespace {

using namespace std::chrono;

WallClock::time_point utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0) {
    return sys_days(year_month_day(std::chrono::year(year), std::chrono::month(month), std::chrono::day(day))) +
           hours(hour) + minutes(minute) + seconds(second);
}

class ScopedLocale {
public:
    explicit ScopedLocale(const char* value) {
        if (const char* old = std::getenv("LC_ALL")) saved_ = old;
        ::setenv("LC_ALL", value, 1);
    }
    ~ScopedLocale() {
        if (saved_) ::setenv("LC_ALL", saved_->c_str(), 1);
        else ::unsetenv("LC_ALL");
    }

private:
    std::optional<std::string> saved_;
};

class UsagePingTest : public ::testing::Test {
protected:
    ApplicationInfo info() const {
        return ApplicationInfo{.shortVersionString = "1.2.3",
                               .analyticsProjectToken = " phc_testtoken\n",
                               .analyticsEndpoint = server_.origin()};
    }

    void capture(WallClock::time_point now, const ApplicationInfo& with) {
        captureDailyUsagePing(with, *defaults_, now, transport_);
        transport_.waitUntilIdle();
    }
    void capture(WallClock::time_point now) { capture(now, info()); }

    std::vector<nlohmann::json> events() {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : server_.requests()) bodies.push_back(nlohmann::json::parse(request.body));
        return bodies;
    }

    std::shared_ptr<platform::UserDefaults> defaults_ = platform::makeInMemoryDefaults();
    test::LoopbackHttpServer server_;
    CurlUsagePingTransport transport_;
};

TEST_F(UsagePingTest, firstActivationSendsOneEventAndMarksTheDay) {
    ScopedLocale locale("de_CH.UTF-8");
    const auto now = utc(2026, 12, 21, 10, 30);
    capture(now);

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/i/v0/e/");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
    EXPECT_EQ(requests[0].headers.count("cookie"), 0u);

    const auto id = defaults_->stringValue(kAnalyticsInstallationIDKey);
    ASSERT_TRUE(id);
    EXPECT_TRUE(isUuidString(*id));
    for (char c : *id) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << *id;

    const nlohmann::json expected{
        {"api_key", "phc_testtoken"},
        {"event", "app became active"},
        {"distinct_id", *id},
        {"properties",
         {{"$geoip_disable", true},
          {"$process_person_profile", false},
          {"app_version", "1.2.3"},
          {"os_major_version", *operatingSystemMajorVersion()},
          {"architecture", machineArchitecture()},
          {"locale_region", "CH"}}},
    };
    EXPECT_EQ(nlohmann::json::parse(requests[0].body), expected);
    EXPECT_EQ(requests[0].body, expected.dump()) << "written without formatting";
    EXPECT_EQ(defaults_->integerValue(kAnalyticsLastCaptureDayKey), usageDayNumber(now));
}

TEST_F(UsagePingTest, onePerUtcDayWithTheSameIdentifier) {
    capture(utc(2026, 12, 21, 0, 0, 0));
    capture(utc(2026, 12, 21, 23, 59, 59));
    EXPECT_EQ(server_.requests().size(), 1u);
    capture(utc(2026, 12, 22, 0, 0, 0));
    const auto sent = events();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["distinct_id"], sent[1]["distinct_id"]);
}

TEST_F(UsagePingTest, switchedOffSendsNothingUntilTurnedOn) {
    const auto now = utc(2026, 12, 21, 12);
    defaults_->setBool(kShareAnonymousUsageAnalyticsKey, false);
    capture(now);
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(defaults_->object(kAnalyticsLastCaptureDayKey));

    setUsageAnalyticsEnabled(true, info(), *defaults_, now, transport_);
    transport_.waitUntilIdle();
    EXPECT_EQ(server_.requests().size(), 1u);
    EXPECT_EQ(defaults_->boolValue(kShareAnonymousUsageAnalyticsKey), true);

    // Turning it off sends nothing and keeps the identifier.
    setUsageAnalyticsEnabled(false, info(), *defaults_, utc(2026, 12, 22), transport_);
    transport_.waitUntilIdle();
    EXPECT_EQ(server_.requests().size(), 1u);
    EXPECT_TRUE(defaults_->object(kAnalyticsInstallationIDKey));
}

TEST_F(UsagePingTest, storedIdentifierIsSentExactlyAsStored) {
    defaults_->setString(kAnalyticsInstallationIDKey, "0F8FAD5B-D9CB-469F-A165-70867728950E");
    capture(utc(2026, 12, 21));
    const auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["distinct_id"], "0F8FAD5B-D9CB-469F-A165-70867728950E");
}

TEST_F(UsagePingTest, malformedIdentifierIsReplacedByANewLowerCaseOne) {
    defaults_->setString(kAnalyticsInstallationIDKey, "not-a-uuid");
    const std::string id = usageAnalyticsInstallationID(*defaults_);
    EXPECT_TRUE(isUuidString(id));
    EXPECT_EQ(id, defaults_->stringValue(kAnalyticsInstallationIDKey));
    EXPECT_EQ(usageAnalyticsInstallationID(*defaults_), id);
}

TEST_F(UsagePingTest, regionlessLocaleSendsUnknown) {
    ScopedLocale locale("C.UTF-8");
    capture(utc(2026, 12, 21));
    const auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["properties"]["locale_region"], "unknown");
}

struct NotSentCase {
    const char* name;
    std::optional<std::string> token;
    std::optional<std::string> endpoint;  // "server" = the test server
    std::optional<std::string> version = "1.2.3";
};

class UsagePingNotSentTest : public UsagePingTest, public ::testing::WithParamInterface<NotSentCase> {};

TEST_P(UsagePingNotSentTest, nothingIsSentAndTheDayStaysUnmarked) {
    const NotSentCase& c = GetParam();
    ApplicationInfo with{.shortVersionString = c.version,
                         .analyticsProjectToken = c.token,
                         .analyticsEndpoint = c.endpoint == "server" ? std::optional(server_.origin()) : c.endpoint};
    capture(utc(2026, 12, 21), with);
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(defaults_->object(kAnalyticsLastCaptureDayKey));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsagePingNotSentTest,
    ::testing::Values(NotSentCase{"noTokenNoEndpoint", std::nullopt, std::nullopt},
                      NotSentCase{"noEndpoint", "phc_testtoken", std::nullopt},
                      NotSentCase{"noToken", std::nullopt, "server"},
                      NotSentCase{"tokenWithoutPrefix", "abc_testtoken", "server"},
                      NotSentCase{"blankToken", "  ", "server"},
                      NotSentCase{"plainHttpToARemoteHost", "phc_testtoken", "http://analytics.example"},
                      NotSentCase{"versionNotText", "phc_testtoken", "server", std::string("1.\xFF")}),
    [](const auto& info) { return std::string(info.param.name); });

struct DueCase {
    const char* name;
    std::optional<nlohmann::json> stored;
    bool due;
};

class UsageCaptureDueTest : public ::testing::TestWithParam<DueCase> {};

TEST_P(UsageCaptureDueTest, dueUnlessTodayIsStoredAsAnInteger) {
    const auto now = utc(2026, 12, 21, 8);
    const std::int64_t today = usageDayNumber(now);
    auto defaults = platform::makeInMemoryDefaults();
    if (GetParam().stored) {
        nlohmann::json value = *GetParam().stored;
        if (value == "today") value = today;
        if (value == "tomorrow") value = today + 1;
        if (value == "todayAsText") value = std::to_string(today);
        if (value == "todayAsFraction") value = double(today) + 0.5;
        defaults->set(kAnalyticsLastCaptureDayKey, value);
    }
    EXPECT_EQ(isUsageCaptureDue(now, *defaults), GetParam().due);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageCaptureDueTest,
                         ::testing::Values(DueCase{"absent", std::nullopt, true}, DueCase{"today", "today", false},
                                           DueCase{"future", "tomorrow", true},
                                           DueCase{"text", "todayAsText", true},
                                           DueCase{"fraction", "todayAsFraction", true},
                                           DueCase{"yesterday", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UsageDayNumberTest, daysTurnAtUtcMidnight) {
    EXPECT_EQ(usageDayNumber(utc(1970, 1, 1)), 0);
    EXPECT_EQ(usageDayNumber(utc(1970, 1, 1, 23, 59, 59)), 0);
    EXPECT_EQ(usageDayNumber(utc(1970, 1, 2)), 1);
    EXPECT_EQ(usageDayNumber(utc(1969, 12, 31, 23)), -1);
    EXPECT_EQ(usageDayNumber(utc(2026, 12, 21, 12)), 20808);
}

struct EndpointCase {
    const char* origin;
    std::optional<std::string> url;
};

class UsagePingEndpointTest : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(UsagePingEndpointTest, httpsOrLoopbackOriginOnly) {
    EXPECT_EQ(usagePingEndpointURL(GetParam().origin), GetParam().url) << GetParam().origin;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsagePingEndpointTest,
    ::testing::Values(EndpointCase{"https://eu.analytics.example", "https://eu.analytics.example/i/v0/e/"},
                      EndpointCase{" https://a.example:8443/ignored?x=1\n", "https://a.example:8443/i/v0/e/"},
                      EndpointCase{"http://127.0.0.1:8080", "http://127.0.0.1:8080/i/v0/e/"},
                      EndpointCase{"http://[::1]:9", "http://[::1]:9/i/v0/e/"},
                      EndpointCase{"http://analytics.example", std::nullopt},
                      EndpointCase{"https://user:secret@a.example", std::nullopt},
                      EndpointCase{"ftp://a.example", std::nullopt},
                      EndpointCase{"a.example", std::nullopt},
                      EndpointCase{"", std::nullopt}));

struct RegionCase {
    const char* locale;
    std::optional<std::string> region;
};

class LocaleRegionTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(LocaleRegionTest, regionOfAPosixLocaleName) {
    EXPECT_EQ(localeRegionFromName(GetParam().locale), GetParam().region) << GetParam().locale;
}

INSTANTIATE_TEST_SUITE_P(Cases, LocaleRegionTest,
                         ::testing::Values(RegionCase{"de_CH.UTF-8", "CH"}, RegionCase{"en_US", "US"},
                                           RegionCase{"zh_CN.GB18030", "CN"}, RegionCase{"sr_RS@latin", "RS"},
                                           RegionCase{"es_419.UTF-8", "419"}, RegionCase{"C.UTF-8", std::nullopt},
                                           RegionCase{"POSIX", std::nullopt}, RegionCase{"fr", std::nullopt},
                                           RegionCase{"en_", std::nullopt}));

}  // namespace
}  // namespace sorvane::app
