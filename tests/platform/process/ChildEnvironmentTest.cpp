#include "platform/process/ChildEnvironment.h"

#include <gtest/gtest.h>

namespace sorvane::platform {
namespace {

struct ScrubCase {
    const char* name;
    bool scrubbed;
};

class GitVariableScrub : public testing::TestWithParam<ScrubCase> {};

TEST_P(GitVariableScrub, DropsRepositoryIdentityAndTraceVariables) {
    EXPECT_EQ(isScrubbedGitVariable(GetParam().name), GetParam().scrubbed) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, GitVariableScrub,
                         testing::Values(ScrubCase{"GIT_DIR", true}, ScrubCase{"GIT_WORK_TREE", true},
                                         ScrubCase{"GIT_INDEX_FILE", true}, ScrubCase{"GIT_COMMON_DIR", true},
                                         ScrubCase{"GIT_CONFIG_PARAMETERS", true},
                                         ScrubCase{"GIT_CONFIG_COUNT", true}, ScrubCase{"GIT_CONFIG_KEY_0", true},
                                         ScrubCase{"GIT_AUTHOR_NAME", true}, ScrubCase{"GIT_COMMITTER_DATE", true},
                                         ScrubCase{"GIT_TRACE", true}, ScrubCase{"GIT_TRACE_PACKET", true},
                                         // Variables the runner itself or the user's setup relies on.
                                         ScrubCase{"GIT_ASKPASS", false}, ScrubCase{"GIT_SSL_CAINFO", false},
                                         ScrubCase{"GIT_CONFIG_GLOBAL", false}, ScrubCase{"GIT_DIRX", false},
                                         ScrubCase{"HOME", false}, ScrubCase{"PATH", false}));

}  // namespace
}  // namespace sorvane::platform
