/*
 * Checks what the application makes of its launch arguments and open requests, and how the model
 * self-test mode turns a service's outcome into a status. The first two suites run tables of
 * inputs through one function each and compare the results. The round-trip test feeds the URL that
 * one function builds into the function that parses it, so the two must agree on escaping. The
 * last tests put a fake service behind the self-test mode, with its status or exception fixed at
 * construction.
 */
#include "app/core/RelaunchDocuments.h"
#include "app/launch/LaunchArguments.h"
#include "app/launch/ModelSelfTestLaunch.h"
#include "app/launch/OpenRequestTargets.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sorvane::app {
namespace {

struct SelfTestArgumentCase {
    std::string name;
    std::vector<std::string> arguments;
    bool selfTest;
};

class SelfTestArgumentTest : public ::testing::TestWithParam<SelfTestArgumentCase> {};

TEST_P(SelfTestArgumentTest, OnlyTheExactArgumentAnywhereCounts) {
    EXPECT_EQ(isModelRuntimeSelfTestLaunch(GetParam().arguments), GetParam().selfTest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelfTestArgumentTest,
    ::testing::Values(SelfTestArgumentCase{"Alone", {"sorvane", "--model-runtime-selftest"}, true},
                      SelfTestArgumentCase{"AmongOthers", {"sorvane", "--roles", "embed", "--model-runtime-selftest"}, true},
                      SelfTestArgumentCase{"WithValue", {"sorvane", "--model-runtime-selftest=x"}, false},
                      SelfTestArgumentCase{"Prefix", {"sorvane", "--model-runtime-self"}, false},
                      SelfTestArgumentCase{"ProgramPathOnly", {"/usr/bin/sorvane"}, false}),
    [](const auto& info) { return info.param.name; });

struct OpenTargetCase {
    std::string name;
    std::string request;
    std::optional<std::filesystem::path> expected;
};

class OpenTargetTest : public ::testing::TestWithParam<OpenTargetCase> {};

TEST_P(OpenTargetTest, NamesALocalPathOrNothing) {
    EXPECT_EQ(openRequestTargetPath(GetParam().request), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenTargetTest,
    ::testing::Values(OpenTargetCase{"AbsolutePath", "/home/a/notes.md", "/home/a/notes.md"},
                      OpenTargetCase{"FileUri", "file:///home/a/my%20notes.md", "/home/a/my notes.md"},
                      OpenTargetCase{"ProjectFolderUrl", "velmora://file/home/a/my%20notes", "/home/a/my notes"},
                      OpenTargetCase{"ProjectFolderUrlPercent", "velmora://file/tmp/100%25", "/tmp/100%"},
                      OpenTargetCase{"ProjectFolderUrlRelative", "velmora://filehome/a", std::nullopt},
                      OpenTargetCase{"ProjectFolderUrlEncodedNul", "velmora://file/tmp/a%00b", std::nullopt},
                      OpenTargetCase{"OtherScheme", "https://example.com/a.md", std::nullopt},
                      OpenTargetCase{"RelativePath", "notes.md", std::nullopt}),
    [](const auto& info) { return info.param.name; });

TEST(OpenTargetRoundTripTest, ARelaunchedFolderComesBackUnchanged) {
    // The last folder holds characters with a meaning in URLs: left unescaped, "#" or "?" would
    // end the path and "%" would start an escape.
    for (const std::filesystem::path folder : {"/tmp/plain", "/tmp/with space/和中文", "/tmp/odd#?%&'\"chars"}) {
        const auto url = projectFolderURLString(folder);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(openRequestTargetPath(*url), folder) << *url;
    }
}

class FixedStatusModels final : public ModelRuntimeServices {
public:
    explicit FixedStatusModels(std::int32_t status, bool throws = false) : status_(status), throws_(throws) {}
    asio::awaitable<std::int32_t> runModelRuntimeSelfTest(std::vector<std::string> arguments) override {
        received = arguments;
        // Thrown inside a coroutine, so it surfaces where the awaitable is awaited, not where this
        // method is called.
        if (throws_) throw std::runtime_error("no model");
        co_return status_;
    }
    asio::awaitable<void> prepareModelRuntimesForTermination() override { co_return; }

    std::vector<std::string> received;

private:
    std::int32_t status_;
    bool throws_;
};

TEST(ModelSelfTestLaunchTest, PassesTheArgumentsAndReturnsTheStatusUnchanged) {
    // 7 shows that a status is passed through and not reduced to 0 or 1.
    for (std::int32_t status : {0, 1, 7}) {
        FixedStatusModels models(status);
        const std::vector<std::string> arguments{"sorvane", "--model-runtime-selftest", "--roles", "embed"};
        EXPECT_EQ(runModelRuntimeSelfTestMode(models, arguments), status);
        EXPECT_EQ(models.received, arguments);
    }
}

TEST(ModelSelfTestLaunchTest, ASelfTestThatThrowsFails) {
    // Status 0 would come back as 0, so the expected 1 can come only from the exception.
    FixedStatusModels models(0, true);
    EXPECT_EQ(runModelRuntimeSelfTestMode(models, {"sorvane", "--model-runtime-selftest"}), 1);
}

}  // namespace
}  // namespace sorvane::app
