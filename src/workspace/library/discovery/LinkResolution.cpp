/*
 * Builds the lookup tables for note links and turns a link's written destination into the id of a
 * library file. The tables are filled once from the ids; after that a link costs a few hashed
 * lookups. resolveLink cuts and decodes the destination, then tries resolveDecoded with the exact
 * spelling, and with the NFC spelling when that finds nothing. A lookup that fits more than one
 * file counts as a miss, never as a pick. The tables copy the ids, so a changed set of files needs
 * a new index.
 */
#include "workspace/library/discovery/LibraryDiscovery.h"

#include "workspace/library/discovery/detail/NoteAnalysis.h"
#include "workspace/library/discovery/detail/URLReference.h"
#include "workspace/library/detail/CanonicalOrder.h"

#include "platform/filetypes/FileTypes.h"
#include "platform/text/PercentDecoding.h"
#include "platform/text/Utf8.h"

#include <unicode/normalizer2.h>

#include <algorithm>
#include <ranges>
#include <type_traits>
#include <vector>

namespace sorvane::workspace {
namespace {

// The result is a view into `id` and must not outlive it.
std::string_view lastComponent(std::string_view id)
{
    const std::size_t slash = id.rfind('/');
    return slash == std::string_view::npos ? id : id.substr(slash + 1);
}

// Without its last extension; a name whose only dot leads it (".profile")
// or ends it has none.
std::string_view stem(std::string_view name)
{
    // Only the last extension goes: "plan.v2.md" gives "plan.v2".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return name;
    return name.substr(0, dot);
}

// Whether a relative path is already in the form lookups use: no empty,
// "." or ".." component, so normalising it would change nothing.
bool isNormalPath(std::string_view path)
{
    if (path.empty()) return false;
    std::size_t begin = 0;
    while (true) {
        // The min turns "no more slashes" into the end of the path. For "a/" the second round
        // starts at the end, sees an empty component and returns false.
        const std::size_t end = std::min(path.find('/', begin), path.size());
        const std::string_view component = path.substr(begin, end - begin);
        if (component.empty() || component == "." || component == "..") return false;
        if (end == path.size()) return true;
        begin = end + 1;
    }
}

// The path with ".", ".." and empty components resolved into `joined`;
// false when it leaves the library.
bool normalisePath(std::string_view path, std::string& joined)
{
    joined.clear();
    joined.reserve(path.size() + 10);
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(begin, end - begin);
        begin = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (joined.empty()) return false;  // leaves the library
            const std::size_t slash = joined.rfind('/');
            // Drops the last component, or all of `joined` when it holds just one. "a/b/../c.md"
            // goes through "a", "a/b", "a" and "a/c.md"; "a/../../c.md" fails at its second "..".
            joined.resize(slash == std::string::npos ? 0 : slash);
            continue;
        }
        if (!joined.empty()) joined += '/';
        joined += component;
    }
    // True even when everything cancels out: "a/.." leaves `joined` empty.
    return true;
}

// The one id among `path` with each note extension, tried one by one.
std::optional<std::string> withNoteExtension(std::string_view path, const LibraryFileMap& files)
{
    std::string candidate(path);
    candidate += '.';
    const std::size_t stemLength = candidate.size();
    // The first hit does not end the loop, because a second one has to turn the answer into
    // nothing.
    std::optional<std::string> found;
    for (const std::string_view extension : platform::kMarkdownFileExtensionOrder) {
        candidate.resize(stemLength);
        candidate += extension;
        if (!files.contains(std::string_view(candidate))) continue;
        if (found) return std::nullopt;  // two names fit: ambiguous
        found = candidate;
    }
    return found;
}

// Path lookups of an index: one hashed lookup of the path answers both.
std::optional<std::string> resolveInIndex(std::string_view path, const LinkIndex& index, bool tryExtensions)
{
    const auto found = index.paths.find(path);
    if (found == index.paths.end()) return std::nullopt;
    // A file with exactly this id wins, however many notes share the path without their extension.
    // The map branch of resolveIn keeps the same order.
    if (found->second.isFile) return std::string(path);
    if (!tryExtensions || found->second.withNoteExtensionCount != 1) return std::nullopt;  // none, or ambiguous
    return found->second.withNoteExtension;
}

