#include "workspace/sync/RemoteURL.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

struct StripCase {
    const char* name;
    const char* remote;
    const char* stripped;
};

class WithoutCredentials : public testing::TestWithParam<StripCase> {};

TEST_P(WithoutCredentials, DropsUserAndPasswordOfHttpOnly) {
    EXPECT_EQ(remoteURLWithoutCredentials(GetParam().remote), GetParam().stripped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithoutCredentials,
    testing::Values(StripCase{"https", "https://ann:tok@example.org:8443/o/r.git?x=1", "https://example.org:8443/o/r.git?x=1"},
                    StripCase{"httpUserOnly", "http://ann@127.0.0.1:8080/r.git", "http://127.0.0.1:8080/r.git"},
                    StripCase{"noUserinfo", "https://example.org/r", "https://example.org/r"},
                    StripCase{"sshUnchanged", "ssh://git@example.org/r.git", "ssh://git@example.org/r.git"},
                    StripCase{"fileUnchanged", "file:///srv/r.git", "file:///srv/r.git"},
                    StripCase{"scpLikeDecoded", "git@example.org:o/my%20r.git", "git@example.org:o/my r.git"},
                    StripCase{"httpsWithSpace", "https://ann:tok@example.org/o/my r.git", "https://example.org/o/my r.git"},
                    StripCase{"httpWithTab", "HTTP://ann:tok@example.org/o/r\t.git", "HTTP://example.org/o/r\t.git"},
                    StripCase{"spaceInUserinfo", "https://an n:t ok@example.org/r", "https://example.org/r"},
                    StripCase{"spaceNoUserinfo", "https://example.org/my r", "https://example.org/my r"}),
    [](const auto& info) { return std::string(info.param.name); });

struct NormalCase {
    const char* name;
    const char* remote;
    const char* normalized;
};

class Normalized : public testing::TestWithParam<NormalCase> {};

TEST_P(Normalized, ReducesToComparableForm) {
    EXPECT_EQ(normalizedRemoteURL(GetParam().remote), GetParam().normalized);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Normalized,
    testing::Values(NormalCase{"caseAndGit", " HTTPS://Example.ORG/Owner/Repo.git\n", "https://example.org/owner/repo"},
                    NormalCase{"userPortQueryDropped", "https://u:t@example.org:8443/o/r/?a#b", "https://example.org/o/r"},
                    NormalCase{"repeatedSlashes", "https://h/o/r///", "https://h/o/r"},
                    NormalCase{"slashGitSlashKeepsSlash", "https://h/o/r/.git/", "https://h/o/r/"},
                    NormalCase{"scpLikeLowered", "Git@Host:O/R.git", "git@host:o/r"},
                    NormalCase{"percentDecoded", "https://h/o/my%20r", "https://h/o/my r"}),
    [](const auto& info) { return std::string(info.param.name); });

struct AcceptCase {
    const char* remote;
    bool accepted;
};

class AcceptedRemote : public testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptedRemote, AllowsOnlyKnownTransports) {
    EXPECT_EQ(isAcceptedRemote(GetParam().remote), GetParam().accepted) << GetParam().remote;
}

INSTANTIATE_TEST_SUITE_P(Cases, AcceptedRemote,
                         testing::Values(AcceptCase{"https://example.org/o/r.git", true},
                                         AcceptCase{"http://127.0.0.1:8080/r.git", true},
                                         AcceptCase{"ssh://git@example.org/r.git", true},
                                         AcceptCase{"git://example.org/r.git", true},
                                         AcceptCase{"file:///srv/r.git", true},
                                         AcceptCase{"git@example.org:o/r.git", true},
                                         AcceptCase{"/media/backup/notes.git", true},
                                         AcceptCase{"/srv/a:b/notes.git", true},
                                         AcceptCase{"notes.git", false},
                                         AcceptCase{"../notes.git", false},
                                         AcceptCase{"ext::sh -c touch% /tmp/pwned", false},
                                         AcceptCase{"fd::3", false},
                                         AcceptCase{"-uhttps://example.org/r", false},
                                         AcceptCase{"--upload-pack=touch /tmp/x", false},
                                         AcceptCase{"ssh://-oProxyCommand=x/r", false},
                                         AcceptCase{"ftp://example.org/r.git", false},
                                         AcceptCase{"https://example.org/r\nx", false},
                                         AcceptCase{"", false}));

}  // namespace
}  // namespace sorvane::workspace
