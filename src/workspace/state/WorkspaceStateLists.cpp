/*
 * Works out what the document list shows, how many entries it has and which document is selected,
 * and handles the ways of opening one. Listing reads the route, media, query and sort setting and
 * filters either the built-in samples or the files of the current snapshot. Opening a library file
 * goes through selectLibraryFile, which checks the file against the snapshot, records the
 * selection and starts the load. The listing reads the shared state afresh on each call, so a
 * caller that wants the new list must set query, media and route first.
 */
#include "workspace/state/WorkspaceState.h"

#include "platform/text/LocalizedStandardOrder.h"
#include "platform/text/Utf8.h"
#include "workspace/library/detail/CanonicalOrder.h"
#include "workspace/search/CaselessSearch.h"
#include "workspace/state/detail/WorkspaceText.h"

#include <unicode/unistr.h>

#include <algorithm>

namespace sorvane::workspace {

namespace {

constexpr std::string_view kSearchPreviewQuery = "设计与内容创作";
constexpr std::string_view kStarsPreviewQuery = "本地文档搜索";

icu::UnicodeString unicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

const std::vector<WorkspaceDocument>& sampleSet(WorkspaceRoute route)
{
    return route == WorkspaceRoute::stars ? WorkspaceDocument::starSamples() : WorkspaceDocument::samples();
}

// The sample documents of the route's set with `kind` that match `query`.
std::vector<const WorkspaceDocument*> matchingSamples(WorkspaceRoute route, WorkspaceMedia kind, std::string_view query)
{
    // The two preview queries list the whole set, just as an empty query does, instead of being
    // searched for in the samples.
    const bool everything = query.empty() || query == kSearchPreviewQuery || query == kStarsPreviewQuery;
    const CaselessPattern pattern(unicode(query));
    std::vector<const WorkspaceDocument*> kept;
    for (const auto& document : sampleSet(route)) {
        if (kind != WorkspaceMedia::all && document.kind != kind) continue;
        if (!everything &&
            !pattern.isFoundIn(unicode(document.title + " " + document.summary + " " + document.excerpt))) {
            continue;
        }
        kept.push_back(&document);
    }
    return kept;
}

// The prefixes end in a slash, so "GitHub Stars/" takes "GitHub Stars/a.md" but not "GitHub Stars
// 2/a.md". An empty list matches no file, which is why callers test it on the stars route alone.
bool hasAnyPrefix(std::string_view id, const std::vector<std::string>& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) { return id.starts_with(prefix); });
}

// The name a query is matched against and files are ordered by: the whole
// file name, extension included ("readme.md"), as the file manager shows it;
// the display name of a document leaves the extension out.
std::string_view fileNameOf(const LibraryFile& file)
{
    const std::string_view id = file.id;
    // "notes/a/readme.md" gives "readme.md"; a file directly in the library folder has no slash
    // and its id is the name.
    const auto slash = id.rfind('/');
    return slash == std::string_view::npos ? id : id.substr(slash + 1);
}

// The files of the tree in tree order (as libraryFiles lists them), without
// copying them.
void collectFiles(const std::vector<LibraryChild>& children, std::vector<const LibraryFile*>& files)
{
    for (const auto& child : children) {
        if (const auto* folder = child.folder()) {
            collectFiles(folder->children, files);
        } else {
            files.push_back(child.file());
        }
    }
}

// The pointers lead into the snapshot's own tree, so they are valid only as long as the caller
// keeps that snapshot.
std::vector<const LibraryFile*> filesInTreeOrder(const LibrarySnapshot& snapshot)
{
    std::vector<const LibraryFile*> files;
    files.reserve(snapshot.filesByID.size());
    collectFiles(snapshot.children, files);
    return files;
}

// A file's name, a space and its relative path: what a query is tested
// against, so that it may match a folder name or span the two.
bool matchesQuery(const CaselessPattern& pattern, const LibraryFile& file, std::string& scratch)
{
    // The caller's buffer is reused from file to file to save allocations. For "notes/a.md" it
    // holds "a.md notes/a.md", so the query "md notes" matches as well.
    scratch.assign(fileNameOf(file));
    scratch.push_back(' ');
    scratch.append(file.id);
    return pattern.isFoundIn(std::string_view(scratch));
}

// The NFC form of a name or query, so that a name spelled with combining
// accents (as file names copied from a Mac are) equals, and begins with, the
// same text typed with precomposed letters.
std::string canonicalText(std::string_view text)
{
    // ASCII text is already in NFC, so the costlier normalization is left to the other names.
    return platform::isASCII(text) ? std::string(text) : detail::canonicalForm(text);
}

