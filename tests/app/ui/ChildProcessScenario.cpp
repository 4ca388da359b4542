/*
 * Runs a scenario in a forked child and brings its failures back through a pipe as text, one per
 * line, closed by an END line. The parent reads until end of file or the deadline, reaps the child
 * and splits the text into the list it returns. An empty list means that the child reached END
 * with nothing to report.
 */
#include "ChildProcessScenario.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace sorvane::app::test {

bool ScenarioChecks::check(bool ok, const std::string& what) {
    if (!ok) failures_.push_back(what);
    return ok;
}

std::vector<std::string> runScenarioInChild(const std::function<void(ScenarioChecks&)>& scenario,
                                            std::chrono::seconds limit) {
    int fds[2];
    // Close-on-exec keeps programs started by the scenario from holding the write end open, which
    // would delay the parent's end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) return {"pipe failed"};
    const pid_t child = fork();
    if (child < 0) return {"fork failed"};
    if (child == 0) {
        ::close(fds[0]);
        ScenarioChecks checks;
        scenario(checks);
        std::string report;
        for (const auto& failure : checks.failures()) report += failure + '\n';
        // The marker tells a scenario that found nothing wrong from a child that died before
        // reporting.
        report += "END\n";
        for (std::size_t written = 0; written < report.size();) {
            const ssize_t n = ::write(fds[1], report.data() + written, report.size() - written);
            if (n <= 0) break;
            written += std::size_t(n);
        }
        ::close(fds[1]);
        // Skips the exit handlers and stdio buffers inherited from the parent, which must run and
        // flush only there.
        _exit(0);
    }
    ::close(fds[1]);
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[1024];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    if (timedOut) ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    std::vector<std::string> failures;
    if (timedOut) failures.push_back("the scenario did not finish in time");
    std::size_t start = 0;
    bool ended = false;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        // For "a\nEND\n" the first newline is at 1, so the line is "a" and the search resumes at
        // 2. An unfinished last line is taken whole.
        start = end == std::string::npos ? output.size() : end + 1;
        if (line == "END") ended = true;
        else failures.push_back(line);
    }
    if (!ended && !timedOut) failures.push_back("the scenario's process ended early, status " + std::to_string(status));
    return failures;
}

}  // namespace sorvane::app::test
