/*
 * Runs discovery over a library snapshot as a task, keeps the reading statuses and smart
 * collections of a library, and resolves and opens links between notes. The notes a discovery
 * brings back feed both the effective reading status and the matching of collections. An edit of
 * the organization copies the current value, changes the copy, sets it and then saves it under a
 * key made from the library root. These edits do nothing without a current library session.
 */
#include "workspace/state/WorkspaceState.h"

#include "platform/concurrency/TaskHandle.h"
#include "workspace/library/FileURL.h"
#include "workspace/state/detail/LibraryStorageKey.h"
#include "workspace/state/detail/WorkspaceText.h"

#include <algorithm>
#include <chrono>

namespace sorvane::workspace {

ReadingStatus WorkspaceState::readingStatus(std::string_view fileID) const
{
    // The stored organization and the notes of the last discovery both go into the answer, so it
    // can change after a discovery although no status was set.
    return organization.get().effectiveStatus(fileID, discovery.get().notes);
}

void WorkspaceState::setReadingStatus(ReadingStatus status, const std::string& fileID)
{
    if (!hasCurrentLibrarySession()) return;
    // An id that is not in the tree is ignored, so no status gets stored for a file the library
    // does not hold.
    if (!libraryTree.get()->filesByID.contains(fileID)) return;
    LibraryOrganization updated = organization.get();
    updated.readingStatus.insert_or_assign(fileID, status);
    organization.set(std::move(updated));
    saveOrganization();
}

void WorkspaceState::resetDiscovery()
{
    discoveryTask.cancel();
    // Cancelling alone does not keep out a result that is already on its way; the new number makes
    // the completion handler in startDiscovery drop it.
    ++discoveryGeneration;
    discovery.set(LibraryDiscovery{});
    discoveryLoading.set(false);
    pendingLinkFragment.set(std::nullopt);
}

void WorkspaceState::startDiscovery(const LibrarySnapshot& snapshot)
{
    discoveryTask.cancel();
    const std::int64_t generation = ++discoveryGeneration;
    LibraryNoteMap previous = discovery.get().notes;
    discoveryLoading.set(true);

    // Dependencies put together by hand may leave the discoverer out.
    auto discover = dependencies_.discoverLibrary ? dependencies_.discoverLibrary
                                                  : WorkspaceStateDependencies::standard().discoverLibrary;
    // The task owns its copy of the snapshot and the previous notes, so it needs nothing from the
    // state while it runs. Both are moved on to the discoverer, which means the body can be called
    // just once.
    auto body = [discover, snapshot = std::make_shared<const LibrarySnapshot>(snapshot),
                 previous = std::move(previous)](std::stop_token stop) mutable {
        return discover(std::move(snapshot), std::move(previous), std::move(stop));
    };
    auto done = [weak = weak_from_this(), generation](concurrency::TaskOutcome<LibraryDiscovery> outcome) {
        if (!outcome.hasValue()) return;
        const auto state = weak.lock();
        // A result counts only for the run that is still the latest. If this run took number 5 and
        // a reset or another start made it 6, the result is dropped and the loading flag is left
        // to the newer call.
        if (!state || state->discoveryGeneration != generation) return;
        state->discovery.set(std::move(outcome.value()));
        state->discoveryLoading.set(false);
    };
    discoveryTask = concurrency::spawnTask(main_.executor(), std::move(body), std::move(done));
}

void WorkspaceState::saveOrganization()
{
    const auto root = currentLibraryRootPath();
    if (!root) return;
    const std::string text = organization.get().toJSONText();
    // The root path is part of the key, so two libraries keep separate organizations.
    settings.defaults()->setData(detail::libraryStorageKey(detail::kOrganizationKeyPrefix, *root),
                                 std::vector<std::uint8_t>(text.begin(), text.end()));
}

LibraryOrganization WorkspaceState::storedOrganization(const std::string& rootPath) const
{
    const auto data = settings.defaults()->dataValue(detail::libraryStorageKey(detail::kOrganizationKeyPrefix, rootPath));
    if (!data) return defaultOrganization();
    // The view points into the bytes of `data`, which must live until parsing is done. Missing and
    // undecodable data both end in the default organization.
    auto decoded =
        LibraryOrganization::fromJSONText(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!decoded) return defaultOrganization();
    return std::move(decoded).value();
}

void WorkspaceState::selectCollection(const std::optional<std::string>& id)
{
    if (!hasCurrentLibrarySession()) return;
    // Without an id the earlier selection stays and only the route changes.
    if (id) selectedCollectionID.set(*id);
    setRoute(WorkspaceRoute::collections);
}

std::optional<SmartCollection> WorkspaceState::selectedCollection() const
{
    const auto& collections = organization.get().collections;
    auto found = std::ranges::find(collections, selectedCollectionID.get(), &SmartCollection::id);
    if (found == collections.end()) return std::nullopt;
    return *found;
}

void WorkspaceState::saveCollection(SmartCollection collection)
{
    if (!hasCurrentLibrarySession()) return;
    const std::string name(detail::trimmedWhitespaceAndNewlines(collection.name));
    if (name.empty()) return;
    collection.name = name;
    LibraryOrganization updated = organization.get();
    auto& collections = updated.collections;
    // The id is copied here because `collection` is moved into the list before the selection needs
    // it.
    const std::string id = collection.id;
    if (auto found = std::ranges::find(collections, id, &SmartCollection::id); found != collections.end()) {
        *found = std::move(collection);
    } else {
        collections.push_back(std::move(collection));
    }
    organization.set(std::move(updated));
    selectedCollectionID.set(id);
    saveOrganization();
}

void WorkspaceState::deleteCollection(const std::string& id)
{
    if (!hasCurrentLibrarySession()) return;
    LibraryOrganization updated = organization.get();
    std::erase_if(updated.collections, [&](const SmartCollection& collection) { return collection.id == id; });
    // Taken before `updated` is moved away. With A, B and C, deleting a selected A selects B and
    // deleting a selected C selects A; when none is left the selection becomes the empty string.
    const std::string next = updated.collections.empty() ? std::string() : updated.collections.front().id;
    organization.set(std::move(updated));
    if (selectedCollectionID.get() == id) selectedCollectionID.set(next);
    saveOrganization();
}

std::vector<LibraryFile> WorkspaceState::collectionFiles(const SmartCollection& collection) const
{
    if (!hasCurrentLibrarySession()) return {};
    std::vector<LibraryFile> kept;
    const auto& summaries = summaryTexts.get();
    for (const auto& [id, note] : discovery.get().notes) {
        const auto summary = summaries.find(id);
        // A note without a summary is still matched, with empty text in its place.
        const std::string_view text = summary == summaries.end() ? std::string_view() : std::string_view(summary->second);
        if (collection.matches(note, text, readingStatus(id), std::chrono::system_clock::now())) kept.push_back(note.file);
    }
    return collection.listOrder(std::move(kept));
}

void WorkspaceState::openLinkTarget(const std::string& fileID, const std::optional<std::string>& fragment)
{
    const auto snapshot = libraryTree.get();
    if (hasCurrentLibrarySession() && snapshot) {
        if (auto found = snapshot->filesByID.find(fileID); found != snapshot->filesByID.end()) {
            const LibraryFile file = found->second;
            selectLibraryFile(file, false);
            // Written after the selection, so this value is the last one set here. An empty
            // fragment is stored as none, which also clears what an earlier link left.
            pendingLinkFragment.set(fragment && !fragment->empty() ? fragment : std::nullopt);
            return;
        }
    }
    notice.set("链接目标已不存在，或不在当前资料库中。");
}

std::optional<std::string> WorkspaceState::resolveNoteLink(std::string_view target, std::string_view sourceID,
                                                           bool wiki) const
{
    if (!hasCurrentLibrarySession()) return std::nullopt;
    const auto& snapshot = libraryTree.get();
    // The link index is built anew from the whole tree on every call, so the cost of resolving one
    // link grows with the library.
    const LinkIndex index = LibraryDiscovery::makeLinkIndex(snapshot->filesByID);
    return LibraryDiscovery::resolveLink(target, sourceID, wiki, index);
}

}  // namespace sorvane::workspace
