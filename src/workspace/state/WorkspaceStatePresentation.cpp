/*
 * Presents library snapshots: it carries renames, removals and changes into the reading data, the
 * open document, the index and the summaries, and switches between libraries. Opening or restoring
 * a folder raises pendingRealPresentation; the snapshot that follows arrives in
 * applyLibrarySnapshot, which acts on it as a first presentation. presentedLibraryRootPath decides
 * whether a snapshot is a rescan or another library. Reading memory and organization are stored as
 * JSON per library root, so resetting the session empties the state but lets a reopened library
 * find its data again.
 */
#include "workspace/state/WorkspaceState.h"

#include "workspace/state/detail/LibraryStorageKey.h"

#include "workspace/state/detail/UnheldTask.h"

#include "workspace/library/FileURL.h"
#include "workspace/state/LibraryIndexChanges.h"
#include "workspace/state/detail/StoredFileIDs.h"
#include "workspace/state/detail/WorkspaceLibraryKeys.h"

#include <algorithm>
#include <chrono>

namespace sorvane::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kReadingPrefix = detail::kReadingMemoryKeyPrefix;
constexpr std::string_view kOrganizationPrefix = detail::kOrganizationKeyPrefix;
constexpr std::string_view kLastSelectedKey = "Workspace.library.lastSelectedRelativePath";

// Keeps the value stored under `key` aside under a new corrupt-copy key,
// unless an earlier copy holds that very value: the value stays under its key
// until a save replaces it, and each presentation would otherwise add one
// more copy of it to the settings.
void keepStoredValueAside(platform::UserDefaults& defaults, const std::string& key)
{
    const auto value = defaults.object(key);
    if (!value) return;
    const std::string copyPrefix = key + ".corrupt-";
    const auto all = defaults.dictionaryRepresentation();
    for (const auto& [name, kept] : all.items()) {
        if (name.starts_with(copyPrefix) && kept == *value) return;
    }
    defaults.set(detail::corruptCopyKey(key, std::chrono::system_clock::now()), *value);
}

// Calls `body` for the events holding an `Event`, in their order, and skips the other kinds.
template <class Event>
void forEach(const std::vector<LibraryDiffEvent>& events, auto&& body)
{
    for (const auto& event : events) {
        if (const auto* value = std::get_if<Event>(&event.value)) body(*value);
    }
}

}  // namespace

// Stored as bytes, not as a string, which is the form storedLibraryDocument asks for when reading
// back.
void WorkspaceState::storeLibraryDocument(const std::string& prefix, const std::string& rootPath,
                                          const std::string& json)
{
    settings.defaults()->setData(detail::libraryKey(prefix, rootPath),
                                 std::vector<std::uint8_t>(json.begin(), json.end()));
}

