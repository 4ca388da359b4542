/*
 * Catches fatal signals and writes a short text report before the signal takes its earlier course.
 * Starting fills one global state with the folder, the version and the earlier signal actions,
 * because a signal handler is passed no pointer of ours. On a signal the handler builds the path
 * and header in stack buffers, writes the header and a backtrace, puts the earlier action back and
 * raises the signal again. The folder and version must be in place before the handlers are
 * installed.
 */
#include "app/core/CrashReporter.h"

#include "platform/paths/XdgPaths.h"

#include <array>
#include <cerrno>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace sorvane::app {

namespace {

constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Everything the handler reads is prepared before it is installed, in plain
// buffers, so that the handler itself allocates nothing.
struct HandlerState {
    char directory[PATH_MAX] = {};
    char release[128] = {};
    std::array<struct sigaction, kFatalSignals.size()> previous{};
    std::atomic<int> handling{0};
};
HandlerState state;

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    }
    return "signal";
}

// Async-signal-safe text building: fixed buffers, no locale, no allocation.
class ReportText {
public:
    void append(const char* text) {
        while (*text && length_ < sizeof buffer_) buffer_[length_++] = *text++;
    }
    // Digits come out lowest first, are padded with zeros and then copied in reverse: 7 with two
    // digits gives "07". The do loop makes 0 print as "0", and 24 places hold the 20 digits of the
    // largest 64-bit value.
    void appendNumber(std::uint64_t value, int minimumDigits = 1) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < 24);
        while (count < minimumDigits && count < 24) digits[count++] = '0';
        while (count > 0 && length_ < sizeof buffer_) buffer_[length_++] = digits[--count];
    }
    // The UTC calendar date of a Unix time (days-from-civil inverted).
    void appendUtcTime(std::int64_t seconds) {
        std::int64_t days = seconds / 86400;
        std::int64_t rest = seconds % 86400;
        // Division rounds towards zero, so a time before 1970 leaves a negative remainder: second
        // -1 becomes day -1 with 86,399 seconds.
        if (rest < 0) {
            rest += 86400;
            --days;
        }
        // Counts days from 1 March of year 0, so that a leap day falls at the end of its year, in
        // eras of 400 years or 146,097 days. Day 0 becomes 719,468: era 4, day 135,080 of it, year
        // 369, day 306, month index 10, which is 1 January 1970.
        days += 719468;
        const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        const std::int64_t dayOfEra = days - era * 146097;
        const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
        const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
        const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
        const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
        appendNumber(static_cast<std::uint64_t>(year), 4);
        append("-");
        appendNumber(static_cast<std::uint64_t>(month), 2);
        append("-");
        appendNumber(static_cast<std::uint64_t>(day), 2);
        append("T");
        appendNumber(static_cast<std::uint64_t>(rest / 3600), 2);
        append(":");
        appendNumber(static_cast<std::uint64_t>(rest / 60 % 60), 2);
        append(":");
        appendNumber(static_cast<std::uint64_t>(rest % 60), 2);
        append("Z");
    }
    const char* data() {
        buffer_[length_ < sizeof buffer_ ? length_ : sizeof buffer_ - 1] = '\0';
        return buffer_;
    }
    std::size_t size() const { return length_; }

private:
    char buffer_[PATH_MAX + 256];
    std::size_t length_ = 0;
};

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        // An interrupted write is tried again and a short one goes on with the rest; on any other
        // error the remaining text is dropped.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void restorePrevious(int signal) {
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
        if (kFatalSignals[i] == signal) ::sigaction(signal, &state.previous[i], nullptr);
    }
}

void writeReport(int signal) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);

    ReportText path;
    path.append(state.directory);
    path.append("/crash-");
    path.appendNumber(static_cast<std::uint64_t>(now.tv_sec));
    path.append("-");
    path.appendNumber(static_cast<std::uint64_t>(::getpid()));
    path.append(".txt");
    // O_EXCL makes this create a new file or fail, so an earlier report is never overwritten, and
    // the mode keeps it to the owner. Time and process id tell the names apart.
    const int fd = ::open(path.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;

    ReportText header;
    header.append("signal: ");
    header.append(signalName(signal));
    header.append(" (");
    header.appendNumber(static_cast<std::uint64_t>(signal));
    header.append(")\ntime: ");
    header.appendUtcTime(now.tv_sec);
    header.append("\nversion: ");
    header.append(state.release);
    header.append("\nbacktrace:\n");
    writeAll(fd, header.data(), header.size());

    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

void onFatalSignal(int signal, siginfo_t*, void*) {
    // The interrupted code may go on if an earlier handler returns, so it must find its errno
    // unchanged.
    const int savedErrno = errno;
    // A crash inside the report (or in two threads at once) writes only one.
    if (state.handling.fetch_add(1) == 0) writeReport(signal);
    restorePrevious(signal);
    errno = savedErrno;
    // Pending until this handler returns, then delivered to the previous
    // handler (or the default action: terminate, dump core).
    ::raise(signal);
}

class SignalCrashReporter final : public CrashReportClient {
public:
    bool isRunning() const override { return running_; }

    bool start(const CrashReporterOptions& options) override {
        // Installing twice would save our own handler as the previous one, and the raised signal
        // would then come back to it for ever.
        if (running_) return true;
        const auto directory = platform::ensurePrivateDirectory(options.reportDirectory);
        if (!directory || directory->string().size() >= sizeof state.directory) return false;
        // One byte less than the buffer is copied and strncpy fills the rest with zeros, so the
        // text stays terminated; a longer release is cut to 127 characters.
        std::strncpy(state.directory, directory->c_str(), sizeof state.directory - 1);
        std::strncpy(state.release, options.release.c_str(), sizeof state.release - 1);
        state.handling = 0;

        // backtrace() loads its unwinder on first use, which allocates: do
        // that now rather than inside the handler.
        void* warmUp[4];
        ::backtrace(warmUp, 4);

        if (!alternateStack_) {
            // After a stack overflow the normal stack has no room for the handler, and writeReport
            // alone holds two buffers of 4,352 bytes. sigaltstack applies to the thread that calls
            // it.
            const std::size_t size = 64 * 1024;
            alternateStack_ = std::malloc(size);
            stack_t stack{};
            stack.ss_sp = alternateStack_;
            stack.ss_size = size;
            ::sigaltstack(&stack, nullptr);
        }

        struct sigaction action{};
        action.sa_sigaction = &onFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        // No further signals are blocked meanwhile, so a different fatal signal during the report
        // enters the handler again, finds `handling` above zero and skips the report.
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &action, &state.previous[i]);
        running_ = true;
        return true;
    }

    void close() override {
        if (!running_) return;
        for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &state.previous[i], nullptr);
        running_ = false;
    }

private:
    bool running_ = false;
    // Kept for the life of the process: another thread's signal may still be
    // running on it when the reporter is closed.
    void* alternateStack_ = nullptr;
};

}  // namespace

CrashReportClient& signalCrashReporter() {
    static SignalCrashReporter reporter;
    return reporter;
}

}  // namespace sorvane::app
