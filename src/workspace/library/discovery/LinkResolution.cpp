#include "workspace/library/discovery/LibraryDiscovery.h"

#include "workspace/library/discovery/detail/URLReference.h"

#include "platform/filetypes/FileTypes.h"

#include <vector>

namespace sorvane::workspace {
namespace {

std::string_view lastComponent(std::string_view id)
{
    const std::size_t slash = id.rfind('/');
    return slash == std::string_view::npos ? id : id.substr(slash + 1);
}

// Without its last extension; a name whose only dot leads it (".profile")
// or ends it has none.
std::string_view stem(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return name;
    return name.substr(0, dot);
}

const std::vector<std::string>* lookup(const FileIDTable& table, std::string_view key)
{
    const auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
}

// The path lookup over any set of ids that answers contains(string_view).
template <typename IDs>
std::optional<std::string> resolveIn(std::string_view path, const IDs& ids, bool tryExtensions)
{
    if (path.starts_with('/')) return std::nullopt;
    std::string joined;
    joined.reserve(path.size() + 10);
    std::size_t begin = 0;
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(begin, end - begin);
        begin = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (joined.empty()) return std::nullopt;  // leaves the library
            const std::size_t slash = joined.rfind('/');
            joined.resize(slash == std::string::npos ? 0 : slash);
            continue;
        }
        if (!joined.empty()) joined += '/';
        joined += component;
    }
    if (ids.contains(std::string_view(joined))) return joined;
    if (!tryExtensions) return std::nullopt;
    joined += '.';
    const std::size_t stemLength = joined.size();
    std::optional<std::string> found;
    for (const std::string_view extension : platform::kMarkdownFileExtensionOrder) {
        joined.resize(stemLength);
        joined += extension;
        if (!ids.contains(std::string_view(joined))) continue;
        if (found) return std::nullopt;  // two names fit: ambiguous
        found = joined;
    }
    return found;
}

}  // namespace

const std::array<std::string_view, 6>& LibraryDiscovery::noteExtensions()
{
    return platform::kMarkdownFileExtensionOrder;
}

LinkIndex LibraryDiscovery::makeLinkIndex(const LibraryFileMap& files)
{
    LinkIndex index;
    index.files = files;
    for (const auto& [id, file] : files) {
        const std::string_view name = lastComponent(id);
        index.byStem[std::string(stem(name))].push_back(id);
        index.byName[std::string(name)].push_back(id);
        index.ids.insert(id);
    }
    return index;
}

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

    std::string path(destination.substr(0, destination.find('#')));
    if (path.find('%') != std::string::npos) {
        if (auto decoded = detail::percentDecoded(path)) path = std::move(*decoded);
    }

    if (path.empty()) {
        // A heading of the same note.
        if (index.ids.contains(sourceID)) return std::string(sourceID);
        return std::nullopt;
    }
    if (path.starts_with('/')) return std::nullopt;

    const std::size_t slash = sourceID.rfind('/');
    std::string candidate;
    if (slash != std::string_view::npos && slash > 0) {
        candidate.reserve(slash + 1 + path.size());
        candidate.append(sourceID.substr(0, slash)).append("/").append(path);
    }
    const std::string& fromFolderPath = candidate.empty() ? path : candidate;

    if (wiki) {
        if (auto fromRoot = resolveIn(path, index.ids, true)) return fromRoot;
    }
    if (auto fromFolder = resolveIn(fromFolderPath, index.ids, wiki)) return fromFolder;
    if (!wiki) return std::nullopt;
    if (path.find('/') != std::string::npos) return std::nullopt;

    // A byName entry wins even when it is ambiguous.
    const std::vector<std::string>* ids = lookup(index.byName, path);
    if (!ids) ids = lookup(index.byStem, path);
    if (ids && ids->size() == 1) return ids->front();
    return std::nullopt;
}

}  // namespace sorvane::workspace
