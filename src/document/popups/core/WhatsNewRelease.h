#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::document::popups {

/// The release the What's New panel describes.
inline constexpr std::int64_t kWhatsNewBuild = 71;
inline constexpr std::string_view kWhatsNewVersion = "0.0.67";

/// One highlight of the release.
struct WhatsNewFeature {
    /// Stable identifier, never shown.
    std::string id;
    /// The symbol's name; the window maps it to an icon.
    std::string symbol;
    /// Localised title and one- or two-sentence description.
    std::string title;
    std::string detail;

    bool operator==(const WhatsNewFeature&) const = default;
};

/// The release's highlights in display order, localised.
std::vector<WhatsNewFeature> makeWhatsNewFeatures();

/// The release's page under the project's web address
/// ("<address>/releases/tag/v0.0.67"); nothing without an address.
std::optional<std::string> releaseNotesURL(const std::optional<std::string>& projectAddress);

}  // namespace sorvane::document::popups
