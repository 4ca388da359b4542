#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::platform {

/// Milliseconds since the process started (monotonic clock; the kernel's
/// start time of the process, else the moment this library was loaded).
double millisecondsSinceProcessStart();

/// Marks of launch and window-opening steps in the structured log, for
/// measuring start-up. Off unless enabled: then each call costs one atomic
/// load and changes nothing. When on, every mark is one notice-level line in
/// the given subsystem and category with the fields SORVANE_SIGNPOST (the
/// name), SORVANE_SIGNPOST_KIND ("begin", "end" or "event"),
/// SORVANE_ELAPSED_MS (since process start) and, at an end,
/// SORVANE_DURATION_MS. Safe from any thread.
class Signposts {
public:
    /// Enabled from the start when SORVANE_SIGNPOSTS is "1".
    explicit Signposts(std::string subsystem = "doc.velmora.launch", std::string category = "launch");

    bool enabled() const { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }

    /// Opens an interval; intervals of one name may nest.
    void begin(std::string_view name);
    /// Closes the innermost open interval of that name and answers its length
    /// in milliseconds; nothing when none is open (or signposts are off).
    std::optional<double> end(std::string_view name);
    /// A point event.
    void point(std::string_view name);

    /// Runs `step` inside an interval and returns its result unchanged.
    template <class Step>
    decltype(auto) withInterval(std::string_view name, Step&& step) {
        struct Closer {
            Signposts& signposts;
            std::string_view name;
            ~Closer() { signposts.end(name); }
        } closer{*this, name};
        begin(name);
        return step();
    }

private:
    void emit(std::string_view kind, std::string_view name, double elapsed, std::optional<double> duration);

    const std::string subsystem_;
    const std::string category_;
    std::atomic<bool> enabled_;
    std::mutex mutex_;
    std::map<std::string, std::vector<double>, std::less<>> open_;
};

/// The process-wide launch signposts (subsystem "doc.velmora.launch",
/// category "launch").
Signposts& launchSignposts();

}  // namespace sorvane::platform