// A library file in the list, with what its order is computed from.
struct ListedFile {
    const LibraryFile* file;
    // How well the name answers the query, lower first: 0 the name itself, 1 its beginning, 2
    // somewhere inside it, 3 a match that needs the path. Without a query, or when ordering by
    // date, it stays 0.
    int level = 0;
    // Collation key of the file name; left empty when ordering by date, which does not compare
    // names.
    std::string nameKey;
};

}  // namespace

// Gives the stars folder as a prefix of library file ids, which are relative to the root. With
// root "/home/u/lib" and destination "/home/u/lib/Stars/", the rest "/Stars/" loses its slashes
// and the result is "Stars/".
std::vector<std::string> WorkspaceState::starsFolderPrefixes() const
{
    if (const auto& snapshot = libraryTree.get()) {
        const std::string root = snapshot->root.string();
        std::string destination = settings.defaults()->stringValue("Workspace.stars.destination").value_or("");
        if (destination.empty()) destination = (snapshot->root / "GitHub Stars").string();
        // Whole components only: "/home/u/library2/Stars" is not inside "/home/u/lib".
        const bool inside = destination.starts_with(root) &&
                            (destination.size() == root.size() || destination[root.size()] == '/' ||
                             (!root.empty() && root.back() == '/'));
        if (inside) {
            std::string_view rest = std::string_view(destination).substr(root.size());
            while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
            while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
            // A destination equal to the root leaves nothing here, and a bare "/" would match no
            // relative id, so that case goes on to the default.
            if (!rest.empty()) return {std::string(rest) + "/"};
        }
    }
    // Reached without a snapshot, with a destination outside the library, or with the library root
    // itself as destination.
    return {"GitHub Stars/"};
}

// Filters first and orders afterwards, so keys are computed for matching files alone. The
// documents carry no text; it is read when one of them is opened.
std::vector<WorkspaceDocument> WorkspaceState::visibleDocuments() const
{
    if (usingSample.get()) {
        const auto kept = matchingSamples(route.get(), media.get(),
                                          detail::trimmedWhitespaceAndNewlines(query.get()));
        std::vector<WorkspaceDocument> documents;
        documents.reserve(kept.size());
        for (const auto* document : kept) documents.push_back(*document);
        // Samples are not compared by their dates: the date setting simply turns their fixed order
        // around.
        if (sortByDate.get()) std::reverse(documents.begin(), documents.end());
        return documents;
    }

    const auto& snapshot = libraryTree.get();
    if (!snapshot) return {};
    const auto files = filesInTreeOrder(*snapshot);

    const bool onStars = route.get() == WorkspaceRoute::stars;
    const auto prefixes = onStars ? starsFolderPrefixes() : std::vector<std::string>{};
    const std::string_view trimmed = detail::trimmedWhitespaceAndNewlines(query.get());
    const CaselessPattern pattern(unicode(trimmed));
    const std::string canonicalQuery = canonicalText(trimmed);
    const std::string loweredQuery = detail::lowercasedRoot(canonicalQuery);
    const bool byDate = sortByDate.get();
    const auto& order = platform::LocalizedStandardOrder::shared();

    std::vector<ListedFile> listed;
    listed.reserve(files.size());
    std::string scratch;
    for (const LibraryFile* file : files) {
        if (onStars && !hasAnyPrefix(file->id, prefixes)) continue;
        if (!admits(media.get(), file->kind)) continue;
        ListedFile entry{file};
        if (!trimmed.empty()) {
            if (!matchesQuery(pattern, *file, scratch)) continue;
            const std::string_view fileName = fileNameOf(*file);
            // Ordering by date does not use the level, so the name is not normalized then. The
            // test below asks byDate first and never compares this empty string.
            const std::string canonicalName = byDate ? std::string() : canonicalText(fileName);
            // The tests run from best match to weakest, so their order matters. For the query
            // "read", a file named "read" gets 0, "readme.md" 1, "unread.md" 2, and "read/a.md",
            // where only the folder matches, 3. Level 0 respects case: for "readme.md", the file
            // "README.md" gets 1.
            if (byDate || fileName == trimmed || canonicalName == canonicalQuery) {
                entry.level = 0;
            } else if (detail::lowercasedRoot(canonicalName).starts_with(loweredQuery)) {
                entry.level = 1;
            } else if (pattern.isFoundIn(fileName)) {
                entry.level = 2;
            } else {
                entry.level = 3;
            }
        }
        // Sort keys once per file rather than once per comparison.
        if (!byDate) entry.nameKey = order.sortKey(fileNameOf(*file));
        listed.push_back(std::move(entry));
    }

    if (byDate) {
        // Newest first. Files with the same time keep their tree order because the sort is stable,
        // and files of unknown time, marked with the distant past, come last.
        std::stable_sort(listed.begin(), listed.end(),
                         [](const ListedFile& a, const ListedFile& b) { return a.file->modified > b.file->modified; });
    } else {
        std::stable_sort(listed.begin(), listed.end(), [](const ListedFile& a, const ListedFile& b) {
            // The level outweighs the name, so "zoo.md" comes before "a-zoo.md" for the query
            // "zoo". Equal keys keep their tree order.
            if (a.level != b.level) return a.level < b.level;
            return a.nameKey < b.nameKey;
        });
    }

    std::vector<WorkspaceDocument> documents;
    documents.reserve(listed.size());
    for (const auto& entry : listed) documents.push_back(makeDocument(*entry.file, {}));
    return documents;
}

