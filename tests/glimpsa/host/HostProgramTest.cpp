/*
 * Runs the built host as a child process and judges it from outside, by its exit status, its error
 * output and the files it writes. Most tests fill a temporary folder and go through runHost, which
 * hides the display and points the settings at a folder of the test's choice. Status 0 means a
 * written preview, 1 a preview that could not be given and 2 a wrong command line. Other tests
 * list the symbols that the host and the plug-in export, and validate the desktop file.
 */
#include "../ImageFixtures.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sys/stat.h>
#include <sstream>

namespace sorvane::glimpsa {
namespace {

using sorvane::test::ProgramRun;
using sorvane::test::TempDir;

std::filesystem::path binaryDir()
{
    return std::getenv("SORVANE_BINARY_DIR");
}

std::filesystem::path pluginLibrary()
{
    return binaryDir() / "lib/sorvane/glimpsa/libglimpsa.so";
}

// The host without a display, its settings in `config`; `wrapper` runs it
// (a program and its arguments before the host's path).
ProgramRun runHost(const std::vector<std::string>& arguments, const std::filesystem::path& config,
                   std::vector<std::string> extraEnvironment = {}, std::vector<std::string> wrapper = {})
{
    // The wrapper goes in front, so {"/usr/bin/timeout", "120"} gives "timeout 120 glimpsa-host
    // --data ..." and the host's arguments stay last.
    std::vector<std::string> argv = std::move(wrapper);
    argv.push_back((binaryDir() / "bin/glimpsa-host").string());
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The inherited XDG_CONFIG_HOME is taken out before the test's own is added, so that the list
    // does not hold two values for it and the user's settings cannot change a result.
    auto environment = sorvane::test::environmentWithout({"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME"});
    environment.push_back("XDG_CONFIG_HOME=" + config.string());
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    return sorvane::test::runProgram(argv, environment);
}

TEST(GlimpsaHost, DataFilesWithoutADisplay)
{
    TempDir dir("glimpsa-host");
    dir.write("pics/shot.png", test::smallPNG());
    // The same picture is used twice but written once: md-asset-0 must exist and md-asset-1 must
    // not.
    dir.write("notes.md", "# Notes\n\n![shot](pics/shot.png) and ![again](pics/shot.png)\n");
    dir.write("config/sorvane/sorvane-shared.json", R"({"Sorvane.appearance": "dark"})");
    const auto run = runHost({"--data", "--out", (dir / "out").string(), (dir / "notes.md").string()}, dir / "config");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string page = sorvane::test::readFile(dir / "out/index.html");
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html data-xqv-color-scheme=\"dark\">"));
    EXPECT_NE(page.find("src=\"cid:md-asset-0\" alt=\"shot\""), std::string::npos) << page.substr(page.size() - 400);
    EXPECT_EQ(sorvane::test::readFile(dir / "out/md-asset-0"), test::smallPNG());
    EXPECT_FALSE(std::filesystem::exists(dir / "out/md-asset-1"));
}

