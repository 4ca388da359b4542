/*
 * Builds two lines of text for the About settings: the version with its build, and the time of the
 * last update check, formatted by ICU.
 */
#include "settings/core/AboutTexts.h"

#include "platform/l10n/Localization.h"

#include <unicode/datefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace sorvane::settings {

std::string aboutVersionLine(const std::optional<std::string>& version, const std::optional<std::string>& build)
{
    std::string line = SV_L10N("Version %@ (%@)", "About settings version line");
    for (const auto* value : {&version, &build}) {
        const std::string filled = *value ? **value : "\u2014";
        // Each pass fills the first placeholder still left, so version comes before build: "2.1"
        // with no build gives "Version 2.1 (%@)", then "Version 2.1 (—)". A translation has to
        // keep that order.
        if (auto at = line.find("%@"); at != std::string::npos) line.replace(at, 2, filled);
    }
    return line;
}

std::string lastCheckedText(const std::optional<std::chrono::system_clock::time_point>& date,
                            const std::string& locale, const std::string& timeZone)
{
    if (!date) return SV_L10N("Never", "About settings last update check");
    const icu::Locale where = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, where));
    if (!format) return {};
    // The formatter takes ownership of the new time zone, so it must not be deleted here.
    if (!timeZone.empty()) format->adoptTimeZone(icu::TimeZone::createTimeZone(timeZone.c_str()));
    // ICU's UDate counts milliseconds since the Unix epoch.
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(date->time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(millis), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

}  // namespace sorvane::settings
