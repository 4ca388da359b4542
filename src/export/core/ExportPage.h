#pragma once

#include "platform/defaults/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace sorvane::exporting {

/// The HTML page of a document that a browser opens on its own: the
/// preview's page with the libraries written in, no theme colours or width
/// rule, a base element only with `assetBaseURL`, filled in as it loads.
/// Reader settings from `suite` (null: the defaults). Never fails; any thread.
std::string exportPageHTML(std::string_view markdown, const std::optional<std::string>& assetBaseURL,
                           const platform::UserDefaults* suite);

}  // namespace sorvane::exporting
