// Files a user may be handed that are not notes: each must fail to open with
// its reason, at once and without reading without end.
#include "app/core/MarkdownDocument.h"

#include "platform/files/FileReading.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <future>
#include <thread>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace sorvane::app {
namespace {

using Kind = MarkdownDocumentError::Kind;
using platform::FileErrorKind;

// A hang is the fault under test; the watchdog only keeps the run from
// blocking for good when it happens.
constexpr auto kWatchdog = std::chrono::seconds(60);

long maxResidentKiB() {
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::filesystem::path makeFifo(const test::TempDir& dir) {
    auto path = dir / "notes.md";
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

std::filesystem::path makeSocket(const test::TempDir& dir) {
    auto path = dir / "socket.md";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The bound name stays after the descriptor is gone.
    ::close(fd);
    return path;
}

std::filesystem::path makeSparse(const test::TempDir& dir, std::uint64_t size) {
    auto path = dir / "huge.md";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    return path;
}

struct HostileCase {
    const char* name;
    std::function<std::filesystem::path(const test::TempDir&)> make;
    Kind kind;
    FileErrorKind cause;  ///< for readFailed
};

class HostileFileTest : public ::testing::TestWithParam<std::tuple<HostileCase, bool>> {};

TEST_P(HostileFileTest, failsAtOnceWithItsReason) {
    const auto& [c, throughSymlink] = GetParam();
    test::TempDir dir;
    auto target = c.make(dir);
    if (throughSymlink) {
        auto link = dir / "link.md";
        std::filesystem::create_symlink(target, link);
        target = link;
    }
    const long before = maxResidentKiB();
    std::packaged_task<std::variant<std::unique_ptr<MarkdownDocument>, MarkdownDocumentError>()> task(
        [target] { return MarkdownDocument::open(target); });
    auto opening = task.get_future();
    // Detached: a thread stuck in open() or read() cannot be joined.
    std::thread(std::move(task)).detach();
    if (opening.wait_for(kWatchdog) != std::future_status::ready) {
        std::fprintf(stderr, "opening %s hangs\n", c.name);
        std::abort();
    }
    auto opened = opening.get();
    ASSERT_TRUE(std::holds_alternative<MarkdownDocumentError>(opened));
    const auto& error = std::get<MarkdownDocumentError>(opened);
    EXPECT_EQ(error.kind, c.kind);
    if (c.kind == Kind::readFailed) {
        EXPECT_EQ(error.cause.kind, c.cause);
        EXPECT_NE(error.message().find(target.filename().string()), std::string::npos) << error.message();
    }
    EXPECT_FALSE(error.message().empty());
    EXPECT_LT(maxResidentKiB() - before, 64 * 1024) << "reading " << c.name << " grew memory";
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileFileTest,
    ::testing::Combine(
        ::testing::Values(
            HostileCase{"fifo", makeFifo, Kind::readFailed, FileErrorKind::notARegularFile},
            HostileCase{"devZero", [](const test::TempDir&) { return std::filesystem::path("/dev/zero"); },
                        Kind::readFailed, FileErrorKind::notARegularFile},
            HostileCase{"devNull", [](const test::TempDir&) { return std::filesystem::path("/dev/null"); },
                        Kind::readFailed, FileErrorKind::notARegularFile},
            HostileCase{"socket", makeSocket, Kind::readFailed, FileErrorKind::other},
            HostileCase{"aboveTheLimit",
                        [](const test::TempDir& dir) { return makeSparse(dir, platform::kWholeFileReadLimit + 1); },
                        Kind::readFailed, FileErrorKind::tooLarge},
            HostileCase{"invalidUtf8", [](const test::TempDir& dir) { return dir.write("latin1.md", "caf\xE9\n"); },
                        Kind::corruptFile, FileErrorKind::other},
            HostileCase{"binary",
                        [](const test::TempDir& dir) { return dir.write("image.md", "\x89PNG\r\n\x1a\n\xff\xfe"); },
                        Kind::corruptFile, FileErrorKind::other},
            HostileCase{"missing", [](const test::TempDir& dir) { return dir / "absent.md"; }, Kind::readFailed,
                        FileErrorKind::notFound}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "ThroughSymlink" : "");
    });

// A folder is a document of its own kind, also behind a link; its files are
// not read.
TEST(HostileFileTest, aFolderOrALinkToOneOpensAsAFolderDocument) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "notes");
    std::filesystem::create_directory_symlink(dir / "notes", dir / "link");
    for (const auto& path : {dir / "notes", dir / "link"}) {
        auto opened = MarkdownDocument::open(path);
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MarkdownDocument>>(opened)) << path;
        EXPECT_TRUE(std::get<0>(opened)->folderURL().has_value());
    }
}

}  // namespace
}  // namespace sorvane::app
