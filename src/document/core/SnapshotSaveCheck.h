#pragma once

#include "preview/core/DocumentSnapshotMetadata.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sorvane::document {

/// The document whose first render a preview pane performed: its file and
/// the content hash of the text it was given then.
struct SnapshotSource {
    std::filesystem::path url;
    std::string contentHash;

    bool operator==(const SnapshotSource&) const = default;
};

/// What the preview pane prints and exports: the text last shown, its file
/// and the folder its relative links resolve against.
struct ExportSource {
    std::string markdown;
    std::optional<std::filesystem::path> sourceURL;
    std::optional<std::filesystem::path> assetBaseURL;

    bool operator==(const ExportSource&) const = default;
};

/// The pane still shows the snapshot's document unchanged: an export source
/// exists, names the same file and its text has the same content hash.
bool snapshotSourceMatchesExportSource(const SnapshotSource& source, const std::optional<ExportSource>& exported);

/// Everything the save check looks at after the first paint.
struct SnapshotSaveInputs {
    std::optional<SnapshotSource> source;
    std::optional<ExportSource> exportSource;
    /// Math, diagrams, code or images may still change the page's look.
    bool displayMayChangeAfterFirstPaint = true;
    double scrollY = 0;
    /// The state the pane shows now; nothing without a window or size.
    std::optional<preview::DocumentSnapshotMetadata> current;
    /// The state of the picture that was laid over the page, if any.
    std::optional<preview::DocumentSnapshotMetadata> shown;
};

/// Whether a new picture of the page is taken: the snapshot's document is
/// still shown unchanged, the page's look is final, it is scrolled to the
/// very top, and the current state exists and differs from the shown one.
bool shouldTakeSnapshot(const SnapshotSaveInputs& inputs);

}  // namespace sorvane::document
