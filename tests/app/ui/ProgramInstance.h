#pragma once

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane::app::test {

/// The built program.
std::filesystem::path programPath();

/// This environment with `home` as HOME, launch events on stdout and no leak
/// reports (the toolkit's own start-up allocations are not ours).
std::vector<std::string> programEnvironment(const std::filesystem::path& home);

/// One running instance of the program whose launch events the test reads.
class ProgramInstance {
public:
    /// `errorLog`: where the program's standard error goes (inherited when
    /// empty).
    ProgramInstance(const std::vector<std::string>& arguments, const std::filesystem::path& cwd,
                    const std::vector<std::string>& environment, const std::filesystem::path& errorLog = {});
    ~ProgramInstance();
    ProgramInstance(const ProgramInstance&) = delete;
    ProgramInstance& operator=(const ProgramInstance&) = delete;

    /// Reads output until `line` has appeared as a whole line, or `limit`
    /// passed (a generous bound for a program that never says it).
    bool waitForLine(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(60));
    /// The exit status once the program ended within `limit`.
    std::optional<int> waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(60));

    void signal(int number);
    const std::string& output() const { return output_; }

private:
    bool hasLine(const std::string& line) const;

    GPid pid_ = -1;
    int out_ = -1;
    std::string output_;
    std::optional<int> status_;
};

}  // namespace sorvane::app::test
