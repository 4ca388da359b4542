/*
 * Checks the settings store that is backed by a JSON file: where the file lives, its form and
 * modes, and how changes survive other writers, corrupt contents and a disk that refuses them. The
 * tests look at both sides, the store's typed reads and the raw file parsed on its own, because
 * the two may differ while a write is refused. Outside writers are played by writeFileAtomically,
 * by forked processes and by threads that share one store.
 */
#include "platform/defaults/UserDefaults.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileReading.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sorvane::platform;
using sorvane::test::TempDir;
using sorvane::test::readFile;
using nlohmann::json;

namespace {

mode_t modeOf(const std::filesystem::path& path) {
    // Zeroed first, so a failed stat gives mode 0, which matches none of the expected modes.
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Parses without exceptions: broken text gives a discarded value, which fails the checks on it
// instead of throwing out of the test.
json parsedFile(const std::filesystem::path& path) { return json::parse(readFile(path), nullptr, false); }

std::vector<std::filesystem::path> entriesStartingWith(const std::filesystem::path& folder, const std::string& prefix) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

// For example, nested("[", "", "]", 3) gives "[[[]]]".
std::string nested(const std::string& open, const std::string& inner, const std::string& close, int depth) {
    std::string text;
    for (int level = 0; level < depth; ++level) text += open;
    text += inner;
    for (int level = 0; level < depth; ++level) text += close;
    return text;
}

}  // namespace

TEST(FileDefaults, DomainLivesPrivatelyUnderTheConfigFolder) {
    TempDir dir;
    const auto config = dir / "config";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The variable is needed just while the domain is opened; the store keeps its path after it is
    // unset.
    auto store = openDefaultsDomain("sorvane-test-domain");
    ::unsetenv("XDG_CONFIG_HOME");
    // Compares pointers: opening the same path twice must give the one shared store, not a second
    // one with its own view of the file.
    EXPECT_EQ(store, openDefaultsFile(config / "sorvane/sorvane-test-domain.json"));

    store->setString("Sorvane.appearance", "dark");
    const auto file = config / "sorvane/sorvane-test-domain.json";
    EXPECT_EQ(modeOf(config / "sorvane"), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(parsedFile(file), (json{{"Sorvane.appearance", "dark"}}));
    EXPECT_TRUE(entriesStartingWith(config / "sorvane", ".").empty()) << "a temporary file was left behind";
}

TEST(FileDefaults, DataIsStoredAsTaggedBase64) {
    TempDir dir;
    auto store = openDefaultsFile(dir / "d.json");
    store->setData("Workspace.bookmark", {'h', 'i', 0xff});
    // The bytes 68 69 ff split into the six-bit values 26, 6, 39 and 63, which are a, G, n and /
    // in the standard alphabet.
    EXPECT_EQ(parsedFile(dir / "d.json")["Workspace.bookmark"], (json{{"$data", "aGn/"}}));
}

TEST(FileDefaults, TwoProcessesWritingDifferentKeysLoseNone) {
    TempDir dir;
    const auto file = dir / "shared.json";
    constexpr int kKeysPerWriter = 200;
    std::vector<pid_t> writers;
    for (int writer = 0; writer < 2; ++writer) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Opened after the fork, so the two processes have no store in common and meet only at
            // the file.
            auto store = openDefaultsFile(file);
            for (int index = 0; index < kKeysPerWriter; ++index)
                store->setInteger("Writer" + std::to_string(writer) + ".key" + std::to_string(index), index);
            ::_exit(0);
        }
        // Just the parent gets here, as the child leaves through _exit without running the rest of
        // the tests.
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    auto contents = parsedFile(file);
    ASSERT_TRUE(contents.is_object()) << "the file is not valid JSON";
    // The writers' keys are all different, so 400 entries mean that no write put back an older
    // copy of the file over the other's keys.
    EXPECT_EQ(contents.size(), 2u * kKeysPerWriter);
    auto store = openDefaultsFile(file);
    for (int writer = 0; writer < 2; ++writer)
        for (int index = 0; index < kKeysPerWriter; ++index)
            EXPECT_EQ(store->integerValue("Writer" + std::to_string(writer) + ".key" + std::to_string(index)), index);
}

TEST(FileDefaults, ThreadsWritingAndReadingAtOnceLoseNothing) {
    TempDir dir;
    auto store = openDefaultsFile(dir / "threads.json");
    std::vector<std::thread> threads;
    for (int writer = 0; writer < 3; ++writer)
        threads.emplace_back([&, writer] {
            for (int index = 0; index < 30; ++index) {
                store->setInteger("T" + std::to_string(writer) + "." + std::to_string(index), index);
                // Reads the whole store between writes, so copies are taken while other threads
                // change it.
                store->dictionaryRepresentation();
            }
        });
    threads.emplace_back([&] {
        // The key may not be set yet in the first rounds, so the value is ignored; the loop is
        // there to overlap reads with writes.
        for (int round = 0; round < 200; ++round) store->integerValue("T0.0");
    });
    for (auto& thread : threads) thread.join();
    // Three writers with 30 keys each.
    EXPECT_EQ(parsedFile(dir / "threads.json").size(), 90u);
}

TEST(FileDefaults, AnOpenStoreSeesAnotherWritersChange) {
    TempDir dir;
    const auto file = dir / "suite.json";
    auto store = openDefaultsFile(file);
    store->setString("Sorvane.documentFont", "serif");
    std::vector<std::string> seen;
    // Connected after the first write, so the list holds only what the outside change causes.
    store->changed().connect([&](const std::string& key) { seen.push_back(key); });

    // Same size, most likely the same second: only the file's identity tells
    // the versions apart.
    auto text = readFile(file);
    ASSERT_NE(text.find("serif"), std::string::npos);
    text.replace(text.find("serif"), 5, "sans!");
    ASSERT_TRUE(writeFileAtomically(file, text));
    EXPECT_EQ(store->stringValue("Sorvane.documentFont"), "sans!");
    // By the time the read has returned the new value, the outside change has been signalled
    // exactly once.
    EXPECT_EQ(seen, std::vector<std::string>{""});

    EXPECT_EQ(store->stringValue("Sorvane.documentFont"), "sans!");
    EXPECT_EQ(seen.size(), 1u) << "an unchanged file must not signal again";

    // A deleted file counts as a change too: the value last read must not live on in memory.
    std::filesystem::remove(file);
    EXPECT_FALSE(store->object("Sorvane.documentFont"));
}

TEST(FileDefaults, AWriteKeepsKeysAnotherWriterAddedMeanwhile) {
    TempDir dir;
    const auto file = dir / "suite.json";
    auto store = openDefaultsFile(file);
    store->setInteger("Sorvane.mine", 1);
    // Written behind the store's back. The next set has to merge its one key into these contents;
    // writing out what the store last knew would drop "Sorvane.theirs".
    ASSERT_TRUE(writeFileAtomically(file, R"({"Sorvane.mine": 1, "Sorvane.theirs": 2})"));
    store->setInteger("Sorvane.mine", 3);
    EXPECT_EQ(parsedFile(file), (json{{"Sorvane.mine", 3}, {"Sorvane.theirs", 2}}));
}

class CorruptFile : public testing::TestWithParam<std::string> {};

TEST_P(CorruptFile, IsKeptAsideAndTheDomainStartsEmpty) {
    TempDir dir;
    const auto file = dir.write("broken.json", GetParam());
    auto store = openDefaultsFile(file);
    // Reading is enough to find the damage and set the file aside; no write has happened yet.
    EXPECT_FALSE(store->object("Sorvane.pageZoom"));
    EXPECT_EQ(store->dictionaryRepresentation(), json::object());

    auto kept = entriesStartingWith(dir.path(), "broken.json.corrupt-");
    // Exactly one copy, although the store was read twice.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(kept[0]), GetParam());

    store->setDouble("Sorvane.pageZoom", 1.25);
    EXPECT_EQ(parsedFile(file), (json{{"Sorvane.pageZoom", 1.25}}));
    // The new file is written under the old name and must not touch the copy that was set aside.
    EXPECT_EQ(readFile(kept[0]), GetParam());
}

// Nesting thousands deep is valid JSON, but copying, comparing or writing such
// a value recurses once per level and would overflow the stack.
INSTANTIATE_TEST_SUITE_P(Contents, CorruptFile,
                         testing::Values("{\"Sorvane.pageZoom\": 1.2", "[1, 2]", "\xff\xfe{}",
                                         "{\"Sorvane.mine\": 1, \"Sorvane.deep\": " + nested("[", "", "]", 20000) + "}",
                                         "{\"Sorvane.deep\": " + nested("{\"a\": ", "1", "}", 20000) + "}",
                                         nested("[", "", "]", 20000)));

TEST(FileDefaults, AFileThatCannotBeReadIsNeverWrittenOver) {
    TempDir dir;
    const std::string stored = R"({"Sorvane.mine": 1})";
    const auto file = dir.write("big.json", stored);
    auto store = openDefaultsFile(file);
    EXPECT_EQ(store->integerValue("Sorvane.mine"), 1);
    // Past the most a settings read takes in; sparse, so it costs no disk.
    std::filesystem::resize_file(file, kWholeFileReadLimit + 1);
    // The file is now one byte too large to read, so the value has to come from what was loaded
    // before.
    EXPECT_EQ(store->integerValue("Sorvane.mine"), 1);
    // The change can be merged with nothing readable, so it stays in memory and the file is left
    // alone.
    store->setInteger("Sorvane.theirs", 2);
    EXPECT_EQ(store->integerValue("Sorvane.theirs"), 2);
    EXPECT_EQ(store->integerValue("Sorvane.mine"), 1);
    // The size shows that the file was neither replaced nor cut short, the first bytes that its
    // old text is still there.
    EXPECT_EQ(std::filesystem::file_size(file), kWholeFileReadLimit + 1);
    std::ifstream in(file, std::ios::binary);
    // Reads just the head, because the file as a whole is past the read limit.
    std::string head(stored.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, stored);
}

TEST(FileDefaults, AnUnwritableFileKeepsTheChangeForThisProcess) {
    TempDir dir;
    // A plain file where the folder should be makes the path unusable even for root, whom
    // permission bits would not stop.
    dir.write("not-a-folder", "x");
    const auto file = dir / "not-a-folder/defaults.json";
    auto store = openDefaultsFile(file);
    store->setBool("Sorvane.alwaysOnTop", true);
    EXPECT_EQ(store->boolValue("Sorvane.alwaysOnTop"), true);
    EXPECT_EQ(readFile(dir / "not-a-folder"), "x");
}

namespace {

// A settings file that cannot be written for a while, and the way it
// becomes writable again.
struct UnwritableCase {
    const char* name;
    std::function<std::filesystem::path(TempDir&)> block;  ///< gives the settings file
    std::function<void(TempDir&)> unblock;
};

// Lets a failing row print its name; googletest finds this function by argument type and would
// otherwise dump the object's bytes.
void PrintTo(const UnwritableCase& row, std::ostream* out) { *out << row.name; }

// Writes past this many bytes fail with EFBIG, as they would with ENOSPC on
// a full disk.
struct rlimit savedFileSizeLimit {};
// Kept beside the limit so that restoreFileSize can put both back.
void (*savedFileSizeSignal)(int) = nullptr;

void limitFileSize(rlim_t bytes) {
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &savedFileSizeLimit), 0);
    // By default this signal ends the process. Ignored, it lets the write return an error, which
    // is the case to be tested.
    savedFileSizeSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = savedFileSizeLimit;
    // Lowers the soft limit alone; the hard limit stays, so the old value can be set again without
    // privileges.
    limited.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
}

