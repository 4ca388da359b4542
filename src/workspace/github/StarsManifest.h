#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// What the import remembers of one starred repository.
struct StarsManifestItem {
    std::int64_t repoID = 0;
    std::string fullName;
    std::string fileName;
    std::optional<std::string> repoUpdatedAt;
    std::optional<std::string> starredAt;
    std::optional<std::string> readmeETag;
    std::optional<std::string> readmeSHA;
    bool readmeMissing = false;
    std::optional<std::string> writtenContentSHA256;
    bool unstarred = false;
    std::optional<std::chrono::system_clock::time_point> lastImportedAt;

    bool operator==(const StarsManifestItem&) const = default;
};

/// The import's memory of one user's stars in one output folder.
struct StarsManifest {
    static constexpr int currentSchemaVersion = 1;

    StarsManifest() = default;
    explicit StarsManifest(std::string username) : username(std::move(username)) {}

    int schemaVersion = currentSchemaVersion;
    std::string username;
    std::optional<std::chrono::system_clock::time_point> lastCompletedRun;
    /// Keyed by the decimal text of the repository id.
    std::map<std::string, StarsManifestItem> items;

    const StarsManifestItem* item(std::int64_t repoID) const;
    StarsManifestItem* item(std::int64_t repoID);
    /// The id of an item whose file name is exactly `fileName`.
    std::optional<std::int64_t> repoID(std::string_view fileName) const;
    void upsert(StarsManifestItem item);

    bool operator==(const StarsManifest&) const = default;
};

/// The stored JSON form (sorted keys, two-space indent, dates as
/// "YYYY-MM-DDTHH:MM:SSZ"), and its strict reading: nothing for a damaged
/// file, a wrong type, a missing required key or a malformed date.
std::string encodeStarsManifest(const StarsManifest& manifest);
std::optional<StarsManifest> decodeStarsManifest(std::string_view json);

/// Finds, loads and saves the manifest of one user and output folder:
/// "<directory>/manifest-<username>-<8 hex digits>.json", the digits taken
/// from the SHA-256 of the output folder's resolved path.
class StarsManifestStore {
public:
    /// Creates `directory`; throws std::system_error when it cannot.
    StarsManifestStore(std::filesystem::path directory, std::string username, const std::filesystem::path& outputDirectory);

    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& fileURL() const { return fileURL_; }

    /// The stored manifest; nothing when there is none or it is unusable. A
    /// damaged file or one of another schema version is set aside as
    /// "<stem>.corrupt-<yyyyMMdd-HHmmss>.json" (never over an earlier one).
    std::optional<StarsManifest> load() const;
    /// Atomic replacement of the file; throws std::system_error.
    void save(const StarsManifest& manifest) const;

private:
    void moveCorruptFileAside() const;

    std::filesystem::path directory_;
    std::filesystem::path fileURL_;
};

/// "YYYY-MM-DDTHH:MM:SSZ" in UTC, and its strict reading.
std::string iso8601(std::chrono::system_clock::time_point time);
std::optional<std::chrono::system_clock::time_point> parseISO8601(std::string_view text);

}  // namespace sorvane::workspace
