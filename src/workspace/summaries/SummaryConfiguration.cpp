/*
 * Checks the settings for generating summaries and for the remote service, and maps the provider
 * choice to and from its text form. Each `validate` stops at the first broken rule and returns
 * that error, so the order of the checks decides what is reported when several fail.
 */
#include "workspace/summaries/SummaryConfiguration.h"

#include "workspace/summaries/SummaryEndpointValidator.h"
#include "workspace/summaries/detail/SummaryText.h"

#include <cmath>

namespace sorvane::workspace {

std::string_view rawValue(SummaryProviderSelection selection)
{
    switch (selection) {
    case SummaryProviderSelection::automatic: return "automatic";
    case SummaryProviderSelection::localOnly: return "localOnly";
    case SummaryProviderSelection::remoteOnly: return "remoteOnly";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return {};
}

// Compares with `rawValue`, so the spellings live in one place. The match is exact: "Automatic"
// gives nothing. A new enumerator must be added to this list too.
std::optional<SummaryProviderSelection> summaryProviderSelectionFromRaw(std::string_view raw)
{
    for (auto selection : {SummaryProviderSelection::automatic, SummaryProviderSelection::localOnly,
                           SummaryProviderSelection::remoteOnly}) {
        if (rawValue(selection) == raw) return selection;
    }
    return std::nullopt;
}

SummaryGenerationConfig SummaryGenerationConfig::defaultConfig()
{
    return {"简体中文", {30, 50}, 1, SummaryProviderSelection::automatic};
}

SummaryResult<void, SummaryConfigError> SummaryGenerationConfig::validate() const
{
    // Testing the outer ends and their order is enough to keep both numbers inside the allowed
    // range. A range of 60 to 50 fails on the last test.
    if (lengthRange.lower < kAllowedLengthRange.lower || lengthRange.upper > kAllowedLengthRange.upper
        || lengthRange.upper < lengthRange.lower) {
        return SummaryConfigError(SummaryConfigError::LengthRangeInvalid{lengthRange.lower, lengthRange.upper});
    }
    // A language made only of whitespace counts as empty.
    if (detail::trimmedSummaryWhitespace(language).empty()) return SummaryConfigError(SummaryConfigError::EmptyLanguage{});
    if (promptTemplateVersion <= 0) {
        return SummaryConfigError(SummaryConfigError::InvalidPromptVersion{promptTemplateVersion});
    }
    return {};
}

SummaryResult<void, RemoteConfigurationError> RemoteSummaryProviderConfiguration::validate() const
{
    if (auto endpoint = SummaryEndpointValidator::validate(baseURL); !endpoint) {
        // The endpoint check has its own error type, passed on as it is; the later checks wrap a
        // SummaryConfigError.
        return RemoteConfigurationError(endpoint.error());
    }
    if (detail::trimmedSummaryWhitespace(model).empty()) {
        return RemoteConfigurationError(SummaryConfigError(SummaryConfigError::EmptyModelName{}));
    }
    // Written so that NaN, which compares false with everything, fails too.
    if (!(requestTimeout > 0)) {
        return RemoteConfigurationError(SummaryConfigError(SummaryConfigError::InvalidTimeout{requestTimeout}));
    }
    // Both limits are themselves allowed.
    if (maxContentCharacters < kMinContentCharacters || maxContentCharacters > kMaxContentCharacters) {
        return RemoteConfigurationError(
            SummaryConfigError(SummaryConfigError::MaxContentCharactersOutOfRange{maxContentCharacters}));
    }
    return {};
}

}  // namespace sorvane::workspace