void restoreFileSize() {
    ::setrlimit(RLIMIT_FSIZE, &savedFileSizeLimit);
    std::signal(SIGXFSZ, savedFileSizeSignal);
}

class UnwritableFile : public testing::TestWithParam<UnwritableCase> {};

// Each change the disk refused stays for this process, also after later
// changes, and reaches the file with the first write that succeeds.
TEST_P(UnwritableFile, KeepsEveryRefusedChangeUntilAWriteSucceeds) {
    TempDir dir;
    // The obstacle is in place before the store opens, so none of the three changes below can
    // reach the disk.
    const auto file = GetParam().block(dir);
    auto store = openDefaultsFile(file);
    store->setString("Sorvane.appearance", "dark");
    store->setInteger("Sorvane.fontSize", 17);
    // A refused removal has to be remembered as well. In the FullDisk row the file still holds
    // this key, so forgetting the removal would bring it back.
    store->remove("Sorvane.stored");
    GetParam().unblock(dir);
    // The file could be written again, but no write has come yet, so these reads must still prefer
    // the pending changes to the file's contents.
    EXPECT_EQ(store->stringValue("Sorvane.appearance"), "dark");
    EXPECT_EQ(store->integerValue("Sorvane.fontSize"), 17);
    EXPECT_FALSE(store->object("Sorvane.stored"));

    // This one write carries the earlier changes along, so both rows end with the same three keys.
    store->setBool("Sorvane.alwaysOnTop", true);
    EXPECT_EQ(parsedFile(file),
              (json{{"Sorvane.appearance", "dark"}, {"Sorvane.fontSize", 17}, {"Sorvane.alwaysOnTop", true}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableFile,
    testing::Values(
        UnwritableCase{"FileInPlaceOfTheFolder",
                       [](TempDir& dir) {
                           dir.write("settings", "x");
                           return dir / "settings/defaults.json";
                       },
                       [](TempDir& dir) {
                           std::filesystem::remove(dir / "settings");
                           std::filesystem::create_directory(dir / "settings");
                       }},
        UnwritableCase{"FullDisk",
                       [](TempDir& dir) {
                           // Written before the limit drops, so the row starts from a complete
                           // file that holds a key to remove.
                           const auto file = dir.write("defaults.json", R"({"Sorvane.stored": 1})");
                           // Even a single setting takes more than 8 bytes of JSON, so a write of
                           // the settings cannot complete.
                           limitFileSize(8);
                           return file;
                       },
                       [](TempDir&) { restoreFileSize(); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