TEST(GlimpsaHost, ReadingErrorFailsWithItsMessage)
{
    TempDir dir("glimpsa-host");
    dir.write("latin1.md", "caf\xe9\n");
    const auto run = runHost({"--data", "--out", (dir / "out").string(), (dir / "latin1.md").string()}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("UTF-8"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out/index.html"));
}

// One row of the table: `make` creates the special file at the path it is given, `message` is a
// part of the expected error, and `name` ends the test's name.
struct SpecialFileCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* message;
};

class SpecialFiles : public testing::TestWithParam<SpecialFileCase> {};

// A FIFO has no writer and a folder no bytes: the host must say so at once
// instead of waiting. The timeout only keeps a hang from stalling the suite.
TEST_P(SpecialFiles, FailWithoutWaiting)
{
    TempDir dir("glimpsa-host");
    const auto file = dir / "notes.md";
    GetParam().make(file);
    const auto run = runHost({"--data", "--out", (dir / "out").string(), file.string()}, dir.path(), {},
                             {"/usr/bin/timeout", "120"});
    // timeout exits with 124 when it has to stop the host and otherwise passes on the host's
    // status, so 1 means that the host refused the file by itself.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpecialFiles,
    testing::Values(SpecialFileCase{"Fifo", [](const auto& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
                                    "It is not a regular file"},
                    SpecialFileCase{"Folder", [](const auto& path) { std::filesystem::create_directory(path); },
                                    "Is a directory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GlimpsaHost, RefusesAnotherInterfaceVersion)
{
    TempDir dir("glimpsa-host");
    std::filesystem::copy_file(GLIMPSA_OTHER_VERSION_PLUGIN, dir / "libother.so");
    // The description claims text/markdown, so the host picks this plug-in for notes.md, and it
    // names the library by its file name beside the description. The library answers 99 when asked
    // for its version.
    dir.write("other.plugin", "[Glimpsa Plugin]\nId=test.Other\nLibrary=libother.so\nMimeType=text/markdown;\n");
    dir.write("notes.md", "text\n");
    const auto run = runHost({"--data", "--out", (dir / "out").string(), (dir / "notes.md").string()}, dir.path(),
                             {"GLIMPSA_PLUGIN_PATH=" + dir.path().string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("interface version 99; this host speaks version 1"), std::string::npos) << run.err;
}

TEST(GlimpsaHost, FileTypeWithoutAPlugin)
{
    TempDir dir("glimpsa-host");
    dir.write("picture.png", test::smallPNG());
    const auto run = runHost({"--data", "--out", (dir / "out").string(), (dir / "picture.png").string()}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No preview plug-in shows files of type “image/png”"), std::string::npos) << run.err;
}

TEST(GlimpsaHost, WindowModesNeedADisplay)
{
    TempDir dir("glimpsa-host");
    const auto file = dir.write("notes.md", "text\n");
    // Without --out, both the data reply and the view preview need a window, so both must fail
    // with status 1 and point to the mode that writes files.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"--data", file.string()}, {file.string()}}) {
        const auto run = runHost(arguments, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("no display to show the preview on; use --data --out DIR."), std::string::npos)
            << run.err;
    }
}

TEST(GlimpsaHost, UsageErrors)
{
    TempDir dir("glimpsa-host");
    // In turn: no file at all, --out without --data, and an unknown option.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"--out", "x", "a.md"}, {"--bogus", "a.md"}}) {
        const auto run = runHost(arguments, dir.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Usage: glimpsa-host"), std::string::npos);
    }
}

TEST(GlimpsaPlugin, ExportsOnlyItsInterface)
{
    const auto run = sorvane::test::runProgram({"/usr/bin/nm", "-D", "--defined-only", pluginLibrary().string()},
                                               sorvane::test::environmentWithout({}));
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    int interfaceSymbols = 0;
    while (std::getline(lines, line)) {
        // The name is what follows the last space, so "0000000000001a40 T
        // glimpsa_abi_version@@GLIMPSA_1" leaves "glimpsa_abi_version@@GLIMPSA_1". The version
        // node GLIMPSA_1 is listed as a symbol of its own and is passed over.
        const std::string name = line.substr(line.rfind(' ') + 1);
        if (name == "GLIMPSA_1") continue;
        EXPECT_TRUE(name.starts_with("glimpsa_") && name.ends_with("@@GLIMPSA_1")) << line;
        ++interfaceSymbols;
    }
    // Without a lower bound, a library that exports nothing would pass the loop above.
    EXPECT_GE(interfaceSymbols, 4);
}

// A program's exported C++ symbols take over the libraries' own calls to
// the same inline functions. JavaScriptCore, built without RTTI, would then
// release its shared objects through the host's copies of libstdc++'s
// templates, which the sanitizer build checks for a valid vptr: the view
// preview aborted some seconds after it opened. The plug-in needs nothing
// of the host, so the host exports nothing.
TEST(GlimpsaHost, ExportsNoCodeForLibrariesToBindTo)
{
    const auto run = sorvane::test::runProgram(
        {"/usr/bin/nm", "-D", "--defined-only", (binaryDir() / "bin/glimpsa-host").string()},
        sorvane::test::environmentWithout({}));
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::vector<std::string> exported;
    // Mangled C++ names begin with _Z, so exported C symbols are not counted here.
    while (std::getline(lines, line))
        if (const std::string name = line.substr(line.rfind(' ') + 1); name.starts_with("_Z")) exported.push_back(name);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(exported.empty()) << exported.size() << " C++ symbols, such as " << exported.front();
}

TEST(GlimpsaHost, DesktopFileValidatesAndOpensMarkdownFiles)
{
    const auto file = std::filesystem::path(std::getenv("SORVANE_SOURCE_DIR")) / "data/app.sorvane.Sorvane.Glimpsa.desktop";
    const auto run = sorvane::test::runProgram({"/usr/bin/desktop-file-validate", file.string()}, {"PATH=/usr/bin:/bin"});
    EXPECT_EQ(run.status, 0);
    // The validator can print warnings and still exit with 0, so its output must be empty as well.
    EXPECT_EQ(run.out + run.err, "");
    const std::string text = sorvane::test::readFile(file);
    // The line breaks tie the match to a whole line, and %f hands the host a single file.
    EXPECT_NE(text.find("\nExec=glimpsa-host %f\n"), std::string::npos);
    EXPECT_NE(text.find("\nMimeType=text/markdown;"), std::string::npos);
}

}  // namespace
}  // namespace sorvane::glimpsa
