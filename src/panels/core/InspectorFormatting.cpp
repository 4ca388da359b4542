/*
 * Writes paths, byte counts, whole numbers and dates as display text, with ICU doing the
 * locale-dependent part. A locale name, given or taken from the process, is first cut down to what
 * ICU reads. ICU failures are not thrown: a date whose pattern cannot be built comes back empty, a
 * whole number falls back to plain digits. The only state kept is the home folder, read on first
 * use.
 */
#include "panels/core/InspectorFormatting.h"

#include "platform/l10n/Localization.h"

#include <unicode/dtptngen.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace sorvane::panels {
namespace {

std::string recordedHomeDirectory() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to report, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 also when the user has no entry, so `found` must be checked too. An
    // empty directory field counts as missing and leads on to $HOME.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir) {
        // pw_dir points into `buffer`; the returned string copies it before the buffer is
        // destroyed.
        return found->pw_dir;
    }
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// `name`, or without one the process's locale for `category` (numbers and
// dates may follow different settings). The C locale leaves the choice to
// ICU, which then reads LANG and friends itself.
icu::Locale icuLocale(const std::string& name, int category) {
    std::string chosen = name;
    if (chosen.empty()) {
        // A null second argument only asks for the current setting and changes nothing.
        const char* current = std::setlocale(category, nullptr);
        chosen = current ? current : "";
        if (chosen == "C" || chosen == "POSIX" || chosen.rfind("C.", 0) == 0) chosen.clear();
    }
    if (chosen.empty()) return icu::Locale::getDefault();
    // POSIX names carry a code set and a modifier that ICU does not read.
    const auto end = chosen.find_first_of(".@");
    // Cuts at whichever mark comes first: "de_DE.UTF-8" and "de_DE@euro" both become "de_DE".
    // Without a mark `end` is npos and the whole name stays.
    return icu::Locale(chosen.substr(0, end).c_str());
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string formatDecimal(double value, int fractionDigits, const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // A minimum of 0 fraction digits drops trailing zeros: with two allowed, 1.50 reads "1.5" and
    // 2.00 reads "2".
    auto formatter = icu::number::NumberFormatter::withLocale(locale).precision(
        icu::number::Precision::minMaxFraction(0, fractionDigits));
    auto result = formatter.formatDouble(value, status);
    if (U_FAILURE(status)) return {};
    return utf8(result.toString(status));
}

}  // namespace

const std::string& homeDirectoryPath() {
    static const std::string home = recordedHomeDirectory();
    return home;
}

std::string displayPath(const std::filesystem::path& path, const std::string& home) {
    std::string shown = path.lexically_normal().string();
    // Normalising keeps a trailing slash. Left in place, "/home/ann/" would pass the test below
    // and turn into "~/" instead of staying the home folder's path.
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    std::string root = home;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // The slash required after the root makes the match end at a whole folder name: with home
    // "/home/ann", "/home/ann/x" becomes "~/x" but "/home/annex/x" stays. An empty home or "/"
    // shortens nothing.
    if (!root.empty() && root != "/" && shown.size() > root.size() && shown.compare(0, root.size(), root) == 0 &&
        shown[root.size()] == '/') {
        return "~" + shown.substr(root.size());
    }
    return shown;
}

std::string formatByteCount(std::int64_t bytes, const std::string& locale) {
    if (bytes == 0) return SV_L10N("Zero KB", "File size of an empty file");
    const auto icu = icuLocale(locale, LC_NUMERIC);
    // Converting before taking the absolute value also covers the smallest int64, whose negation
    // would not fit the type.
    const double magnitude = std::fabs(static_cast<double>(bytes));
    if (magnitude < 1000) {
        const std::string number = formatDecimal(static_cast<double>(bytes), 0, icu);
        return number + " " +
               (magnitude == 1 ? SV_L10N("byte", "File size unit, one byte")
                               : SV_L10N("bytes", "File size unit, several bytes"));
    }
    struct Unit {
        const char* key;
        int fractionDigits;
    };
    static constexpr std::array<Unit, 6> units{{{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}}};
    std::size_t unit = 0;
    double scaled = static_cast<double>(bytes) / 1000;
    // Rounding may carry a value into the next unit: 999,999 bytes read "1 MB".
    while (unit + 1 < units.size()) {
        // Tests the value as it will be rounded for this unit. 999,960,000 bytes are 999.96 MB,
        // which one decimal rounds to 1000, so the loop goes on to 0.99996 GB, and that reads "1
        // GB".
        const double factor = std::pow(10.0, units[unit].fractionDigits);
        if (std::fabs(std::round(scaled * factor) / factor) < 1000) break;
        scaled /= 1000;
        ++unit;
    }
    std::string name;
    switch (unit) {
    case 0: name = SV_L10N("KB", "File size unit, kilobytes"); break;
    case 1: name = SV_L10N("MB", "File size unit, megabytes"); break;
    case 2: name = SV_L10N("GB", "File size unit, gigabytes"); break;
    case 3: name = SV_L10N("TB", "File size unit, terabytes"); break;
    case 4: name = SV_L10N("PB", "File size unit, petabytes"); break;
    default: name = SV_L10N("EB", "File size unit, exabytes"); break;
    }
    return formatDecimal(scaled, units[unit].fractionDigits, icu) + " " + name;
}

std::string formatWholeNumber(std::int64_t value, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = icu::number::NumberFormatter::withLocale(icuLocale(locale, LC_NUMERIC))
                         .grouping(UNUM_GROUPING_AUTO)
                         .precision(icu::number::Precision::integer());
    auto result = formatter.formatInt(value, status);
    if (U_FAILURE(status)) return std::to_string(value);
    return utf8(result.toString(status));
}

std::string formatModifiedDate(std::chrono::system_clock::time_point date, const std::string& locale,
                               const std::string& timeZone) {
    const auto icu = icuLocale(locale, LC_TIME);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu, status));
    if (U_FAILURE(status)) return {};
    // The skeleton names the wanted fields, not their order; `j` stands for the locale's preferred
    // hour form, so one skeleton serves 12-hour and 24-hour locales.
    const auto pattern = generator->getBestPattern(icu::UnicodeString("yMMMdjmm"), status);
    if (U_FAILURE(status)) return {};
    icu::SimpleDateFormat format(pattern, icu, status);
    if (U_FAILURE(status)) return {};
    if (!timeZone.empty()) {
        // The format takes ownership of the zone. ICU answers an unknown id with a zone that
        // behaves as GMT, not with null.
        format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    }
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    format.format(static_cast<UDate>(milliseconds), text);
    return utf8(text);
}

}  // namespace sorvane::panels
