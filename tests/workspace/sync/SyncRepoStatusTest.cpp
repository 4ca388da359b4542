#include "workspace/sync/SyncRepoStatus.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

using namespace std::string_literals;

// Captured from git 2.39 (`status --porcelain=v2 --branch -z --untracked-files=all`).
const std::string freshRepository = "# branch.oid (initial)\0# branch.head main\0? notes one.md\0"s;
const std::string renameModifyUntracked =
    "# branch.oid 8d618b975ee6252be42c618f53af5eff891c883f\0# branch.head main\0"
    "2 R. N... 100644 100644 100644 61780798228d17af2d34fce4cfbdf35556832472 "
    "61780798228d17af2d34fce4cfbdf35556832472 R100 c.md\0b.md\0"
    "1 .M N... 100644 100644 100644 78981922613b2afb6025042ff6bd878ac1994e85 "
    "78981922613b2afb6025042ff6bd878ac1994e85 notes one.md\0? d/new.md\0"s;
const std::string conflicted =
    "# branch.oid 48a7dd8d891d704dafd1dc9c68e92485e40faaf8\0# branch.head main\0"
    "u UU N... 100644 100644 100644 100644 61780798228d17af2d34fce4cfbdf35556832472 "
    "b19a1e93bec1317dc6097229e12afaffbfa74dc2 950b81b7eee953d050aa05a641f8e056c85dd1bd c.md\0"s;

const std::string hash = "61780798228d17af2d34fce4cfbdf35556832472";

struct ParseCase {
    const char* name;
    std::string output;
    ParsedPorcelainStatus expected;
};

class PorcelainParse : public testing::TestWithParam<ParseCase> {};

TEST_P(PorcelainParse, ReadsHeadersAndRecords) {
    EXPECT_EQ(SyncRepoStatus::parsePorcelain(GetParam().output), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PorcelainParse,
    testing::Values(
        ParseCase{"freshRepository", freshRepository, {"main", false, true, {{"??", "notes one.md", std::nullopt}}}},
        ParseCase{"renameModifyUntracked",
                  renameModifyUntracked,
                  {"main",
                   false,
                   false,
                   {{"R ", "c.md", "b.md"}, {" M", "notes one.md", std::nullopt}, {"??", "d/new.md", std::nullopt}}}},
        ParseCase{"conflicted", conflicted, {"main", false, false, {{"UU", "c.md", std::nullopt}}}},
        ParseCase{"detached", "# branch.oid " + hash + "\0# branch.head (detached)\0"s, {std::nullopt, true, false, {}}},
        ParseCase{"bareHeadHeaderIsEmptyBranch", "# branch.head\0"s, {"", false, false, {}}},
        ParseCase{"upstreamHeadersIgnored",
                  "# branch.head main\0# branch.upstream origin/main\0# branch.ab +1 -2\0"s,
                  {"main", false, false, {}}},
        ParseCase{"renameAtEndHasNoOrigin",
                  "2 R. N... 100644 100644 100644 " + hash + " " + hash + " R100 new name.md",
                  {std::nullopt, false, false, {{"R ", "new name.md", std::nullopt}}}},
        ParseCase{"shortRecordAndIgnoredSkipped",
                  "1 .M N... 100644 a.md\0! build/out\0? \0? kept.md\0"s,
                  {std::nullopt, false, false, {{"??", "kept.md", std::nullopt}}}},
        ParseCase{"malformedRenameStillConsumesOrigin", "2 R. short\0origin.md\0? x.md\0"s,
                  {std::nullopt, false, false, {{"??", "x.md", std::nullopt}}}},
        ParseCase{"invalidUtf8Replaced", "? caf\xe9.md\0"s,
                  {std::nullopt, false, false, {{"??", "caf\xEF\xBF\xBD.md", std::nullopt}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PorcelainFilters, SeparateUnmergedStagedAndUntracked) {
    SyncRepoStatus status;
    status.changes = {{" M", "worktree.md", std::nullopt}, {"M ", "staged.md", std::nullopt},
                      {"UU", "both.md", std::nullopt},    {"AA", "added.md", std::nullopt},
                      {"??", "new.md", std::nullopt},     {"R ", "to.md", "from.md"}};
    std::vector<std::string> unmerged, staged;
    for (const auto& change : status.unmergedChanges()) unmerged.push_back(change.path);
    for (const auto& change : status.stagedChanges()) staged.push_back(change.path);
    EXPECT_EQ(unmerged, (std::vector<std::string>{"both.md", "added.md"}));
    EXPECT_EQ(staged, (std::vector<std::string>{"staged.md", "to.md"}));
}

}  // namespace
}  // namespace sorvane::workspace
