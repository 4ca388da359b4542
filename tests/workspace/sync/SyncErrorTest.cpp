#include "workspace/sync/GitIdentity.h"
#include "workspace/sync/SyncError.h"
#include "workspace/sync/SyncPhase.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

struct MessageCase {
    const char* name;
    SyncError error;
    std::string message;
};

class SyncErrorMessage : public testing::TestWithParam<MessageCase> {};

TEST_P(SyncErrorMessage, ShowsItsFixedEnglishText) {
    EXPECT_EQ(GetParam().error.message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncErrorMessage,
    testing::Values(
        MessageCase{"repositoryInvalid", SyncError::repositoryInvalid("fatal: not a git repository"),
                    "Not a usable Git repository: fatal: not a git repository"},
        MessageCase{"rootMismatch", SyncError::repositoryRootMismatch("/a/b", "/a"),
                    "Repository root mismatch: expected /a/b, git reported /a."},
        MessageCase{"missingIdentityIsItsPayload", SyncError::missingIdentity("No identity."), "No identity."},
        MessageCase{"noOriginIsItsPayload", SyncError::noOriginRemote("No origin."), "No origin."},
        MessageCase{"remoteMismatch", SyncError::remoteURLMismatch("https://a/x", "https://b/x"),
                    "Configured remote https://a/x does not match existing origin https://b/x. The service never "
                    "rewrites an existing remote."},
        MessageCase{"cloneTargetWithoutSamples", SyncError::cloneTargetNotEmpty("/lib", {}),
                    "Clone target /lib is not empty (). Nothing was overwritten."},
        MessageCase{"cloneTargetWithSamples", SyncError::cloneTargetNotEmpty("/lib", {".hidden", "a.md"}),
                    "Clone target /lib is not empty (.hidden, a.md). Nothing was overwritten."},
        MessageCase{"mergeConflictsJoined", SyncError::mergeConflicts({"a.md", "dir/b c.md"}),
                    "Merge produced real conflicts in: a.md, dir/b c.md."},
        MessageCase{"unsafeStateShowsRawReason", SyncError::unsafeState(SyncPauseReason::detachedHead),
                    "Repository state requires manual attention: detachedHead."},
        MessageCase{"pushRejected", SyncError::pushRejected("! [rejected]"), "Remote rejected the push: ! [rejected]"},
        MessageCase{"gitFailure", SyncError::gitFailure("fetch --prune origin", 128, "fatal: x"),
                    "git fetch --prune origin failed (exit 128): fatal: x"},
        MessageCase{"gitFailureNegativeExit", SyncError::gitFailure("status --porcelain=v2", -1, "m"),
                    "git status --porcelain=v2 failed (exit -1): m"},
        MessageCase{"timedOut", SyncError::operationTimedOut("push origin HEAD:main"),
                    "git push origin HEAD:main timed out and was stopped."},
        MessageCase{"askpassOnce", SyncError::askpassSetupFailed("remote host contains unsupported characters: a b"),
                    "Could not set up temporary credential helper: remote host contains unsupported characters: a b"},
        MessageCase{"cancelled", SyncError::cancelled(), "Sync was cancelled."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SyncRawValues, RoundTripAndAreCaseSensitive) {
    for (auto phase : {SyncPhase::preflight, SyncPhase::snapshot, SyncPhase::fetch, SyncPhase::merge,
                       SyncPhase::concludeMerge, SyncPhase::push}) {
        EXPECT_EQ(syncPhaseFromRaw(rawValue(phase)), phase);
    }
    EXPECT_EQ(rawValue(SyncPhase::concludeMerge), "concludeMerge");
    EXPECT_EQ(syncPhaseFromRaw("Fetch"), std::nullopt);
    EXPECT_EQ(syncPhaseFromRaw(""), std::nullopt);
    for (int i = 0; i <= static_cast<int>(SyncPauseReason::localChangesWouldBeOverwrittenByMerge); ++i) {
        auto reason = static_cast<SyncPauseReason>(i);
        EXPECT_EQ(syncPauseReasonFromRaw(rawValue(reason)), reason);
    }
    EXPECT_EQ(syncPauseReasonFromRaw("IndexLocked"), std::nullopt);
}

TEST(GitIdentityArguments, KeepAValueWithSpacesInOneArgument) {
    GitIdentity identity{"Ada M. Lovelace", "ada@example.org"};
    EXPECT_EQ(identity.configArguments(),
              (std::vector<std::string>{"-c", "user.name=Ada M. Lovelace", "-c", "user.email=ada@example.org"}));
}

}  // namespace
}  // namespace sorvane::workspace
