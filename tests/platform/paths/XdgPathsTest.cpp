#include "platform/paths/XdgPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/stat.h>

using namespace sorvane::platform;

namespace {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv() { if (hadOld_) setenv(name_, old_.c_str(), 1); else unsetenv(name_); }
private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

}  // namespace

TEST(XdgPaths, RelativeValuesFallBackToHome) {
    sorvane::test::TempDir home;
    ScopedEnv h("HOME", home.path().c_str());
    ScopedEnv c("XDG_CONFIG_HOME", "relative/config");
    ScopedEnv s("XDG_STATE_HOME", nullptr);
    EXPECT_EQ(configHome(), home.path() / ".config");
    EXPECT_EQ(stateHome(), home.path() / ".local/state");
}

TEST(XdgPaths, AppFoldersAreCreatedPrivate) {
    sorvane::test::TempDir root;
    ScopedEnv c("XDG_CACHE_HOME", (root.path() / "cache").c_str());
    auto folder = appCacheDirectory("DocumentSnapshots");
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, root.path() / "cache/sorvane/DocumentSnapshots");
    EXPECT_EQ(modeOf(*folder), 0700u);
    EXPECT_EQ(modeOf(root.path() / "cache/sorvane"), 0700u);
}

TEST(XdgPaths, AFileInTheWayGivesNothing) {
    sorvane::test::TempDir root;
    root.write("cache/sorvane", "not a folder");
    ScopedEnv c("XDG_CACHE_HOME", (root.path() / "cache").c_str());
    EXPECT_FALSE(appCacheDirectory("x"));
}
