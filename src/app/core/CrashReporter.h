#pragma once

#include <filesystem>
#include <string>

namespace sorvane::app {

/// How the crash reporter runs. Nothing but the crash itself is recorded:
/// no personal data, sessions, traces, hangs, requests or breadcrumbs.
struct CrashReporterOptions {
    /// The configured destination, kept as read.
    std::string endpoint;
    std::string environment = "production";
    /// The program version written into each report.
    std::string release;
    /// Where reports are written ($XDG_STATE_HOME/sorvane/crashes).
    std::filesystem::path reportDirectory;

    bool operator==(const CrashReporterOptions&) const = default;
};

/// The crash-report client the switch starts and closes. Main thread.
class CrashReportClient {
public:
    virtual ~CrashReportClient() = default;
    virtual bool isRunning() const = 0;
    /// Starts capturing; false when it could not (it then stays closed).
    virtual bool start(const CrashReporterOptions& options) = 0;
    /// Stops capturing; nothing is recorded until the next start.
    virtual void close() = 0;
};

/// The process's crash reporter: while running, a fatal SIGSEGV, SIGABRT,
/// SIGBUS, SIGFPE or SIGILL writes one small report into the report folder
/// (signal, UTC time, version and a backtrace; never the environment,
/// arguments, memory or documents) from an async-signal-safe handler on its
/// own stack, then lets the signal take its previous course. Reports stay on
/// this machine. Closing restores the previous handlers.
CrashReportClient& signalCrashReporter();

}  // namespace sorvane::app
