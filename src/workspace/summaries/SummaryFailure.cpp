/*
 * Maps failure codes to their raw texts and back through one shared table, and compares failures.
 * Both lookups scan that table from the top, so a code and its text stay paired in a single place.
 */
#include "workspace/summaries/SummaryFailure.h"

#include "workspace/summaries/detail/SummaryText.h"

#include <array>
#include <utility>

namespace sorvane::workspace {
namespace {

// A new code needs a row here and a larger array size. A size above the number of rows would leave
// a zero-filled row, which pairs the first enum value with an empty text.
constexpr std::array<std::pair<SummaryFailureCode, std::string_view>, 17> kCodes{{
    {SummaryFailureCode::invalidConfiguration, "invalidConfiguration"},
    {SummaryFailureCode::contentUnavailable, "contentUnavailable"},
    {SummaryFailureCode::cancelled, "cancelled"},
    {SummaryFailureCode::localRuntimeError, "localRuntimeError"},
    {SummaryFailureCode::credentialReadFailed, "credentialReadFailed"},
    {SummaryFailureCode::remoteNotConfigured, "remoteNotConfigured"},
    {SummaryFailureCode::remoteMissingAPIKey, "remoteMissingAPIKey"},
    {SummaryFailureCode::remoteNotAuthorized, "remoteNotAuthorized"},
    {SummaryFailureCode::remoteUnauthorized, "remoteUnauthorized"},
    {SummaryFailureCode::remoteRateLimited, "remoteRateLimited"},
    {SummaryFailureCode::remoteServerError, "remoteServerError"},
    {SummaryFailureCode::remoteInvalidResponse, "remoteInvalidResponse"},
    {SummaryFailureCode::remoteEmptySummary, "remoteEmptySummary"},
    {SummaryFailureCode::redirectBlocked, "redirectBlocked"},
    {SummaryFailureCode::insecureEndpoint, "insecureEndpoint"},
    {SummaryFailureCode::networkTimeout, "networkTimeout"},
    {SummaryFailureCode::networkError, "networkError"},
}};

}  // namespace

std::string_view rawValue(SummaryFailureCode code)
{
    for (const auto& [value, raw] : kCodes) {
        if (value == code) return raw;
    }
    // Reached only for a value with no row in the table; the caller gets an empty view.
    return {};
}

std::optional<SummaryFailureCode> summaryFailureCodeFromRaw(std::string_view raw)
{
    for (const auto& [value, text] : kCodes) {
        if (text == raw) return value;
    }
    return std::nullopt;
}

bool SummaryFailure::operator==(const SummaryFailure& other) const
{
    // The messages are normalised only when the codes match.
    return code == other.code && detail::nfc(message) == detail::nfc(other.message);
}

}  // namespace sorvane::workspace
