// A process autosaving through the session and the real disk, killed at
// random moments: the document must always hold one whole text.
#include "EditSessionFakes.h"

#include "editor/core/EditSessionFileDisk.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::editor::test {
namespace {

using namespace std::chrono_literals;

std::string makeText(char letter, std::size_t size) {
    std::string text;
    while (text.size() < size) text += std::string(63, letter) + "\n";
    return text;
}

// The real disk, telling the parent through a pipe as each write begins, so
// that the kill can be aimed at the write itself.
class TappedDisk final : public EditSessionDiskPort {
public:
    explicit TappedDisk(int progress) : progress_(progress) {}
    platform::FileResult<std::string> read(const std::filesystem::path& file) override { return real_.read(file); }
    bool exists(const std::filesystem::path& file) override { return real_.exists(file); }
    platform::FileStatus write(const std::filesystem::path& file, std::string_view bytes) override {
        const char tick = 'x';
        if (::write(progress_, &tick, 1) != 1) ::_exit(3);
        return real_.write(file, bytes);
    }

private:
    EditSessionFileDisk real_;
    int progress_;
};

// The child: opens the document, then types the other text and lets the
// autosave write it, over and over.
[[noreturn]] void autosaveForever(const std::filesystem::path& file, const std::string& oldText,
                                  const std::string& newText, int progress) {
    concurrency::ManualMainLoop main;
    FakeEditor editor{main};
    FakeWindow window{main, editor};
    FakePrompts prompts;
    FakeWorker worker;
    TappedDisk disk(progress);
    EditSession session({main, window, prompts, disk, worker, {},
                         [] { return std::optional(std::chrono::seconds(2)); }});
    session.showDocument(oldText, file);
    session.enterEditMode(false);
    main.runUntilIdle();
    for (std::uint64_t round = 0;; ++round) {
        window.type(round % 2 == 0 ? newText : oldText);
        main.runUntilIdle();
        main.advance(2s);
        if (session.hasUnsavedEditorChanges()) ::_exit(4);  // the save failed
    }
}

TEST(EditSessionKill, TheDocumentIsAlwaysTheOldOrTheNewText) {
    sorvane::test::TempDir folder;
    const auto file = folder / "doc.md";
    const std::string oldText = makeText('a', 192 * 1024);
    const std::string newText = makeText('b', 256 * 1024);
    std::mt19937 random(20261226);
    std::uniform_int_distribution<int> saves(1, 4);
    std::uniform_int_distribution<int> spin(0, 400000);
    for (int round = 0; round < 200; ++round) {
        {
            FILE* out = std::fopen(file.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(oldText.data(), 1, oldText.size(), out);
            std::fclose(out);
        }
        int pipeEnds[2];
        ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeEnds[0]);
            autosaveForever(file, oldText, newText, pipeEnds[1]);
        }
        ::close(pipeEnds[1]);
        // Wait for a few writes to begin, then let the child run on for a
        // random stretch before killing it: inside the last write or a
        // little after it.
        const int wanted = saves(random);
        int seen = 0;
        char tick;
        while (seen < wanted && ::read(pipeEnds[0], &tick, 1) == 1) ++seen;
        for (volatile int i = 0, n = spin(random); i < n; ++i) {
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(pipeEnds[0]);
        ASSERT_EQ(seen, wanted) << "the child stopped early, status " << status;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << WEXITSTATUS(status);

        const std::string onDisk = sorvane::test::readFile(file);
        ASSERT_TRUE(onDisk == oldText || onDisk == newText)
            << "round " << round << ": " << onDisk.size() << " bytes, neither text";
        // Temporary files of a killed write stay behind; clear them.
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path() != file) std::filesystem::remove(entry.path());
    }
}

}  // namespace
}  // namespace sorvane::editor::test
