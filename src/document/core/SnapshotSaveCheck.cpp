/*
 * Decides after the first paint whether a new picture of the preview is worth taking.
 */
#include "document/core/SnapshotSaveCheck.h"

#include "preview/core/DocumentSnapshotCache.h"

namespace sorvane::document {

bool snapshotSourceMatchesExportSource(const SnapshotSource& source, const std::optional<ExportSource>& exported) {
    // The text is hashed only once the file is known to match.
    return exported && exported->sourceURL && *exported->sourceURL == source.url &&
           preview::DocumentSnapshotCache::contentHash(exported->markdown) == source.contentHash;
}

bool shouldTakeSnapshot(const SnapshotSaveInputs& inputs) {
    if (!inputs.source || !snapshotSourceMatchesExportSource(*inputs.source, inputs.exportSource)) return false;
    if (inputs.displayMayChangeAfterFirstPaint || inputs.scrollY != 0) return false;
    // With no picture shown yet, any existing current state counts as different.
    return inputs.current && inputs.current != inputs.shown;
}

}  // namespace sorvane::document
