#include "workspace/state/WorkspaceState.h"

#include "workspace/library/FileURL.h"
#include "workspace/state/detail/WorkspaceUUID.h"

#include <glib.h>

#include <memory>

namespace sorvane::workspace {

namespace {

// The per-library key suffix: standard Base64 of the root path's bytes.
std::string libraryKeySuffix(const std::string& rootPath)
{
    std::unique_ptr<gchar, decltype(&g_free)> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(rootPath.data()), rootPath.size()), &g_free);
    return std::string(encoded.get());
}

}  // namespace

std::optional<std::string> WorkspaceState::currentLibraryRootPath() const
{
    const auto& snapshot = libraryTree.get();
    if (usingSample.get() || !snapshot) return std::nullopt;
    const std::string root = standardizedFileURL(snapshot->root).string();
    if (root != libraryIdentity->rootPath()) return std::nullopt;
    return root;
}

bool WorkspaceState::hasCurrentLibrarySession() const { return currentLibraryRootPath().has_value(); }

void WorkspaceState::beginReadingSession(const std::string& fileID, bool fromHistory)
{
    if (captureReadingPosition) captureReadingPosition();
    readingNavigationID = detail::newUUID();
    captureReadingPosition = nullptr;
    requestReadingSelection = nullptr;
    revealReadingAnnotation = nullptr;
    readerSessionID.reset();
    annotationDraft.set(std::nullopt);
    recentlyRemovedAnnotation.set(std::nullopt);
    unresolvedAnnotations.set({});
    pendingAnnotation.reset();
    recommendations.set({});
    recommendationsLoading.set(false);

    const ReadingMemory& memory = readingMemory.get();
    std::optional<ReadingPosition> position;
    if (fromHistory && memory.cursor >= 0 && memory.cursor < static_cast<std::int64_t>(memory.visits.size())) {
        position = memory.visits[static_cast<std::size_t>(memory.cursor)].position;
    } else if (auto found = memory.positions.find(fileID); found != memory.positions.end()) {
        position = found->second;
    }
    pendingReadingPosition.set(position);

    if (!fromHistory) {
        ReadingMemory updated = memory;
        updated.recordVisit(fileID);
        readingMemory.set(std::move(updated));
    }
    saveReadingMemory();
}

void WorkspaceState::resetReadingSession()
{
    if (captureReadingPosition) captureReadingPosition();
    captureReadingPosition = nullptr;
    requestReadingSelection = nullptr;
    revealReadingAnnotation = nullptr;
    readerSessionID.reset();
    annotationDraft.set(std::nullopt);
    recentlyRemovedAnnotation.set(std::nullopt);
    unresolvedAnnotations.set({});
    pendingReadingPosition.set(std::nullopt);
    recommendations.set({});
    recommendationsLoading.set(false);
    readingNotebookPresented.set(false);
    pendingAnnotation.reset();
}

void WorkspaceState::resetDiscovery()
{
    discoveryTask.cancel();
    ++discoveryGeneration;
    discovery.set(LibraryDiscovery{});
    discoveryLoading.set(false);
    pendingLinkFragment.set(std::nullopt);
}

void WorkspaceState::saveReadingMemory()
{
    const auto root = currentLibraryRootPath();
    if (!root) return;
    const std::string text = readingMemory.get().toJSONText();
    settings.defaults()->setData("Workspace.reading.v1." + libraryKeySuffix(*root),
                                 std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace sorvane::workspace
