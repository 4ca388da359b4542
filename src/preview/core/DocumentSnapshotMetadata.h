#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorvane::preview {

/// What a stored snapshot shows: a picture is reused only when every field
/// equals what the window would show now.
struct DocumentSnapshotMetadata {
    /// DocumentSnapshotCache::contentHash of the Markdown the page shows.
    std::string contentHash;
    /// The web view's size in device pixels.
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    bool isDark = false;
    /// ReaderRenderSettings::fingerprint.
    std::string settings;
    /// The web view's page zoom.
    double zoom = 1;
    /// The band at the top of the web view that bars cover, in points; the
    /// overlay leaves it uncovered.
    double topInset = 0;

    bool operator==(const DocumentSnapshotMetadata&) const = default;
};

/// The JSON object of the metadata, members in field order, numbers written
/// so they read back identically, pure ASCII (other characters escaped).
/// Nothing when a floating-point field is not finite.
std::optional<std::string> encodeSnapshotMetadata(const DocumentSnapshotMetadata& metadata);

/// The metadata of a JSON object holding all seven members with their types
/// (integers for the pixel sizes; unknown members are ignored), or nothing.
std::optional<DocumentSnapshotMetadata> decodeSnapshotMetadata(std::string_view json);

}  // namespace sorvane::preview
