/*
 * Builds window titles from file paths, adding folder names where several windows share a file
 * name. Each path is compared with the others by file name; without a match the name stands alone,
 * otherwise growing runs of its last folders are tried until one differs. Nothing is kept between
 * calls, so the caller passes the whole window list each time.
 */
#include "app/core/WindowTitles.h"

#include "platform/text/Utf8.h"

#include <cstddef>

namespace sorvane::app {

namespace {

std::vector<std::string> folderComponents(const std::filesystem::path& file) {
    std::vector<std::string> components;
    for (const auto& part : file.parent_path().relative_path()) {
        if (!part.empty()) components.push_back(part.string());
    }
    return components;
}

// The last `depth` of `components` joined by "/"; all of them when there are
// fewer.
std::string lastComponents(const std::vector<std::string>& components, std::size_t depth) {
    // With folders a, b, c and depth 2 this is 1, which gives "b/c"; the test also keeps the
    // unsigned subtraction from wrapping when there are fewer.
    const std::size_t first = components.size() > depth ? components.size() - depth : 0;
    std::string joined;
    for (std::size_t i = first; i < components.size(); ++i) {
        if (!joined.empty()) joined += '/';
        joined += components[i];
    }
    return joined;
}

}  // namespace

std::vector<std::optional<std::string>> documentWindowTitles(
    const std::vector<std::optional<std::filesystem::path>>& fileURLs) {
    std::vector<std::optional<std::string>> titles(fileURLs.size());
    for (std::size_t i = 0; i < fileURLs.size(); ++i) {
        if (!fileURLs[i]) continue;
        const std::filesystem::path& url = *fileURLs[i];
        const std::string name = url.filename().string();
        std::vector<std::size_t> namesakes;
        for (std::size_t j = 0; j < fileURLs.size(); ++j) {
            if (j != i && fileURLs[j] && fileURLs[j]->filename().string() == name) namesakes.push_back(j);
        }
        if (namesakes.empty()) {
            titles[i] = name;
            continue;
        }
        const std::vector<std::string> folders = folderComponents(url);
        const std::size_t count = folders.size();
        std::size_t depth = 1;
        if (count >= 2) {
            // The loop stops short of the full folder list, so that list is the fallback. For
            // /x/docs/a.md and /y/docs/a.md only depth 1 is tried, both give "docs", and depth
            // stays 2: "a.md (x/docs)".
            depth = count;
            for (std::size_t d = 1; d < count; ++d) {
                const std::string suffix = lastComponents(folders, d);
                bool clashes = false;
                for (std::size_t j : namesakes) {
                    // The same file in another window would match at every depth and force the
                    // full folder list, so it does not count as a clash.
                    if (*fileURLs[j] == url) continue;
                    if (lastComponents(folderComponents(*fileURLs[j]), d) == suffix) {
                        clashes = true;
                        break;
                    }
                }
                if (!clashes) {
                    depth = d;
                    break;
                }
            }
        }
        titles[i] = name + " (" + lastComponents(folders, depth) + ")";
    }
    // Names are compared as they are; what is shown must be UTF-8.
    for (auto& title : titles) {
        if (title) title = platform::sanitizeUtf8(*title);
    }
    return titles;
}

std::string windowTitleOf(const std::filesystem::path& url) { return platform::sanitizeUtf8(url.filename().string()); }

}  // namespace sorvane::app
