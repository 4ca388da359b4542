#pragma once

#include "platform/defaults/UserDefaults.h"

#include <functional>
#include <string>
#include <string_view>

namespace sorvane::render {

// ---- External links ------------------------------------------------------------
//
// A link that leaves the document goes through one gate: schemes that run
// code or reach local data are refused, the web and mail schemes open at
// once, and every other scheme (another application's, or this
// application's own "velmora" links) asks the user first. Lasting approvals
// are kept per scheme in the suite shared with the preview plug-in, under a
// generation string; writing a new generation orphans every earlier approval.
// Every function takes the suite as a pointer that may be null (no suite:
// nothing counts as approved and nothing is stored). Any thread.

/// What to do with a link of some scheme.
enum class LinkSchemeDecision { blocked = 0, open = 1, ask = 2 };

/// The link's scheme in lower case ("HTTPS://x" -> "https"), or empty when
/// the text does not begin with a scheme and ":".
std::string linkScheme(std::string_view url);

/// True when the URL has a scheme and it is not one of the refused ones.
bool isExternalLinkScheme(std::string_view url);

LinkSchemeDecision linkSchemeDecision(std::string_view url, const platform::UserDefaults* defaults);

/// "Sorvane.approvedLinkSchemes." + the current generation ("initial" when
/// none is stored) + "." + the scheme in lower case.
std::string approvedLinkSchemeKey(std::string_view scheme, const platform::UserDefaults* defaults);

/// Stores a lasting approval of the URL's scheme; nothing for a URL without
/// a scheme, a refused scheme, or without a suite.
void approveLinkScheme(std::string_view url, platform::UserDefaults* defaults);

/// The user's answer to the approval question.
enum class LinkApprovalResponse { cancel = 1000, allow = 1001, alwaysAllow = 1002 };

/// Acts on the answer: "Allow" opens the URL through `open`, "Always Allow"
/// approves the scheme first, "Cancel" does nothing.
void handleLinkApprovalResponse(LinkApprovalResponse response, std::string_view url,
                                platform::UserDefaults* defaults, const std::function<void(std::string_view)>& open);

/// The key holding the approval generation.
inline constexpr std::string_view kApprovedLinkSchemesGenerationKey = "Sorvane.approvedLinkSchemes.generation";

}  // namespace sorvane::render
