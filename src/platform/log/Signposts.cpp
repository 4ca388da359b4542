/*
 * Times launch steps from the start of the process and logs them. The start is worked out once and
 * shared by later calls. Beginning an interval pushes its time on a stack kept per name, ending
 * one pops the newest time and reports the difference, and a point event leaves the stacks alone.
 * One mutex guards the stacks; the on/off flag is read before it is taken.
 */
#include "platform/log/Signposts.h"
#include "platform/log/Logger.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace sorvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

double secondsOf(clockid_t clock) {
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The kernel records the start in clock ticks since boot (field 22 of
// /proc/self/stat), which CLOCK_BOOTTIME continues; that includes the time
// spent loading libraries before any of our code ran.
Clock::time_point findProcessStart() {
    const auto loaded = Clock::now();
    std::ifstream stat("/proc/self/stat");
    std::string line;
    if (!std::getline(stat, line)) return loaded;
    // The command name in field 2 stands in parentheses and may itself hold spaces or parentheses,
    // so splitting starts after the last one.
    auto close = line.rfind(')');
    if (close == std::string::npos) return loaded;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // The text after the parenthesis begins with field 3, hence the first index.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index != 22) continue;
        const long ticksPerSecond = sysconf(_SC_CLK_TCK);
        if (ticksPerSecond <= 0) return loaded;
        // With 100 ticks a second, a start field of 50000 means 500 s after boot; read at 500.25
        // s, the process is 0.25 s old.
        double sinceStart = secondsOf(CLOCK_BOOTTIME) - std::strtod(field.c_str(), nullptr) / double(ticksPerSecond);
        // A negative age or one above an hour is not believed, and the load moment stands in.
        if (sinceStart < 0 || sinceStart > 3600) return loaded;
        return loaded - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(sinceStart));
    }
    return loaded;
}

const Clock::time_point& processStart() {
    static const Clock::time_point start = findProcessStart();
    return start;
}
// Fixes the fall-back moment at load time rather than at the first mark.
[[maybe_unused]] const auto& startAtLoad = processStart();

bool enabledByEnvironment() {
    const char* value = std::getenv("SORVANE_SIGNPOSTS");
    return value && std::string_view(value) == "1";
}

}  // namespace

double millisecondsSinceProcessStart() {
    return std::chrono::duration<double, std::milli>(Clock::now() - processStart()).count();
}

Signposts::Signposts(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)), enabled_(enabledByEnvironment()) {}

void Signposts::begin(std::string_view name) {
    if (!enabled()) return;
    const double now = millisecondsSinceProcessStart();
    {
        std::lock_guard lock(mutex_);
        open_[std::string(name)].push_back(now);
    }
    // Logged after the lock is released, so writing a line does not hold up marks from other
    // threads.
    emit("begin", name, now, std::nullopt);
}

// Begins of one name at 10 and 14 ms followed by ends at 20 and 30 ms answer 6 and then 16 or 20:
// the newest begin is matched first, so the second end measures from 10 and gives 20.
std::optional<double> Signposts::end(std::string_view name) {
    if (!enabled()) return std::nullopt;
    const double now = millisecondsSinceProcessStart();
    double started;
    {
        std::lock_guard lock(mutex_);
        auto found = open_.find(name);
        if (found == open_.end() || found->second.empty()) return std::nullopt;
        started = found->second.back();
        found->second.pop_back();
        // Dropping the emptied stack keeps finished names from piling up in the map.
        if (found->second.empty()) open_.erase(found);
    }
    emit("end", name, now, now - started);
    return now - started;
}

void Signposts::point(std::string_view name) {
    if (!enabled()) return;
    emit("event", name, millisecondsSinceProcessStart(), std::nullopt);
}

void Signposts::emit(std::string_view kind, std::string_view name, double elapsed, std::optional<double> duration) {
    std::vector<LogField> fields{{"SORVANE_SIGNPOST", std::string(name)},
                                 {"SORVANE_SIGNPOST_KIND", std::string(kind)},
                                 {"SORVANE_ELAPSED_MS", fmt::format("{:.3f}", elapsed)}};
    std::string message = fmt::format("{} {} +{:.3f}ms", kind, name, elapsed);
    if (duration) {
        fields.push_back({"SORVANE_DURATION_MS", fmt::format("{:.3f}", *duration)});
        message += fmt::format(" ({:.3f}ms)", *duration);
    }
    Logger{subsystem_, category_}.write(LogLevel::notice, message, fields);
}

Signposts& launchSignposts() {
    // Built on the first call, which is also when the environment switch is read.
    static Signposts signposts;
    return signposts;
}

}  // namespace sorvane::platform