std::optional<std::string> WorkspaceState::storedLibraryDocument(const std::string& prefix,
                                                                 const std::string& rootPath)
{
    const std::string key = detail::libraryKey(prefix, rootPath);
    auto bytes = settings.defaults()->dataValue(key);
    if (!bytes) {
        // Anything else stored under the key cannot be read back either;
        // keep it aside like an undecodable value.
        keepStoredValueAside(*settings.defaults(), key);
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

// An id that is not in the snapshot counts as not summarizable, so ids from events can be passed
// without a check.
bool WorkspaceState::isSummarizableDocument(const std::string& fileID, const LibrarySnapshot& snapshot)
{
    auto found = snapshot.filesByID.find(fileID);
    return found != snapshot.filesByID.end() && found->second.kind == LibraryFileKind::document;
}

// The callback holds the state weakly, since the dialog may outlast it. No folder in the answer
// leaves the present library untouched.
void WorkspaceState::chooseLibraryFolder()
{
    const auto& picker = dependencies_.folderPicker;
    if (!picker) return;
    picker->chooseFolder("打开文件夹",
                         "选择要阅读的资料文件夹。文件保留在原处；除云端同步与收藏导入外，应用只读取；"
                         "概述与索引仅保存在本机应用目录。",
                         [weak = weak_from_this()](std::optional<fs::path> folder) {
                             auto state = weak.lock();
                             if (!state || !folder) return;
                             state->openFolderAsLibrary(*folder);
                         });
}

// The former session is reset before the flags are set and the folder is opened, so the coming
// snapshot finds no presented root and loads its own stored data. With restoringSelection off, it
// ends at the guide instead of reopening the last file.
void WorkspaceState::openFolderAsLibrary(const fs::path& folder)
{
    resetLibrarySession();
    pendingRealPresentation = true;
    restoringSelection = false;
    route.set(WorkspaceRoute::guide);
    query.set("");
    library->openFolder(folder);
}

bool WorkspaceState::restoreSession()
{
    setSummariesVisible(settings.sidebarSummariesVisible());
    setPreviewVisible(settings.searchPreviewVisible());
    setSortByDate(settings.searchSortByDate());
    pendingRealPresentation = false;
    restoringSelection = false;
    const bool ok = library->restore();
    // The flags are raised only when restore reports success; otherwise a later snapshot would be
    // taken for a restored session.
    if (ok) {
        pendingRealPresentation = true;
        restoringSelection = true;
    }
    return ok;
}

// Brings the state in line with a new tree. A root equal to the presented one means a rescan,
// whose events are applied to the data in memory; a different root loads that library's stored
// data; a null snapshot returns to the samples. The order of the steps matters: saved data follows
// renames before the tree is replaced, and the reader is updated after it.
void WorkspaceState::applyLibrarySnapshot(const std::shared_ptr<const LibrarySnapshot>& snapshot,
                                          const std::vector<LibraryDiffEvent>& events)
{
    const std::string path = snapshot ? standardizedFileURL(snapshot->root).string() : std::string();

    // 1. A rescan of the library shown: renames and removals carry over.
    if (snapshot && presentedLibraryRootPath && *presentedLibraryRootPath == path) {
        FileRenames renames;
        FileRemovals removed;
        forEach<LibraryDiffEvent::Renamed>(events, [&](const auto& event) { renames[event.from] = event.to; });
        forEach<LibraryDiffEvent::Removed>(events, [&](const auto& event) {
            removed.insert(event.ids.begin(), event.ids.end());
        });
        // A note moved back, restored or made again under the same name
        // shows its annotations again.
        FileReturns missing;
        // Looks beyond the saved annotations: the draft, the one that can still be restored and
        // the pending one may also refer to a missing file.
        const auto noteMissing = [&](const ReadingAnnotation& annotation) {
            if (annotation.sourceMissing.value_or(false)) missing.insert(annotation.fileID);
        };
        for (const auto& annotation : readingMemory.get().annotations) noteMissing(annotation);
        if (const auto& draft = annotationDraft.get()) noteMissing(*draft);
        if (const auto& undoable = recentlyRemovedAnnotation.get()) noteMissing(*undoable);
        if (pendingAnnotation) noteMissing(*pendingAnnotation);
        FileReturns returned;
        forEach<LibraryDiffEvent::Added>(events, [&](const auto& event) {
            for (const auto& file : event.files) {
                // Files that are merely new are left out; an added file counts as returned only if
                // an annotation was waiting for it.
                if (missing.contains(file.id)) returned.insert(file.id);
            }
        });
        if (!renames.empty() || !removed.empty() || !returned.empty()) {
            // Records the current place under the old file id first, so that the rename below
            // moves it along with the other positions.
            if (captureReadingPosition) captureReadingPosition();
            ReadingMemory memory = readingMemory.get();
            memory.applyLibraryChanges(renames, removed, returned);
            readingMemory.set(std::move(memory));
            for (auto* annotation : {&annotationDraft, &recentlyRemovedAnnotation}) {
                if (auto value = annotation->get()) {
                    value->applyLibraryChanges(renames, removed, returned);
                    annotation->set(std::move(value));
                }
            }
            if (pendingAnnotation) pendingAnnotation->applyLibraryChanges(renames, removed, returned);
            storeLibraryDocument(std::string(kReadingPrefix), path, readingMemory.get().toJSONText());
        }

        const auto& before = organization.get().readingStatus;
        auto statuses = before;
        for (const auto& id : removed) statuses.erase(id);
        // All old names are erased before any new name is written, and the values come from the
        // untouched `before`. With the renames a to b and b to c, b receives a's status and c
        // receives b's; handling them one at a time would overwrite b's status before it could
        // move on.
        forEach<LibraryDiffEvent::Renamed>(events, [&](const auto& event) { statuses.erase(event.from); });
        forEach<LibraryDiffEvent::Renamed>(events, [&](const auto& event) {
            if (auto found = before.find(event.from); found != before.end()) statuses[event.to] = found->second;
        });
        // Nothing is published or written to the settings when no status was affected. `before`
        // refers into the organization, so it must not be used once the new one is set below.
        if (statuses != before) {
            LibraryOrganization updated = organization.get();
            updated.readingStatus = std::move(statuses);
            organization.set(std::move(updated));
            storeLibraryDocument(std::string(kOrganizationPrefix), path, organization.get().toJSONText());
        }

        if (auto found = renames.find(selectedID.get()); found != renames.end()) {
            // Looked up in the new snapshot, because libraryTree still holds the former tree at
            // this point.
            if (auto file = snapshot->filesByID.find(found->second); file != snapshot->filesByID.end()) {
                const auto& positions = readingMemory.get().positions;
                auto position = positions.find(found->second);
                // Set here because openLibraryFile restores a place only if the open document
                // already has the file's id, and after a rename it still has the old one. The
                // memory was updated above, so the position is found under the new name.
                pendingReadingPosition.set(position == positions.end() ? std::nullopt
                                                                       : std::optional(position->second));
                selectedID.set(found->second);
                settings.defaults()->setString(kLastSelectedKey, found->second);
                openLibraryFile(file->second);
                library->observeOpenFile(file->second);
            }
        }
    }

    // 2, 3. The new tree; without one the sample library returns.
    libraryTree.set(snapshot);
    if (!snapshot) {
        openFileTask.cancel();
        openDocument.set(std::nullopt);
        openDocumentError.set(std::nullopt);
        isLoadingDocument.set(false);
        library->observeOpenFile(std::nullopt);
        // Also clears presentedLibraryRootPath, so the next snapshot loads its stored data anew
        // even if it is the same folder.
        resetLibrarySession();
        // A folder that could not be read stays the library: once a refresh
        // can read it again, its snapshot is presented as a first one.
        pendingRealPresentation = true;
        restoringSelection = false;
        usingSample.set(true);
        folderName.set("vesk-markdowns");
        folderPath.set("文稿 / vesk-markdowns");
        route.set(WorkspaceRoute::welcome);
        return;
    }

    // 4. Another library than the one shown: load its own data.
    if (!presentedLibraryRootPath || *presentedLibraryRootPath != path) {
        resetReadingSession();
        // Stays empty if nothing is stored or the text cannot be decoded. In the latter case the
        // stored value is kept aside, since the next save writes over it.
        ReadingMemory memory;
        if (auto text = storedLibraryDocument(std::string(kReadingPrefix), path)) {
            if (auto decoded = ReadingMemory::fromJSONText(*text)) {
                memory = std::move(decoded.value());
                memory.clampCursor();
            } else {
                keepStoredValueAside(*settings.defaults(), detail::libraryKey(std::string(kReadingPrefix), path));
            }
        }
        // What was stored for a file whose name is not UTF-8 goes back to it.
        const auto storedIDs = detail::storedFileIDs(snapshot->filesByID);
        // The map leads from the stored spelling to the actual id, so it can be applied like a set
        // of renames.
        if (!storedIDs.empty()) memory.applyLibraryChanges(storedIDs, {});
        // A note that came back while the library was not shown.
        FileReturns returned;
        // No events tell of files that returned in the meantime, so the missing marks are compared
        // with the tree itself.
        for (const auto& annotation : memory.annotations) {
            if (annotation.sourceMissing.value_or(false) && snapshot->filesByID.contains(annotation.fileID))
                returned.insert(annotation.fileID);
        }
        if (!returned.empty()) memory.applyLibraryChanges({}, {}, returned);
        readingMemory.set(std::move(memory));
        resetDiscovery();
        LibraryOrganization stored = defaultOrganization();
        if (auto text = storedLibraryDocument(std::string(kOrganizationPrefix), path)) {
            if (auto decoded = LibraryOrganization::fromJSONText(*text)) {
                stored = std::move(decoded.value());
            } else {
                keepStoredValueAside(*settings.defaults(), detail::libraryKey(std::string(kOrganizationPrefix), path));
            }
        }
        for (const auto& [text, id] : storedIDs) {
            // Moves the entry to its actual id without copying the status. If that id already has
            // a status, insert leaves the existing one in place.
            if (auto status = stored.readingStatus.extract(text)) {
                status.key() = id;
                stored.readingStatus.insert(std::move(status));
            }
        }
        organization.set(std::move(stored));
        const auto& collections = organization.get().collections;
        selectedCollectionID.set(collections.empty() ? std::string() : collections.front().id);
        // From now on, snapshots of this root are treated as rescans.
        presentedLibraryRootPath = path;
        // The former library's document must not stay in the reader, nor its load deliver text
        // after the switch.
        openFileTask.cancel();
        openDocument.set(std::nullopt);
        openDocumentError.set(std::nullopt);
        isLoadingDocument.set(false);
        library->observeOpenFile(std::nullopt);
        activateLibrary(snapshot->root);
    }

    // 5.
    startDiscovery(*snapshot);

    // 6. The first snapshot of a folder opened for presentation.
    if (pendingRealPresentation) {
        // Cleared before anything is selected, so that the next snapshot follows the rescan path
        // and does not present the library again.
        pendingRealPresentation = false;
        usingSample.set(false);
        folderName.set(snapshot->rootName);
        folderPath.set(snapshot->root.string());
        query.set("");
        std::vector<LibraryFile> files;
        libraryFiles(snapshot->children, files);
        if (restoringSelection) {
            restoringSelection = false;
            const std::string last = settings.defaults()->stringValue(kLastSelectedKey).value_or("");
            std::optional<LibraryFile> file;
            const auto storedIDs = detail::storedFileIDs(snapshot->filesByID);
            const auto alias = storedIDs.find(last);
            // The remembered path may be the stored spelling of a name that is not UTF-8; the
            // alias leads to the real id. If the file is gone, the first file in the tree is
            // opened instead.
            if (auto found = snapshot->filesByID.find(alias == storedIDs.end() ? last : alias->second);
                found != snapshot->filesByID.end()) {
                file = found->second;
            } else if (!files.empty()) {
                file = files.front();
            }
            if (file) {
                selectLibraryFile(*file, false);
            } else {
                route.set(WorkspaceRoute::guide);
            }
        } else {
            // A folder just opened has its first file selected but not loaded; the guide is shown
            // until the user moves on.
            selectedID.set(files.empty() ? std::string() : files.front().id);
            if (route.get() != WorkspaceRoute::guide) route.set(WorkspaceRoute::guide);
        }
        // The steps below carry changes into a library already on display, so a first presentation
        // stops here.
        return;
    }

    // 7.
    if (usingSample.get()) return;

    // 8. The reader follows its file.
    const auto selected = snapshot->filesByID.find(selectedID.get());
    if (selected != snapshot->filesByID.end() && openDocument.get()) {
        bool changed = false;
        forEach<LibraryDiffEvent::Changed>(events, [&](const auto& event) {
            for (const auto& file : event.files) changed = changed || file.id == selectedID.get();
        });
        // The contents changed, so the text is read again; openLibraryFile keeps the reading place
        // if this file is the one shown.
        if (changed) {
            openLibraryFile(selected->second);
            library->observeOpenFile(selected->second);
        } else if (openDocument.get()->id == selectedID.get()) {
            // Only the open document's own file renews its facts; a list
            // selection of another file must not put its name on this text.
            const auto& open = *openDocument.get();
            const bool same = open.byteCount && *open.byteCount == selected->second.byteCount &&
                              open.modified == std::optional(selected->second.modified);
            // Size or time differ without a change event for the file: the facts are renewed and
            // the loaded text is carried over without another read.
            if (!same) openDocument.set(makeDocument(selected->second, open.markdown));
        }
    }

    // 9. Index work.
    const auto indexChanges = libraryIndexChanges(events, *snapshot);
    if (!indexChanges.upserts.empty() || !indexChanges.removals.empty()) {
        enqueueIndexChanges(indexChanges.upserts, indexChanges.removals, false);
    }

    // 10. Summary work.
    if (settings.summaryEnabled()) {
        if (auto root = libraryIdentity->rootPath()) {
            std::vector<SummaryDocument> candidates;
            // Events can name files of any kind, or ones no longer in the tree; only documents in
            // the present snapshot become candidates.
            auto consider = [&](const std::string& id) {
                if (isSummarizableDocument(id, *snapshot)) candidates.push_back({*root, id});
            };
            for (const auto& event : events) {
                if (const auto* added = std::get_if<LibraryDiffEvent::Added>(&event.value)) {
                    for (const auto& file : added->files) consider(file.id);
                } else if (const auto* changed = std::get_if<LibraryDiffEvent::Changed>(&event.value)) {
                    for (const auto& file : changed->files) consider(file.id);
                }
            }
            // A renamed file is asked for under its new id, while work and texts under the old id
            // are dropped below.
            forEach<LibraryDiffEvent::Renamed>(events, [&](const auto& event) { consider(event.to); });
            auto service = summaries;
            if (!candidates.empty()) {
                detail::spawnUnheld(main_, unheldTasks_, service->requestSummaries(std::move(candidates)), service);
            }
            // A renamed folder brings thousands of renames: each summary
            // value is copied and written once for all of them.
            std::vector<std::string> renamedFrom;
            forEach<LibraryDiffEvent::Renamed>(events, [&](const auto& event) {
                renamedFrom.push_back(event.from);
                detail::spawnUnheld(main_, unheldTasks_, service->cancelSummary({*root, event.from}), service);
            });
            if (!renamedFrom.empty()) {
                // Generic because the published values differ in type; each needs only to erase by
                // id.
                const auto withoutRenamed = [&](auto& published) {
                    auto value = published.get();
                    for (const auto& id : renamedFrom) value.erase(id);
                    published.set(std::move(value));
                };
                withoutRenamed(summaryTexts);
                withoutRenamed(summaryFailureTexts);
                withoutRenamed(staleSummaries);
                withoutRenamed(summaryWorking);
            }
        }
    }

    // 11. The selected file is gone.
    if (selected == snapshot->filesByID.end() && route.get() == WorkspaceRoute::reader) {
        selectedID.set("");
        openDocument.set(std::nullopt);
        isLoadingDocument.set(false);
        library->observeOpenFile(std::nullopt);
    }
}

// Runs once per switch to a library, after its reading data and organization are in place. The
// identity is set first because the summary work of later rescans takes its root from there.
void WorkspaceState::activateLibrary(const fs::path& root)
{
    const std::string path = standardizedFileURL(root).string();
    libraryIdentity->set(root);
    auto service = summaries;
    detail::spawnUnheld(main_, unheldTasks_, service->setActiveLibrary(path), service);
    loadCachedSummaries(path);
    // Summaries and caption indexing each depend on their own setting, while cached summaries are
    // loaded in either case.
    if (settings.summaryEnabled()) summarizeLibrary();
    configureSync(root);
    refreshSummaryAvailability();
    if (refreshCaptionBinding) refreshCaptionBinding();
    if (settings.captionIndexingEnabled()) reindexAllFiles();
    openSearchIndex(path);
}

// A conflict sheet belongs to the library being closed; any other sheet stays open.
void WorkspaceState::setSheetClosedIfConflict()
{
    if (sheet.get() == WorkspaceSheet::conflict) {
        sheet.set(std::nullopt);
        if (onSheet) onSheet(std::nullopt);
    }
}

// Returns the state that belongs to one library to its starting values and cancels its running
// work. It does not itself touch the tree, the route or the open document; callers set those as
// their case needs.
void WorkspaceState::resetLibrarySession()
{
    resetReadingSession();
    // Emptied in memory without a save, so the copy stored for the library remains and is read
    // when it is opened again.
    readingMemory.set(ReadingMemory{});
    resetDiscovery();
    organization.set(defaultOrganization());
    // Each reset gives a new number, so one noted earlier no longer equals the current one.
    ++librarySessionGeneration;
    // Without a presented root the next snapshot cannot pass for a rescan, so its events are not
    // applied to the emptied data.
    presentedLibraryRootPath.reset();
    libraryIdentity->clear();
    summaryTexts.set({});
    staleSummaries.set({});
    summaryWorking.set({});
    summaryFailureTexts.set({});
    summaryLibraryProgress.set(std::nullopt);
    summaryAvailability.set(std::nullopt);
    auto service = summaries;
    detail::spawnUnheld(main_, unheldTasks_, service->setActiveLibrary(std::nullopt), service);
    syncStatusTask.cancel();
    syncStatusTask = {};
    autoSyncTask.cancel();
    autoSyncTask = {};
    tearDownSync();
    syncUI.set(sync_ui::Disabled{});
    cloneTask.cancel();
    tearDownIndexes();
    cancelStarsImport(true);
    setSheetClosedIfConflict();
}

}  // namespace sorvane::workspace