// The path lookup over the files of a map or an index.
template <typename Files>
std::optional<std::string> resolveIn(std::string_view path, const Files& files, bool tryExtensions)
{
    // Checked before normalising, which drops empty components and would make "/a.md" the same as
    // "a.md".
    if (path.starts_with('/')) return std::nullopt;
    std::string joined;
    // Views either `path` or `joined`, so `joined` is declared outside the branch to live as long
    // as the view.
    std::string_view normal = path;
    if (!isNormalPath(path)) {
        if (!normalisePath(path, joined)) return std::nullopt;
        normal = joined;
    }
    if constexpr (std::is_same_v<Files, LinkIndex>) {
        return resolveInIndex(normal, files, tryExtensions);
    } else {
        if (files.contains(normal)) return std::string(normal);
        if (!tryExtensions) return std::nullopt;
        return withNoteExtension(normal, files);
    }
}

// The NFC form of a text, or nothing when the text is in NFC already or is
// not UTF-8 (such a name is only ever matched by its own bytes).
std::optional<std::string> recomposed(std::string_view text)
{
    // ASCII is the same in NFC, so most work is saved here. Callers read an empty result as "use
    // the text as it stands".
    if (platform::isASCII(text)) return std::nullopt;
    if (!platform::isValidUtf8(text)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc) return std::nullopt;
    const bool normal = nfc->isNormalizedUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), status);
    if (U_FAILURE(status) || normal) return std::nullopt;
    return detail::canonicalForm(text);
}

// The lookup tables over a range of ids.
template <typename IDs>
LinkIndex tablesOf(const IDs& ids, std::size_t count)
{
    // With "md" as a note extension, "notes/plan.md" is listed under "plan" in byStem and
    // "plan.md" in byName. In `paths` it makes "notes/plan.md" a file and gives "notes/plan" a
    // count of 1. `count` only sizes the table.
    LinkIndex index;
    const auto add = [](FileIDTable& table, std::string_view key, const std::string& id) {
        auto found = table.find(key);
        if (found == table.end()) found = table.emplace(std::string(key), std::vector<std::string>()).first;
        found->second.push_back(id);
    };
    const auto entry = [&](std::string_view path) -> LinkIndex::PathEntry& {
        auto found = index.paths.find(path);
        if (found == index.paths.end()) found = index.paths.emplace(std::string(path), LinkIndex::PathEntry()).first;
        return found->second;
    };
    index.paths.reserve(count * 2);
    for (const std::string& id : ids) {
        const std::string_view name = lastComponent(id);
        add(index.byStem, stem(name), id);
        add(index.byName, name, id);
        entry(id).isFile = true;
        const std::string_view view = id;
        for (const std::string_view extension : platform::kMarkdownFileExtensionOrder) {
            // The size test comes first so that the index of the dot cannot wrap below zero when
            // the id is no longer than the extension.
            if (view.size() > extension.size() && view.ends_with(extension) &&
                view[view.size() - extension.size() - 1] == '.') {
                LinkIndex::PathEntry& stemEntry = entry(view.substr(0, view.size() - extension.size() - 1));
                ++stemEntry.withNoteExtensionCount;
                stemEntry.withNoteExtension = id;
            }
        }
    }
    // A byName entry wins even when it is ambiguous.
    index.names.reserve(index.byName.size() + index.byStem.size());
    for (const auto& [name, ids] : index.byName) index.names.emplace(name, LinkIndex::NameEntry{ids.size(), ids.back()});
    // emplace leaves an existing key alone, so this loop must run after the byName one. With
    // "x/plan" and "y/plan.md", the name "plan" means "x/plan" with count 1, although two files
    // have that stem.
    for (const auto& [stem, ids] : index.byStem) index.names.emplace(stem, LinkIndex::NameEntry{ids.size(), ids.back()});
    return index;
}

// Takes a decoded, non-empty path without a fragment. A Markdown link is tried only from the
// source's folder and needs its full file name. A wiki link is tried from the library root, then
// from the source's folder, both with note extensions, then as a bare name. From "notes/a.md", the
// target "b" is looked up as "b", "notes/b" and the name "b"; an ambiguous step falls through to
// the next.
std::optional<std::string> resolveDecoded(const std::string& path, std::string_view sourceID, bool wiki,
                                          const LinkIndex& index)
{
    if (path.starts_with('/')) return std::nullopt;

    const std::size_t slash = sourceID.rfind('/');
    std::string candidate;
    // For a source at the root `candidate` stays empty, and the path itself is already relative to
    // the source's folder.
    if (slash != std::string_view::npos && slash > 0) {
        candidate.reserve(slash + 1 + path.size());
        candidate.append(sourceID.substr(0, slash)).append("/").append(path);
    }
    const std::string& fromFolderPath = candidate.empty() ? path : candidate;

    if (wiki) {
        if (auto fromRoot = resolveIn(path, index, true)) return fromRoot;
    }
    if (auto fromFolder = resolveIn(fromFolderPath, index, wiki)) return fromFolder;
    if (!wiki) return std::nullopt;
    // The name tables are keyed by last components, which hold no slash.
    if (path.find('/') != std::string::npos) return std::nullopt;

    const auto named = index.names.find(std::string_view(path));
    if (named != index.names.end() && named->second.count == 1) return named->second.id;
    return std::nullopt;
}

}  // namespace

