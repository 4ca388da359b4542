/*
 * Keeps the import's memory of a user's stars as a JSON file and reads it back strictly. save()
 * encodes the manifest and replaces the file; load() reads the bytes, decodes them and checks the
 * schema version, and moves a file it refuses out of the way so that the caller can start afresh.
 * The decode helpers signal bad input with a private exception that does not leave
 * decodeStarsManifest(). The store's constructor must succeed first, as it creates the folder and
 * fixes the file name both operations use.
 */
#include "workspace/github/StarsManifest.h"

#include "platform/crypto/Sha256.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileReading.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <system_error>

namespace sorvane::workspace {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Thrown by the decode helpers and caught in decodeStarsManifest(), so one bad field rejects the
// whole document instead of yielding half a manifest.
struct Unreadable {};

// Treats a JSON null like an absent key, so null fails a required field and leaves an optional one
// empty. The pointer goes into object and lasts no longer than it does.
const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

std::string requiredText(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value || !value->is_string()) throw Unreadable{};
    return value->get<std::string>();
}

std::optional<std::string> optionalText(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) throw Unreadable{};
    return value->get<std::string>();
}

bool flag(const json& object, const char* key) {
    const json* value = member(object, key);
    if (!value) return false;
    if (!value->is_boolean()) throw Unreadable{};
    return value->get<bool>();
}

std::optional<std::chrono::system_clock::time_point> optionalDate(const json& object, const char* key) {
    auto text = optionalText(object, key);
    if (!text) return std::nullopt;
    auto time = parseISO8601(*text);
    if (!time) throw Unreadable{};
    return time;
}

// The parser stores non-negative numbers as unsigned, so 9223372036854775808 arrives as a valid
// uint64 and has to be refused before the cast. A number written as 1.0, or one too big for 64
// bits, is held as a double and fails the second test.
std::int64_t integer(const json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) throw Unreadable{};
        return static_cast<std::int64_t>(number);
    }
    if (!value.is_number_integer()) throw Unreadable{};
    return value.get<std::int64_t>();
}

StarsManifestItem decodeItem(const json& object) {
    if (!object.is_object()) throw Unreadable{};
    StarsManifestItem item;
    const json* id = member(object, "repo_id");
    if (!id) throw Unreadable{};
    item.repoID = integer(*id);
    item.fullName = requiredText(object, "full_name");
    item.fileName = requiredText(object, "file_name");
    item.repoUpdatedAt = optionalText(object, "repo_updated_at");
    item.starredAt = optionalText(object, "starred_at");
    item.readmeETag = optionalText(object, "readme_etag");
    item.readmeSHA = optionalText(object, "readme_sha");
    item.readmeMissing = flag(object, "readme_missing");
    item.writtenContentSHA256 = optionalText(object, "written_content_sha256");
    item.unstarred = flag(object, "unstarred");
    item.lastImportedAt = optionalDate(object, "last_imported_at");
    return item;
}

json encodeItem(const StarsManifestItem& item) {
    json object = {{"repo_id", item.repoID},
                   {"full_name", item.fullName},
                   {"file_name", item.fileName},
                   {"readme_missing", item.readmeMissing},
                   {"unstarred", item.unstarred}};
    // Absent values are left out rather than written as null; optionalText() reads either form
    // back as empty.
    const auto put = [&](const char* key, const std::optional<std::string>& value) {
        if (value) object[key] = *value;
    };
    put("repo_updated_at", item.repoUpdatedAt);
    put("starred_at", item.starredAt);
    put("readme_etag", item.readmeETag);
    put("readme_sha", item.readmeSHA);
    put("written_content_sha256", item.writtenContentSHA256);
    if (item.lastImportedAt) object["last_imported_at"] = iso8601(*item.lastImportedAt);
    return object;
}

// Expects from + count to lie within text. The scan comes first because from_chars takes a minus
// sign and stops without an error at a stray letter: "-5" would give -5 and "1a" would give 1.
bool digits(std::string_view text, std::size_t from, std::size_t count, int& out) {
    const auto* first = text.data() + from;
    const auto* last = first + count;
    for (const auto* c = first; c != last; ++c) {
        if (*c < '0' || *c > '9') return false;
    }
    return std::from_chars(first, last, out).ec == std::errc{};
}

// weakly_canonical resolves links in the part of the path that exists and accepts a missing tail,
// so an output folder not yet created still gets a path. If that fails, the path is tidied by its
// text alone.
std::string resolvedPath(const fs::path& path) {
    std::error_code error;
    auto absolute = fs::absolute(path, error);
    if (error) absolute = path;
    auto real = fs::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : real).string();
}

}  // namespace

