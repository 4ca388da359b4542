#include "support/TempDir.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

fs::path programPath() { return fs::path(std::getenv("SORVANE_BINARY_DIR")) / "src/app/program/sorvane"; }

// The environment without any display or session bus, in a sandbox home.
std::vector<std::string> headlessEnvironment(const fs::path& home) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        for (const char* dropped : {"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "HOME=",
                                    "XDG_CONFIG_HOME=", "XDG_STATE_HOME=", "ASAN_OPTIONS="}) {
            if (text.starts_with(dropped)) goto skip;
        }
        environment.push_back(text);
    skip:;
    }
    environment.push_back("HOME=" + home.string());
    // The toolkit's own start-up allocations are not ours to report.
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    return environment;
}

Finished run(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const auto& e : environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait = 0;
    GError* error = nullptr;
    Finished finished;
    if (!g_spawn_sync(nullptr, args.data(), env.data(), G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &wait, &error)) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
        return finished;
    }
    finished.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    finished.out = out ? out : "";
    finished.err = err ? err : "";
    g_free(out);
    g_free(err);
    return finished;
}

TEST(ProgramTest, SelfTestRunsWithoutDisplayOrBusAndExitsWithItsStatus) {
    sorvane::test::TempDir home;
    const auto finished =
        run({programPath().string(), "--roles", "embed", "--model-runtime-selftest"}, headlessEnvironment(home.path()));
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_EQ(finished.out, "SELFTEST_RESULT PASS\n");
}

TEST(ProgramTest, ALookalikeArgumentStartsTheApplicationInstead) {
    sorvane::test::TempDir home;
    const auto finished = run({programPath().string(), "--model-runtime-selftest=x"}, headlessEnvironment(home.path()));
    EXPECT_NE(finished.status, 0) << "the application cannot start without a display";
    EXPECT_EQ(finished.out.find("SELFTEST_RESULT"), std::string::npos);
}

TEST(DesktopFileTest, ValidatesCleanlyAndRegistersForMarkdown) {
    const auto file = fs::path(std::getenv("SORVANE_SOURCE_DIR")) / "data/app.sorvane.Sorvane.desktop";
    const auto finished = run({"/usr/bin/desktop-file-validate", file.string()}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.out + finished.err, "");

    GKeyFile* keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    gchar* types = g_key_file_get_string(keys, "Desktop Entry", "MimeType", nullptr);
    EXPECT_STREQ(exec, "sorvane %U");
    EXPECT_NE(std::string(types ? types : "").find("text/markdown;"), std::string::npos);
    g_free(exec);
    g_free(types);
    g_key_file_free(keys);
}

}  // namespace
