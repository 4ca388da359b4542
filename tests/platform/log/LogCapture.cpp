#include "LogCapture.h"

#include <glib.h>

#include <mutex>

namespace sorvane::test {
namespace {

std::mutex mutex;
std::vector<LogCapture::Record>* active = nullptr;

GLogWriterOutput captureWriter(GLogLevelFlags, const GLogField* fields, gsize count, gpointer) {
    LogCapture::Record record;
    for (gsize index = 0; index < count; ++index) {
        const auto& field = fields[index];
        const char* value = static_cast<const char*>(field.value);
        record[field.key] = field.length < 0 ? std::string(value) : std::string(value, std::size_t(field.length));
    }
    std::lock_guard lock(mutex);
    if (active) active->push_back(std::move(record));
    return G_LOG_WRITER_HANDLED;
}

}  // namespace

LogCapture::LogCapture() {
    static std::once_flag installed;
    std::call_once(installed, [] { g_log_set_writer_func(captureWriter, nullptr, nullptr); });
    std::lock_guard lock(mutex);
    active = new std::vector<Record>();
}

LogCapture::~LogCapture() {
    std::lock_guard lock(mutex);
    delete active;
    active = nullptr;
}

std::vector<LogCapture::Record> LogCapture::recordsOf(const std::string& subsystem) const {
    std::lock_guard lock(mutex);
    std::vector<Record> matching;
    for (const auto& record : *active) {
        auto found = record.find("SORVANE_SUBSYSTEM");
        if (found != record.end() && found->second == subsystem) matching.push_back(record);
    }
    return matching;
}

}  // namespace sorvane::test
