/*
 * Turns the stored summary settings into the configuration for a summary service, reading them
 * anew on each call. The remote provider is filled in only when the stored base URL is more than
 * whitespace and parses as a URL; the provider choice is passed on regardless of that.
 */
#include "workspace/state/WorkspaceState.h"

#include "workspace/library/WorkspaceCredentialKeys.h"
#include "workspace/state/detail/WorkspaceText.h"
#include "workspace/summaries/SummaryURL.h"

#include <algorithm>

namespace sorvane::workspace {

namespace {

SummaryProviderSelection selection(SettingsStore::SummaryProviderChoice choice)
{
    switch (choice) {
    case SettingsStore::SummaryProviderChoice::localOnly: return SummaryProviderSelection::localOnly;
    case SettingsStore::SummaryProviderChoice::remoteOnly: return SummaryProviderSelection::remoteOnly;
    case SettingsStore::SummaryProviderChoice::automatic: return SummaryProviderSelection::automatic;
    }
    // Reached only by a value outside the enumerators, which then counts as automatic.
    return SummaryProviderSelection::automatic;
}

}  // namespace

SummaryServiceConfiguration WorkspaceState::summaryConfiguration(const SettingsStore& settings)
{
    const auto& defaults = settings.defaults();
    SummaryServiceConfiguration configuration;
    configuration.generation.language = defaults->stringValue("Workspace.summary.language").value_or("简体中文");
    // Keeps the range from being inverted or starting below 1: bounds of 0 and -5 become {1, 1},
    // and 300 and 200 become {300, 300}.
    const std::int64_t lower = std::max<std::int64_t>(1, settings.summaryLengthLower());
    configuration.generation.lengthRange = {lower, std::max(lower, settings.summaryLengthUpper())};
    configuration.generation.promptTemplateVersion = 1;
    configuration.generation.providerSelection = selection(settings.summaryProvider());
    const std::string base = defaults->stringValue("Workspace.summary.remoteBaseURL").value_or("");
    // A view into `base`, which therefore has to stay a named variable.
    const std::string_view trimmed = detail::trimmedWhitespaceAndNewlines(base);
    if (!trimmed.empty()) {
        if (auto url = SummaryURL::parse(trimmed)) {
            // An unset model is passed on as an empty string.
            configuration.remote = RemoteSummaryProviderConfiguration{
                .baseURL = *url,
                .model = defaults->stringValue("Workspace.summary.remoteModel").value_or(""),
                .credentialKey = summaryAPIKeyCredential(),
                .requestTimeout = 60.0,
                .maxContentCharacters = 6000,
            };
        }
    }
    configuration.maxConcurrentGenerations = 2;
    return configuration;
}

}  // namespace sorvane::workspace
