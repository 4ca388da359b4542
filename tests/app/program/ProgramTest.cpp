/*
 * Runs the built program as a child process without a display or session bus, and checks which
 * arguments lead to the self test and which to the ordinary application start. Each run gets its
 * own temporary home, so default paths can be predicted and the user's files stay out of it. A
 * separate test checks the desktop entry with the system's validator and then reads it through
 * GLib.
 */
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sorvane::test::runProgram;

fs::path programPath() { return sorvane::test::binaryDirectory() / "src/app/program/sorvane"; }

// The environment without any display or session bus, in a sandbox home.
std::vector<std::string> headlessEnvironment(const fs::path& home) {
    // With XDG_DATA_HOME gone the default model folder falls back to .local/share below HOME,
    // which is the path the self test's header is compared with.
    auto environment = sorvane::test::environmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                                          "HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "ASAN_OPTIONS"});
    environment.push_back("HOME=" + home.string());
    // The toolkit's own start-up allocations are not ours to report.
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    return environment;
}

TEST(ProgramTest, SelfTestRunsWithoutDisplayOrBusAndExitsWithItsStatus) {
    sorvane::test::TempDir home;
    // A role word the self test does not know: nothing to install or test.
    const auto finished = runProgram({programPath().string(), "--roles", "none", "--model-runtime-selftest"},
                                     headlessEnvironment(home.path()));
    EXPECT_EQ(finished.status, 0) << finished.err;
    // Compared as a whole, since with nothing to install no line holds a time. The self test flag
    // comes last on the command line, so it is recognised behind other arguments too.
    EXPECT_EQ(finished.out, "selftest: model-dir: " + (home.path() / ".local/share/sorvane/LocalModels").string() +
                                "\nselftest: seed-dir: (none)\nselftest: roles: none\nSELFTEST_RESULT PASS\n");
}

TEST(ProgramTest, ALookalikeArgumentStartsTheApplicationInstead) {
    sorvane::test::TempDir home;
    const auto finished =
        runProgram({programPath().string(), "--model-runtime-selftest=x"}, headlessEnvironment(home.path()));
    EXPECT_NE(finished.status, 0) << "the application cannot start without a display";
    // A nonzero status alone could also come from a failed self test; the absent result line shows
    // that "--model-runtime-selftest=x" did not start one.
    EXPECT_EQ(finished.out.find("SELFTEST_RESULT"), std::string::npos);
}

TEST(DesktopFileTest, ValidatesCleanlyAndRegistersForMarkdown) {
    const auto file = sorvane::test::sourceDirectory() / "data/app.sorvane.Sorvane.desktop";
    const auto finished = runProgram({"/usr/bin/desktop-file-validate", file.string()}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(finished.status, 0);
    // The validator can print warnings or hints and still exit with 0, so its output has to be
    // empty as well.
    EXPECT_EQ(finished.out + finished.err, "");

    // The key file and both strings belong to the test: g_key_file_get_string returns new copies,
    // freed with g_free, and null for a missing key.
    GKeyFile* keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    gchar* types = g_key_file_get_string(keys, "Desktop Entry", "MimeType", nullptr);
    EXPECT_STREQ(exec, "sorvane %U");
    // A std::string must not be built from null, hence the fallback. The semicolon ends an entry
    // of the list, so a longer type that merely begins with text/markdown does not match.
    EXPECT_NE(std::string(types ? types : "").find("text/markdown;"), std::string::npos);
    g_free(exec);
    g_free(types);
    g_key_file_free(keys);
}

}  // namespace
