#pragma once

#include "platform/defaults/UserDefaults.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// Typed reads, with fixed defaults, of the workspace settings ("Workspace."
/// keys). Every read looks the key up at the time of the call; a missing key
/// or a value of another type gives the default. The store never writes.
/// Copies share the defaults instance; reads are safe from any thread.
class SettingsStore {
public:
    enum class CredentialMode { keychain, session };
    enum class SummaryProviderChoice { automatic, localOnly, remoteOnly };

    /// The bookmark and path of the library folder, stored together.
    struct StoredLibrary {
        std::vector<std::uint8_t> bookmarkData;
        std::string rootPath;
        bool operator==(const StoredLibrary&) const = default;
    };

    static constexpr std::string_view kLibraryBookmarkDataKey = "Workspace.library.bookmarkData";
    static constexpr std::string_view kLibraryRootPathKey = "Workspace.library.rootPath";

    explicit SettingsStore(std::shared_ptr<platform::UserDefaults> defaults);

    const std::shared_ptr<platform::UserDefaults>& defaults() const { return defaults_; }

    bool sidebarSummariesVisible() const;
    bool searchPreviewVisible() const;
    bool searchSortByDate() const;
    bool summaryEnabled() const;
    SummaryProviderChoice summaryProvider() const;
    std::int64_t summaryLengthLower() const;
    std::int64_t summaryLengthUpper() const;
    bool summaryOutboundAuthorized() const;
    CredentialMode summaryCredentialMode() const;
    bool syncEnabled() const;
    bool syncAutomatic() const;
    bool mediaIndexingEnabled() const;
    bool captionIndexingEnabled() const;

    /// Both library keys, or nothing unless both are present with their types.
    std::optional<StoredLibrary> storedLibrary() const;

private:
    bool boolSetting(std::string_view key, bool fallback) const;
    std::int64_t integerSetting(std::string_view key, std::int64_t fallback) const;

    std::shared_ptr<platform::UserDefaults> defaults_;
};

std::string_view rawValue(SettingsStore::CredentialMode mode);
std::optional<SettingsStore::CredentialMode> credentialModeFromRaw(std::string_view raw);
std::string_view rawValue(SettingsStore::SummaryProviderChoice choice);
std::optional<SettingsStore::SummaryProviderChoice> summaryProviderChoiceFromRaw(std::string_view raw);

/// Holds the defaults instance for code that reads settings away from the
/// main thread.
struct DefaultsBox {
    std::shared_ptr<platform::UserDefaults> defaults;
};

}  // namespace sorvane::workspace