std::string iso8601(std::chrono::system_clock::time_point time) {
    // floor rather than truncation, so times before 1970 also round down: half a second before the
    // epoch gives 1969-12-31T23:59:59Z.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::optional<std::chrono::system_clock::time_point> parseISO8601(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SSZ, nothing else.
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z') {
        return std::nullopt;
    }
    int year, month, day, hour, minute, second;
    if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day) ||
        !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) || !digits(text, 17, 2, second)) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    // ok() knows month lengths and leap years: 2024-02-29 passes, 2023-02-29 does not. A leap
    // second written as 60 is refused as well.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

// The pointer goes into items and stays valid across upsert(), since a std::map does not move its
// nodes.
const StarsManifestItem* StarsManifest::item(std::int64_t repoID) const {
    const auto found = items.find(std::to_string(repoID));
    return found == items.end() ? nullptr : &found->second;
}

StarsManifestItem* StarsManifest::item(std::int64_t repoID) {
    const auto found = items.find(std::to_string(repoID));
    return found == items.end() ? nullptr : &found->second;
}

// Scans the entries in key order, which is text order: if ids 9 and 10 share a file name, 10 is
// returned.
std::optional<std::int64_t> StarsManifest::repoID(std::string_view fileName) const {
    for (const auto& [key, entry] : items) {
        if (entry.fileName == fileName) return entry.repoID;
    }
    return std::nullopt;
}

// Replaces an existing entry as a whole, so fields left empty in the new one are not filled from
// the old.
void StarsManifest::upsert(StarsManifestItem entry) {
    auto key = std::to_string(entry.repoID);
    items.insert_or_assign(std::move(key), std::move(entry));
}

std::string encodeStarsManifest(const StarsManifest& manifest) {
    json items = json::object();
    for (const auto& [key, entry] : manifest.items) items[key] = encodeItem(entry);
    json object = {{"schema_version", manifest.schemaVersion}, {"username", manifest.username}, {"items", items}};
    if (manifest.lastCompletedRun) object["last_completed_run"] = iso8601(*manifest.lastCompletedRun);
    // Texts that are not UTF-8 (a header value the server sent as raw bytes)
    // are stored with U+FFFD instead of failing every later save.
    return object.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

std::optional<StarsManifest> decodeStarsManifest(std::string_view text) {
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    try {
        StarsManifest manifest;
        const json* version = member(document, "schema_version");
        manifest.schemaVersion = version ? static_cast<int>(integer(*version)) : 1;
        // The cast to int can wrap: 4294967297 would become 1 and pass for the current version.
        // Comparing with the full number refuses it.
        if (version && integer(*version) != manifest.schemaVersion) throw Unreadable{};
        manifest.username = requiredText(document, "username");
        manifest.lastCompletedRun = optionalDate(document, "last_completed_run");
        if (const json* items = member(document, "items")) {
            if (!items->is_object()) throw Unreadable{};
            for (const auto& [key, value] : items->items()) manifest.items.emplace(key, decodeItem(value));
        }
        return manifest;
    } catch (const Unreadable&) {
        return std::nullopt;
    }
}

StarsManifestStore::StarsManifestStore(fs::path directory, std::string username, const fs::path& outputDirectory)
    : directory_(std::move(directory)) {
    std::error_code error;
    fs::create_directories(directory_, error);
    if (error) throw std::system_error(error, "create " + directory_.string());
    // Hashing the output folder's path gives one user a separate manifest for each folder, even
    // when they share this directory.
    const auto digest = platform::hexString(platform::sha256(resolvedPath(outputDirectory)));
    const std::string tag = digest[0] + digest[1] + digest[2] + digest[3];
    fileURL_ = directory_ / ("manifest-" + username + "-" + tag + ".json");
}

std::optional<StarsManifest> StarsManifestStore::load() const {
    // A file that cannot be read looks the same as none and is not moved; just content that was
    // read and then refused is set aside.
    auto bytes = platform::readWholeFile(fileURL_);
    if (!bytes) return std::nullopt;
    auto manifest = decodeStarsManifest(bytes.value());
    if (!manifest || manifest->schemaVersion != StarsManifest::currentSchemaVersion) {
        moveCorruptFileAside();
        return std::nullopt;
    }
    return manifest;
}

void StarsManifestStore::save(const StarsManifest& manifest) const {
    auto written = platform::writeFileAtomically(fileURL_, encodeStarsManifest(manifest), 0600);
    if (!written) {
        // A code of 0 would read as success in the system_error, so EIO takes its place.
        throw std::system_error(written.error().code ? written.error().code : EIO, std::generic_category(),
                                written.error().message);
    }
}

void StarsManifestStore::moveCorruptFileAside() const {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);  // ASCII digits whatever the locale
    // The stamp counts whole seconds, so a second damaged file within the same second finds the
    // name taken and stays where it is.
    const fs::path target = directory_ / (fileURL_.stem().string() + ".corrupt-" + stamp + ".json");
    (void)platform::renameNoReplace(fileURL_, target);  // a failure leaves the file for the next save
}

}  // namespace sorvane::workspace
