/*
 * Tests shouldTakeSnapshot, which decides whether the page on screen is worth a new picture. The
 * cases start from inputs that give yes and change one thing each, so a failure points at one
 * condition. The shown source must still match the export source in path and content hash, the
 * page must be final and at its top, and the current metadata must exist and differ from that of
 * the picture already shown.
 */
#include "document/core/SnapshotSaveCheck.h"

#include "preview/core/DocumentSnapshotCache.h"

#include <gtest/gtest.h>

#include <functional>

namespace sorvane::document {
namespace {

// Everything but the zoom is fixed, so two results differ only when their zooms do.
preview::DocumentSnapshotMetadata metadata(double zoom = 1) {
    return {preview::DocumentSnapshotCache::contentHash("# A\n"), 2200, 1400, false, "settings", zoom, 0};
}

SnapshotSaveInputs savable() {
    SnapshotSaveInputs in;
    // Hashes the same text that exportSource holds below, so the two agree until a case changes
    // one of them.
    in.source = SnapshotSource{"/notes/a.md", preview::DocumentSnapshotCache::contentHash("# A\n")};
    in.exportSource = ExportSource{"# A\n", std::filesystem::path("/notes/a.md"), std::filesystem::path("/notes")};
    in.displayMayChangeAfterFirstPaint = false;
    in.current = metadata();
    return in;
}

struct SaveCase {
    const char* name;
    // Gets a fresh copy of the savable inputs, so no case affects another.
    std::function<void(SnapshotSaveInputs&)> change;
    bool expected;
};

class SnapshotSaveCheckTest : public testing::TestWithParam<SaveCase> {};

TEST_P(SnapshotSaveCheckTest, TakesAPictureOnlyOfAnUnchangedFinalTopOfPage) {
    auto in = savable();
    GetParam().change(in);
    EXPECT_EQ(shouldTakeSnapshot(in), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotSaveCheckTest,
    testing::Values(
        SaveCase{"nothingShownBefore", [](SnapshotSaveInputs&) {}, true},
        SaveCase{"sameStateAsShownPicture", [](SnapshotSaveInputs& in) { in.shown = metadata(); }, false},
        SaveCase{"zoomChangedSinceShownPicture", [](SnapshotSaveInputs& in) { in.shown = metadata(1.25); }, true},
        SaveCase{"scrolledAway", [](SnapshotSaveInputs& in) { in.scrollY = 12; }, false},
        SaveCase{"lookMayStillChange", [](SnapshotSaveInputs& in) { in.displayMayChangeAfterFirstPaint = true; },
                 false},
        SaveCase{"fileChangedOnDisk", [](SnapshotSaveInputs& in) { in.exportSource->markdown = "# B\n"; }, false},
        SaveCase{"fileRenamed", [](SnapshotSaveInputs& in) { in.exportSource->sourceURL = "/notes/b.md"; }, false},
        SaveCase{"previewCleared", [](SnapshotSaveInputs& in) { in.exportSource.reset(); }, false},
        SaveCase{"untitledDocument", [](SnapshotSaveInputs& in) { in.source.reset(); }, false},
        SaveCase{"noWindowOrSize", [](SnapshotSaveInputs& in) { in.current.reset(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sorvane::document
