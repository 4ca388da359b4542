#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace sorvane::app::test {

/// What a scenario running in a child process found wrong.
class ScenarioChecks {
public:
    /// Records `what` as a failure unless `ok`; returns `ok`.
    bool check(bool ok, const std::string& what);
    const std::vector<std::string>& failures() const { return failures_; }

private:
    std::vector<std::string> failures_;
};

/// Runs `scenario` in a forked child, so that each scenario gets its own
/// GTK start-up and application registration, and answers its failures. The
/// child is killed when it takes longer than `limit` (a failure). The caller
/// must not have started GTK or other threads.
std::vector<std::string> runScenarioInChild(const std::function<void(ScenarioChecks&)>& scenario,
                                            std::chrono::seconds limit = std::chrono::seconds(180));

}  // namespace sorvane::app::test
