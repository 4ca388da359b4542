/*
 * Writes sizes through GLib and dates through ICU. Each date style has one formatter shared by all
 * callers, kept in a function-local static that is created on first use.
 */
#include "workspace/state/WorkspaceTextFormats.h"

#include <glib.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace sorvane::workspace {

namespace {

// One formatter per style, remade when the default locale changed since it
// was made; ICU formatters are not safe to share between threads unguarded.
class DateTexts {
public:
    explicit DateTexts(icu::DateFormat::EStyle style) : style_(style) {}

    std::string format(LibraryDate time)
    {
        // Held through the formatting as well, because another thread could otherwise replace the
        // formatter while it is in use.
        std::lock_guard lock(mutex_);
        const icu::Locale& locale = icu::Locale::getDefault();
        if (!formatter_ || localeName_ != locale.getName()) {
            formatter_.reset(icu::DateFormat::createDateInstance(style_, locale));
            localeName_ = locale.getName();
        }
        // ICU may fail to make a formatter; the text is then empty, and the next call tries again.
        if (!formatter_) return {};
        // UDate is a double counting milliseconds, so 1.5 seconds after the epoch becomes 1500.0.
        const auto millis = std::chrono::duration<double, std::milli>(time.time_since_epoch()).count();
        icu::UnicodeString text;
        formatter_->format(static_cast<UDate>(millis), text);
        std::string utf8;
        text.toUTF8String(utf8);
        return utf8;
    }

private:
    icu::DateFormat::EStyle style_;
    std::mutex mutex_;
    std::unique_ptr<icu::DateFormat> formatter_;
    std::string localeName_;
};

}  // namespace

std::string formattedByteCount(std::int64_t bytes)
{
    // A negative size counts as 0, since the unsigned cast would turn -1 into an enormous one.
    std::unique_ptr<char, decltype(&g_free)> text(g_format_size(static_cast<guint64>(bytes < 0 ? 0 : bytes)), &g_free);
    return text ? std::string(text.get()) : std::string();
}

std::string mediumDateText(LibraryDate time)
{
    static DateTexts texts(icu::DateFormat::kMedium);
    return texts.format(time);
}

std::string shortDateText(LibraryDate time)
{
    static DateTexts texts(icu::DateFormat::kShort);
    return texts.format(time);
}

}  // namespace sorvane::workspace
