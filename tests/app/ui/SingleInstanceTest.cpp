// Drives the real program under the test's own X server and session bus.
#include "app/core/RelaunchDocuments.h"

#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/TestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path programPath() { return sorvane::test::binaryDirectory() / "src/app/program/sorvane"; }

std::vector<std::string> programEnvironment(const fs::path& home) {
    auto environment = sorvane::test::environmentWithout({"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "ASAN_OPTIONS"});
    environment.push_back("HOME=" + home.string());
    environment.push_back("SORVANE_REPORT_LAUNCH_EVENTS=1");
    environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    environment.push_back("GTK_A11Y=none");
    return environment;
}

// One running instance of the program whose launch events the test reads.
class Instance {
public:
    Instance(const std::vector<std::string>& arguments, const fs::path& cwd, const std::vector<std::string>& environment) {
        std::vector<std::string> argv{programPath().string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::vector<std::string> env = environment;
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        GError* error = nullptr;
        if (!g_spawn_async_with_pipes(cwd.c_str(), args.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                                      &pid_, nullptr, &out_, nullptr, &error)) {
            ADD_FAILURE() << error->message;
            g_clear_error(&error);
        }
    }
    ~Instance() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    // Reads output until `line` has appeared as a whole line.
    bool waitForLine(const std::string& line, std::chrono::milliseconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!hasLine(line)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return false;
            pollfd fd{out_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[512];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return hasLine(line);
            output_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    std::optional<int> waitForExit(std::chrono::milliseconds limit = 60s) {
        // A process descriptor becomes readable when the process exits.
        const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        if (handle < 0) return std::nullopt;
        pollfd exited{handle, POLLIN, 0};
        const int ready = ::poll(&exited, 1, static_cast<int>(limit.count()));
        ::close(handle);
        int status = 0;
        if (ready != 1 || ::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }

    void signal(int number) { ::kill(pid_, number); }
    const std::string& output() const { return output_; }

private:
    bool hasLine(const std::string& line) const { return ("\n" + output_).find("\n" + line + "\n") != std::string::npos; }

    GPid pid_ = -1;
    int out_ = -1;
    std::string output_;
    std::optional<int> status_;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() { fs::create_directories(home); }

    sorvane::test::TempDir dir{"sorvane-instance"};
    fs::path home = dir / "home";
    std::vector<std::string> environment = programEnvironment(home);
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsItsFilesToTheFirstAndSigtermQuitsThroughTheCoordinator) {
    const auto notes = dir.write("notes.md", "# Notes\n");
    fs::create_directories(dir / "my folder");

    Instance first({}, dir.path(), environment);
    ASSERT_TRUE(first.waitForLine("launched")) << first.output();

    Instance second({"notes.md"}, dir.path(), environment);
    EXPECT_EQ(second.waitForExit(), 0);
    EXPECT_TRUE(first.waitForLine("opened " + notes.string())) << first.output();

    // A relaunch passes folders in this form.
    Instance third({*sorvane::app::projectFolderURLString(dir / "my folder")}, dir.path(), environment);
    EXPECT_EQ(third.waitForExit(), 0);
    EXPECT_TRUE(first.waitForLine("opened " + (dir / "my folder").string())) << first.output();

    first.signal(SIGTERM);
    EXPECT_TRUE(first.waitForLine("terminating")) << first.output();
    EXPECT_EQ(first.waitForExit(), 0);
    EXPECT_EQ(second.output().find("launched"), std::string::npos) << "the second launch started an application";
}

TEST_F(SingleInstanceTest, TheQuitActionEndsTheApplication) {
    Instance first({}, dir.path(), environment);
    ASSERT_TRUE(first.waitForLine("launched")) << first.output();

    std::vector<std::string> call{"/usr/bin/gdbus", "call", "--session", "--dest", "app.sorvane.Sorvane",
                                  "--object-path", "/app/sorvane/Sorvane", "--method",
                                  "org.freedesktop.Application.ActivateAction", "quit", "[]", "{}"};
    std::vector<char*> args;
    for (auto& a : call) args.push_back(a.data());
    args.push_back(nullptr);
    gint wait = 0;
    ASSERT_TRUE(g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr, nullptr,
                             nullptr, &wait, nullptr));
    EXPECT_TRUE(first.waitForLine("terminating")) << first.output();
    EXPECT_EQ(first.waitForExit(), 0);
}

}  // namespace
