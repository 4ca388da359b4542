/*
 * Reads workspace settings from the shared UserDefaults and turns whatever is stored there into
 * typed values. The named getters pass a key and a default to boolSetting() or integerSetting(),
 * while the two enum settings are stored as text and go through the rawValue() and FromRaw
 * functions. Nothing is cached, so a change to the defaults shows at the next call. A value that
 * can't be used counts as missing and is not reported.
 */
#include "workspace/library/SettingsStore.h"

#include <cassert>
#include <cmath>
#include <limits>

namespace sorvane::workspace {

std::string_view rawValue(SettingsStore::CredentialMode mode)
{
    return mode == SettingsStore::CredentialMode::session ? "session" : "keychain";
}

// Matches exactly, case included; any other text gives nothing, so the caller picks the default.
std::optional<SettingsStore::CredentialMode> credentialModeFromRaw(std::string_view raw)
{
    if (raw == "keychain") return SettingsStore::CredentialMode::keychain;
    if (raw == "session") return SettingsStore::CredentialMode::session;
    return std::nullopt;
}

std::string_view rawValue(SettingsStore::SummaryProviderChoice choice)
{
    switch (choice) {
    case SettingsStore::SummaryProviderChoice::automatic: return "automatic";
    case SettingsStore::SummaryProviderChoice::localOnly: return "localOnly";
    case SettingsStore::SummaryProviderChoice::remoteOnly: return "remoteOnly";
    }
    // Reached only by a value outside the enum, since the switch covers all three choices.
    return "automatic";
}

std::optional<SettingsStore::SummaryProviderChoice> summaryProviderChoiceFromRaw(std::string_view raw)
{
    // Parsing compares against rawValue(), so the spellings live in one place; a new choice must
    // be added to this list too, or its stored text reads as unknown.
    for (auto choice : {SettingsStore::SummaryProviderChoice::automatic, SettingsStore::SummaryProviderChoice::localOnly,
                        SettingsStore::SummaryProviderChoice::remoteOnly}) {
        if (rawValue(choice) == raw) return choice;
    }
    return std::nullopt;
}

SettingsStore::SettingsStore(std::shared_ptr<platform::UserDefaults> defaults) : defaults_(std::move(defaults))
{
    // Every read dereferences the pointer without a check.
    assert(defaults_);
}

bool SettingsStore::boolSetting(std::string_view key, bool fallback) const
{
    const auto value = defaults_->object(key);
    // Only a JSON boolean counts: a stored 1 or "true" gives the fallback.
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

std::int64_t SettingsStore::integerSetting(std::string_view key, std::int64_t fallback) const
{
    const auto value = defaults_->object(key);
    if (!value) return fallback;
    // Tested first because is_number_integer() is also true for unsigned numbers.
    if (value->is_number_unsigned()) {
        // Past the signed range the number is no integer setting, not a
        // negative one.
        const auto number = value->get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? static_cast<std::int64_t>(number)
                   : fallback;
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    // A whole number written as floating point is still that number; a
    // fraction is no integer setting.
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // 30.0 gives 30 and 30.5 the fallback. The bound lies below 2^53, where a double holds
        // whole numbers exactly, so the cast can't overflow or change the value.
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e15) {
            return static_cast<std::int64_t>(number);
        }
    }
    return fallback;
}

bool SettingsStore::sidebarSummariesVisible() const { return boolSetting("Workspace.sidebar.summariesVisible", true); }
bool SettingsStore::searchPreviewVisible() const { return boolSetting("Workspace.search.previewVisible", true); }
bool SettingsStore::searchSortByDate() const { return boolSetting("Workspace.search.sortByDate", false); }
bool SettingsStore::summaryEnabled() const { return boolSetting("Workspace.summary.enabled", false); }

SettingsStore::SummaryProviderChoice SettingsStore::summaryProvider() const
{
    const auto text = defaults_->stringValue("Workspace.summary.provider");
    // Unknown text, say from a misspelt entry, ends up as automatic just like a missing one.
    const auto choice = text ? summaryProviderChoiceFromRaw(*text) : std::nullopt;
    return choice.value_or(SummaryProviderChoice::automatic);
}

std::int64_t SettingsStore::summaryLengthLower() const { return integerSetting("Workspace.summary.lengthLower", 30); }
std::int64_t SettingsStore::summaryLengthUpper() const { return integerSetting("Workspace.summary.lengthUpper", 50); }

bool SettingsStore::summaryOutboundAuthorized() const
{
    // Stays off unless a boolean true is stored; text or a number does not turn it on.
    return boolSetting("Workspace.summary.outboundAuthorized", false);
}

SettingsStore::CredentialMode SettingsStore::summaryCredentialMode() const
{
    const auto text = defaults_->stringValue("Workspace.summary.credentialMode");
    const auto mode = text ? credentialModeFromRaw(*text) : std::nullopt;
    return mode.value_or(CredentialMode::keychain);
}

bool SettingsStore::syncEnabled() const { return boolSetting("Workspace.sync.enabled", false); }
bool SettingsStore::syncAutomatic() const { return boolSetting("Workspace.sync.automatic", false); }
bool SettingsStore::mediaIndexingEnabled() const { return boolSetting("Workspace.mediaIndexing.enabled", true); }

bool SettingsStore::captionIndexingEnabled() const
{
    return boolSetting("Workspace.mediaIndexing.captionEnabled", false);
}

std::optional<SettingsStore::StoredLibrary> SettingsStore::storedLibrary() const
{
    auto bookmark = defaults_->dataValue(kLibraryBookmarkDataKey);
    auto path = defaults_->stringValue(kLibraryRootPathKey);
    if (!bookmark || !path) return std::nullopt;
    return StoredLibrary{std::move(*bookmark), std::move(*path)};
}

}  // namespace sorvane::workspace
