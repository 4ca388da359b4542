#include "ReadingStateSupport.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::workspace::test {

namespace fs = std::filesystem;

std::string coreutilsBase64(const std::string& text)
{
    // The text goes to base64 through a pipe as printf would write it, never
    // through a shell, so any byte of a path is fine.
    int input[2];
    int output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        ::close(input[1]);
        ::close(output[0]);
        ::execlp("base64", "base64", "-w0", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    [[maybe_unused]] auto written = ::write(input[1], text.data(), text.size());
    ::close(input[1]);
    std::string result;
    char buffer[512];
    for (ssize_t count; (count = ::read(output[0], buffer, sizeof buffer)) > 0;) result.append(buffer, count);
    ::close(output[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "base64 failed";
    return result;
}

std::string storedText(platform::UserDefaults& defaults, const std::string& key)
{
    const auto data = defaults.dataValue(key);
    if (!data) return {};
    return std::string(data->begin(), data->end());
}

std::string goldenText(const std::string& name)
{
    std::ifstream in(sorvane::test::sourceDirectory() / "tests/workspace/state/golden" / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    std::string result = text.str();
    while (!result.empty() && result.back() == '\n') result.pop_back();
    return result;
}

void writeFiles(const fs::path& root, const std::vector<std::string>& ids)
{
    for (const auto& id : ids) {
        const fs::path path = root / id;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "# " << id << "\n";
    }
}

}  // namespace sorvane::workspace::test