// Counts for the given kind rather than the chosen media, so one kind can be counted while another
// is listed. For library files the filters must stay in step with visibleDocuments, or the number
// will not fit the list.
std::int64_t WorkspaceState::documentCount(WorkspaceMedia kind) const
{
    if (usingSample.get()) return static_cast<std::int64_t>(matchingSamples(route.get(), kind, query.get()).size());
    const auto& snapshot = libraryTree.get();
    if (!snapshot) return 0;
    const bool onStars = route.get() == WorkspaceRoute::stars;
    const auto prefixes = onStars ? starsFolderPrefixes() : std::vector<std::string>{};
    const std::string_view trimmed = detail::trimmedWhitespaceAndNewlines(query.get());
    const CaselessPattern pattern(unicode(trimmed));
    std::int64_t count = 0;
    std::string scratch;
    for (const LibraryFile* file : filesInTreeOrder(*snapshot)) {
        if (onStars && !hasAnyPrefix(file->id, prefixes)) continue;
        if (!admits(kind, file->kind)) continue;
        if (!trimmed.empty() && !matchesQuery(pattern, *file, scratch)) continue;
        ++count;
    }
    return count;
}

// Always returns some document, going from the selected one to a substitute. The sample branch
// ends in set.front(), so both sample sets must hold at least one document.
WorkspaceDocument WorkspaceState::selectedDocument() const
{
    if (usingSample.get()) {
        const auto& set = sampleSet(route.get());
        const auto visible = visibleDocuments();
        const auto withSelectedID = [this](const WorkspaceDocument& document) { return document.id == selectedID.get(); };
        // On these routes the selection has to be in the filtered list; if the query hides it, the
        // first visible sample stands in. On the other routes the whole set is searched, so a
        // filter does not take the selection away.
        if (route.get() == WorkspaceRoute::search || route.get() == WorkspaceRoute::stars) {
            if (auto found = std::find_if(visible.begin(), visible.end(), withSelectedID); found != visible.end()) return *found;
            if (!visible.empty()) return visible.front();
            return set.front();
        }
        if (auto found = std::find_if(set.begin(), set.end(), withSelectedID); found != set.end()) return *found;
        if (!visible.empty()) return visible.front();
        return set.front();
    }
    const auto& snapshot = libraryTree.get();
    if (!snapshot) return openDocument.get() ? *openDocument.get() : WorkspaceDocument::empty();
    // The open document comes before the tree because it may carry the loaded text, while one made
    // from the snapshot has none.
    if (openDocument.get() && openDocument.get()->id == selectedID.get()) return *openDocument.get();
    if (auto found = snapshot->filesByID.find(selectedID.get()); found != snapshot->filesByID.end()) {
        return makeDocument(found->second, {});
    }
    return WorkspaceDocument::empty();
}

// The selected file if the tree still has it, otherwise the first file in tree order. Nothing
// comes back without a snapshot or from a library with no files.
std::optional<LibraryFile> WorkspaceState::fallbackFile() const
{
    const auto& snapshot = libraryTree.get();
    if (!snapshot) return std::nullopt;
    if (auto found = snapshot->filesByID.find(selectedID.get()); found != snapshot->filesByID.end()) return found->second;
    const auto files = filesInTreeOrder(*snapshot);
    if (files.empty()) return std::nullopt;
    return *files.front();
}

// Requires a snapshot, which both callers check for beforehand. It also ends the sample display,
// so the lists read the library from here on.
void WorkspaceState::enterSnapshotLabels()
{
    const auto& snapshot = libraryTree.get();
    usingSample.set(false);
    folderName.set(snapshot->rootName);
    folderPath.set(snapshot->root.string());
}

// A waiting video position belongs to one file. Selecting that file keeps it; selecting another
// discards it, so it cannot be applied to the wrong video.
void WorkspaceState::dropPendingVideoUnlessFor(const std::string& fileID)
{
    if (pendingVideoFileID == fileID) return;
    pendingVideoFileID.reset();
    if (pendingVideoSecond.get()) pendingVideoSecond.set(std::nullopt);
}

