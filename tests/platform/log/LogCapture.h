#pragma once

#include <map>
#include <string>
#include <vector>

namespace sorvane::test {

/// Collects the structured lines written while it lives, field by field.
/// GLib accepts one writer per process, so the writer is installed once and
/// forwards to the newest capture.
class LogCapture {
public:
    using Record = std::map<std::string, std::string>;

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// The records whose SORVANE_SUBSYSTEM is `subsystem`.
    std::vector<Record> recordsOf(const std::string& subsystem) const;
};

}  // namespace sorvane::test
