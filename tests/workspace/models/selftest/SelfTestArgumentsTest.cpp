/*
 * Checks how the self-test's launch options are read and how a double is written as text. Each
 * table row holds only the words after the program name and the self-test switch; one shared test
 * body adds those two, parses the whole list against a fixed default model folder and compares the
 * four parsed fields with the row.
 */
#include "workspace/models/selftest/ModelRuntimeSelfTest.h"
#include "workspace/models/selftest/SelfTestArguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

struct ArgumentsCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string modelDir;
    std::optional<std::string> seedDir;
    std::vector<std::string> roles;
    bool quit = false;
};

class SelfTestArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(SelfTestArgumentsTest, ParsesAsTheLaunchRulesSay) {
    const auto& c = GetParam();
    std::vector<std::string> arguments{"/usr/bin/sorvane", "--model-runtime-selftest"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const auto parsed = SelfTestArguments::parse(arguments, "/default/LocalModels");
    EXPECT_EQ(parsed.modelDir, c.modelDir);
    // A row without a seed folder must give an empty optional, not an empty path; the first branch
    // is built as an optional path so that both branches have one type.
    EXPECT_EQ(parsed.seedDir, c.seedDir ? std::optional<std::filesystem::path>(*c.seedDir) : std::nullopt);
    EXPECT_EQ(parsed.roleWords, c.roles);
    EXPECT_EQ(parsed.quitDuringGeneration, c.quit);
}

// Roles are split at commas only: ",caption,, embed," leaves "caption" and " embed" with its
// leading space. Where --quit-during-generation follows --seed-dir, the one word counts twice, as
// the folder and as the switch. Row names become test names, which GoogleTest wants in letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelfTestArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"NothingMore", {}, "/default/LocalModels", std::nullopt, {"embed", "generate"}},
        ArgumentsCase{"RolesLastCountsAsAbsent", {"--roles"}, "/default/LocalModels", std::nullopt, {"embed", "generate"}},
        ArgumentsCase{"FirstOccurrenceWins",
                      {"--model-dir", "a", "--model-dir", "b", "--seed-dir", "s"},
                      "a",
                      "s",
                      {"embed", "generate"}},
        ArgumentsCase{"EmptyPiecesDroppedNothingTrimmed",
                      {"--roles", ",caption,, embed,"},
                      "/default/LocalModels",
                      std::nullopt,
                      {"caption", " embed"}},
        ArgumentsCase{"AnOptionsValueMayLookLikeAnOption",
                      {"--seed-dir", "--quit-during-generation"},
                      "/default/LocalModels",
                      "--quit-during-generation",
                      {"embed", "generate"},
                      true},
        ArgumentsCase{"QuitAnywhere", {"--quit-during-generation", "--roles", "generate"}, "/default/LocalModels",
                      std::nullopt, {"generate"}, true}),
    [](const auto& info) { return info.param.name; });

TEST(ShortestDecimalTest, WritesTheShortestTextThatReadsBack) {
    const std::vector<std::pair<double, std::string>> cases{
        {2.0, "2.0"}, {0.125, "0.125"}, {0.1, "0.1"}, {1e-7, "1e-07"}, {0.048527356, "0.048527356"}, {1234567.0, "1234567.0"}};
    // 1234567.0 must not turn into an exponent, while 1e-7 does, with two exponent digits.
    for (const auto& [value, text] : cases) EXPECT_EQ(shortestDecimal(value), text) << value;
}

}  // namespace
}  // namespace sorvane::workspace
