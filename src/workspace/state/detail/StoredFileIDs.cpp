#include "workspace/state/detail/StoredFileIDs.h"

#include "platform/text/Utf8.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace sorvane::workspace::detail {

namespace {

// The text the stored JSON gives back for `id`, written as the stores write it.
std::string readBack(const std::string& id)
{
    using nlohmann::json;
    return json::parse(json(id).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
}

}  // namespace

FileRenames storedFileIDs(const LibraryFileMap& files)
{
    std::map<std::string, std::vector<std::string>, std::less<>> candidates;
    for (const auto& [id, file] : files) {
        if (!platform::isValidUtf8(id)) candidates[readBack(id)].push_back(id);
    }
    FileRenames stored;
    for (auto& [text, ids] : candidates) {
        if (ids.size() == 1 && !files.contains(text)) stored.emplace(text, std::move(ids.front()));
    }
    return stored;
}

}  // namespace sorvane::workspace::detail
