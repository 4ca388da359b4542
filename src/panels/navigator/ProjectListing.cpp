/*
 * Reads one folder from disk into a sorted list of folders and Markdown files. Each name that
 * passes the filters gets a collation key, the entries are sorted on kind and key, and the keys
 * are then dropped. The same key function serves namesInOrder, so a single comparison agrees with
 * the order of a whole listing.
 */
#include "panels/navigator/ProjectListing.h"

#include "platform/filetypes/FileTypes.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace sorvane::panels {

namespace {

// Case folded first, so that the order ignores case in every locale (the C
// locale's collation alone puts every capital first).
// The folding and collation calls read only valid UTF-8: a name in another
// encoding goes in as it is shown.
std::string collateKey(const std::string& name)
{
    const std::string text = displayName(name);
    std::unique_ptr<gchar, decltype(&g_free)> folded(g_utf8_casefold(text.c_str(), -1), g_free);
    // The file name variant of the key compares digit runs by value, so "file2" comes before
    // "file10".
    std::unique_ptr<gchar, decltype(&g_free)> key(
        g_utf8_collate_key_for_filename(folded ? folded.get() : text.c_str(), -1), g_free);
    return key ? std::string(key.get()) : text;
}

bool hasMarkdownExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // The extension includes its dot: "notes." gives "." and is turned away here, while "a.MD"
    // goes on as "md".
    if (extension.size() < 2) return false;
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return platform::markdownFileExtensions().contains(extension);
}

}  // namespace

std::string displayName(const std::string& name)
{
    if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return name;
    std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(name.data(), static_cast<gssize>(name.size())), g_free);
    return valid ? std::string(valid.get()) : std::string();
}

bool namesInOrder(const std::string& a, const std::string& b) { return collateKey(a) < collateKey(b); }

std::vector<ProjectEntry> listProjectFolder(const std::filesystem::path& folder)
{
    // The key is computed once per entry, not again in each comparison of the sort.
    struct Listed {
        ProjectEntry entry;
        std::string key;
    };
    std::vector<Listed> listed;
    std::unique_ptr<DIR, decltype(&closedir)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return {};
    while (const dirent* e = readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue;
        const std::filesystem::path path = folder / name;
        struct stat st {};
        // lstat describes a link itself, not its target. A link, or an entry that can't be
        // examined, therefore counts as no folder and stays only for a Markdown extension.
        const bool isDirectory = lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!isDirectory && !hasMarkdownExtension(path)) continue;
        listed.push_back({ProjectEntry{path, isDirectory}, collateKey(name)});
    }
    // Names that differ only in case have equal keys; the stable sort leaves them in the order
    // readdir gave.
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.entry.isDirectory != b.entry.isDirectory) return a.entry.isDirectory;
        return a.key < b.key;
    });
    std::vector<ProjectEntry> out;
    out.reserve(listed.size());
    for (Listed& l : listed) out.push_back(std::move(l.entry));
    return out;
}

}  // namespace sorvane::panels