namespace detail {

// Leaves `files` unset; makeLinkIndex fills it. `canonical` stays null when no id changes under
// NFC, which tells resolveLink that these tables serve NFC lookups too.
LinkIndex linkTables(const LibraryFileMap& files)
{
    LinkIndex index = tablesOf(files | std::views::keys, files.size());
    const bool allCanonical = std::none_of(files.begin(), files.end(),
                                           [](const auto& entry) { return recomposed(entry.first).has_value(); });
    if (allCanonical) return index;
    std::unordered_map<std::string, std::string, TransparentStringHash, std::equal_to<>> canonicalIDs;
    canonicalIDs.reserve(files.size());
    for (const auto& [id, file] : files) {
        auto key = recomposed(id);
        // A shared NFC form keeps its key with an empty id, so a third id of that form is refused
        // as well.
        const auto [slot, inserted] = canonicalIDs.try_emplace(key ? std::move(*key) : id, id);
        if (!inserted) slot->second.clear();  // two ids of one name: neither is meant
    }
    // Must come before the move below, since the tables are built from the keys of `canonicalIDs`.
    index.canonical = std::make_shared<const LinkIndex>(tablesOf(canonicalIDs | std::views::keys, canonicalIDs.size()));
    index.canonicalIDs = std::move(canonicalIDs);
    return index;
}

}  // namespace detail

const std::array<std::string_view, 6>& LibraryDiscovery::noteExtensions()
{
    return platform::kMarkdownFileExtensionOrder;
}

LinkIndex LibraryDiscovery::makeLinkIndex(const LibraryFileMap& files)
{
    LinkIndex index = detail::linkTables(files);
    index.files = files;
    return index;
}

// Needs no index: one lookup for the path, then one for each note extension. The path must be
// decoded, relative to the library root and without a fragment; no NFC form is tried.
std::optional<std::string> LibraryDiscovery::resolvePath(std::string_view path, const LibraryFileMap& files,
                                                         bool tryExtensions)
{
    return resolveIn(path, files, tryExtensions);
}

std::optional<std::string> LibraryDiscovery::resolveLink(std::string_view destination, std::string_view sourceID,
                                                         bool wiki, const LinkIndex& index)
{
    if (destination.starts_with("//")) return std::nullopt;
    if (detail::isURLWithScheme(destination)) return std::nullopt;

    // The fragment is cut before decoding, so an encoded "#" stays in the name: "a%23b.md#top"
    // becomes "a%23b.md", then "a#b.md". If decoding gives nothing, the path is looked up as
    // written.
    std::string path(destination.substr(0, destination.find('#')));
    if (path.find('%') != std::string::npos) {
        if (auto decoded = platform::percentDecodedUtf8(path)) path = std::move(*decoded);
    }

    if (path.empty()) {
        // A heading of the same note.
        const auto self = index.paths.find(sourceID);
        if (self != index.paths.end() && self->second.isFile) return std::string(sourceID);
        return std::nullopt;
    }
    // The exact spelling goes first, so two files whose names differ only in Unicode form can each
    // still be reached.
    if (auto found = resolveDecoded(path, sourceID, wiki, index)) return found;

    // The link may spell a name in the other Unicode form than the file.
    auto canonicalPath = recomposed(path);
    auto canonicalSource = recomposed(sourceID);
    if (!index.canonical) {
        // With neither text changed, the lookup would repeat the one that just failed.
        if (!canonicalPath && !canonicalSource) return std::nullopt;
        return resolveDecoded(canonicalPath ? *canonicalPath : path, canonicalSource ? *canonicalSource : sourceID,
                              wiki, index);
    }
    // Runs even when neither text changed, because it may be the file's id that is decomposed. The
    // source is converted too, as its folder becomes part of the path looked up.
    const auto found = resolveDecoded(canonicalPath ? *canonicalPath : path,
                                      canonicalSource ? *canonicalSource : sourceID, wiki, *index.canonical);
    if (!found) return std::nullopt;
    // The tables answer with an NFC form, which may not be the id of a file; an empty entry means
    // that two ids share it.
    const auto id = index.canonicalIDs.find(*found);
    if (id == index.canonicalIDs.end() || id->second.empty()) return std::nullopt;
    return id->second;
}

}  // namespace sorvane::workspace