void WorkspaceState::selectLibraryFile(const LibraryFile& file, bool fromHistory)
{
    // A copy of the pointer, not a reference: `file` may lie inside this snapshot, which has to
    // stay alive through the setters below even if the tree were replaced meanwhile.
    const auto snapshot = libraryTree.get();
    if (!snapshot) return;
    const auto found = snapshot->filesByID.find(file.id);
    // The whole record must equal the one in the tree, not just the id, so a file taken from an
    // earlier snapshot that has since changed is ignored.
    if (found == snapshot->filesByID.end() || !(found->second == file)) return;
    if (!hasCurrentLibrarySession()) return;

    dropPendingVideoUnlessFor(file.id);
    beginReadingSession(file.id, fromHistory);
    pendingLinkFragment.set(std::nullopt);
    enterSnapshotLabels();
    selectedID.set(file.id);
    // Remembered so that applyLibrarySnapshot can select this file again when the session is
    // restored.
    settings.defaults()->setString("Workspace.library.lastSelectedRelativePath", file.id);
    setRoute(WorkspaceRoute::reader);
    openLibraryFile(file);
    library->observeOpenFile(file);
}

void WorkspaceState::selectDocument(const WorkspaceDocument& document)
{
    if (document.isSampleDocument()) {
        selectedID.set(document.id);
        setRoute(WorkspaceRoute::reader);
        return;
    }
    if (const auto& snapshot = libraryTree.get()) {
        if (auto found = snapshot->filesByID.find(document.id); found != snapshot->filesByID.end()) {
            selectLibraryFile(found->second, false);
            return;
        }
    }
    dropPendingVideoUnlessFor(document.id);
    selectedID.set(document.id);
    // With no open document and another selection, a load still running for the former file finds
    // neither to be its own, and finishDocumentLoad drops its result.
    openDocument.set(std::nullopt);
    openDocumentError.set(std::nullopt);
    isLoadingDocument.set(false);
    setRoute(WorkspaceRoute::reader);
}

void WorkspaceState::openReader(const std::optional<WorkspaceDocument>& document)
{
    if (document) {
        selectDocument(*document);
        return;
    }
    // Without a document given, the reader keeps what is open; a file is picked only when nothing
    // is.
    if (!usingSample.get() && hasLibrarySnapshot() && !openDocument.get()) {
        if (auto fallback = fallbackFile()) {
            selectLibraryFile(*fallback, false);
            return;
        }
    }
    setRoute(WorkspaceRoute::reader);
}

void WorkspaceState::navigate(WorkspaceRoute to)
{
    // Without a library no other route can be reached this way, whichever one was asked for.
    if (!hasLibrarySnapshot()) {
        setRoute(WorkspaceRoute::guide);
        return;
    }
    enterSnapshotLabels();
    // The list may have selected another file than the reader shows; the selection returns to the
    // open document so that the two agree.
    if (openDocument.get()) selectedID.set(openDocument.get()->id);
    if (to == WorkspaceRoute::reader && !openDocument.get()) {
        if (auto fallback = fallbackFile()) {
            selectLibraryFile(*fallback, false);
            return;
        }
    }
    setRoute(to);
}

// Without a text the present query is searched again. The stars route is kept, so a search begun
// there stays within the stars folder.
void WorkspaceState::beginSearch(const std::optional<std::string>& text)
{
    if (text) query.set(*text);
    media.set(WorkspaceMedia::all);
    if (route.get() != WorkspaceRoute::stars) setRoute(WorkspaceRoute::search);
    if (usingSample.get()) {
        // Query, media and route are already set at this point, so this is the new result list and
        // its first entry becomes the selection.
        const auto visible = visibleDocuments();
        if (!visible.empty()) selectedID.set(visible.front().id);
        return;
    }
    runSearch();
}

void WorkspaceState::openSearchHit(const SearchHitDisplay& hit)
{
    // Must precede selectLibraryFile: dropPendingVideoUnlessFor then finds its own file id and
    // leaves the position in place.
    pendingVideoFileID = hit.id;
    pendingVideoSecond.set(hit.videoSecond);
    if (const auto& snapshot = libraryTree.get()) {
        if (auto found = snapshot->filesByID.find(hit.id); found != snapshot->filesByID.end()) {
            selectLibraryFile(found->second, false);
        }
    }
}

WorkspaceDocument WorkspaceState::libraryDocument(const LibraryFile& file) const { return makeDocument(file, {}); }

}  // namespace sorvane::workspace
