/*
 * Sorts file names into kinds by extension and turns a folder on disk into a sorted snapshot. A
 * scan has two stages: Walk goes depth-first through open directories and collects a flat list of
 * known files, then scan regroups that list into FolderNodes, from which makeChildren builds the
 * final tree. The file and depth limits act in the first stage, sorting and counting in the
 * second. Because nodes are made only for collected files, a folder without any never shows up.
 */
#include "workspace/library/LibraryScanner.h"

#include "platform/filetypes/FileTypes.h"
#include "workspace/library/FileURL.h"
#include "workspace/library/detail/FileStat.h"
#include "platform/text/LocalizedStandardOrder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace sorvane::workspace::LibraryScanner {

const std::set<std::string, std::less<>>& documentExtensions()
{
    return platform::markdownFileExtensions();
}

const std::set<std::string, std::less<>>& imageExtensions()
{
    static const std::set<std::string, std::less<>> extensions{
        "png", "jpg", "jpeg", "gif", "webp", "heic", "heif", "avif", "tiff", "tif", "svg"};
    return extensions;
}

const std::set<std::string, std::less<>>& videoExtensions()
{
    static const std::set<std::string, std::less<>> extensions{"mp4", "mov", "m4v", "webm"};
    return extensions;
}

std::optional<LibraryFileKind> kindForFileName(std::string_view fileName)
{
    const auto extension = platform::lowercasedPathExtension(fileName);
    if (extension.empty()) return std::nullopt;
    if (documentExtensions().contains(extension)) return LibraryFileKind::document;
    if (imageExtensions().contains(extension)) return LibraryFileKind::image;
    if (videoExtensions().contains(extension)) return LibraryFileKind::video;
    return std::nullopt;
}

namespace {

// closedir also closes the descriptor that fdopendir took over, so a live handle needs no separate
// close.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

std::string stem(std::string_view fileName)
{
    const auto dot = fileName.rfind('.');
    // "notes.v2.md" gives "notes.v2"; a name whose only dot comes first is kept whole.
    return std::string(dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot));
}

// What the walk remembers of one file. relativeComponents runs from below the root to the file
// name, so it is never empty, and scan relies on that when it takes the last one.
struct CollectedFile {
    std::vector<std::string> relativeComponents;
    LibraryFileKind kind = LibraryFileKind::document;
    detail::FileStat stat;
    std::optional<LibraryDate> summaryModified;
};

// One instance serves one scan. The recursion shares `components` as a stack that names the folder
// being read, and setting stopped_ ends the loops of all the levels above as well.
class Walk {
public:
    Walk(int maxFiles, int maxDepth) : maxFiles_(maxFiles), maxDepth_(maxDepth) {}

    void folder(DirHandle dir, std::vector<std::string>& components)
    {
        const int dirFd = ::dirfd(dir.get());
        // Depth of this folder's entries, 1 for those directly in the root. With maxDepth 2, the
        // root's subfolders are entered at level 1, but at level 2 only files are taken.
        const int level = static_cast<int>(components.size()) + 1;
        while (!stopped_) {
            const dirent* entry = ::readdir(dir.get());
            // Null means the end or a read error; either way the entries seen so far are kept.
            if (!entry) break;
            const char* name = entry->d_name;
            // Dot entries and hidden files alike.
            if (name[0] == '.') continue;

            std::optional<detail::FileStat> stat;
            detail::FileStat::Type type;
            // The type in the directory entry spares a stat for names that are dropped anyway.
            // Where the file system leaves it unknown, the stat made here is reused below.
            switch (entry->d_type) {
            case DT_REG: type = detail::FileStat::Type::regular; break;
            case DT_DIR: type = detail::FileStat::Type::directory; break;
            case DT_LNK: type = detail::FileStat::Type::symbolicLink; break;
            case DT_UNKNOWN:
                stat = detail::statAt(dirFd, name);
                // An entry whose type cannot be read is judged as a file.
                type = stat ? stat->type : detail::FileStat::Type::regular;
                break;
            default: type = detail::FileStat::Type::other; break;
            }

            if (type == detail::FileStat::Type::directory) {
                if (level < maxDepth_ && !platform::skippedDirectoryNames().contains(std::string_view(name))) {
                    enter(dirFd, name, components);
                }
                continue;
            }
            // Links are never followed; pipes and devices would block or
            // mislead whoever reads the "document" later.
            if (type != detail::FileStat::Type::regular) continue;

            const auto kind = kindForFileName(name);
            if (!kind) continue;
            // Checked only once another known file has turned up, so with maxFiles 2 a folder of
            // exactly two is complete and a third marks it truncated. Which files make it in
            // follows directory order, not the sorted order.
            if (static_cast<int>(files_.size()) >= maxFiles_) {
                truncated_ = true;
                stopped_ = true;
                break;
            }
            if (!stat) stat = detail::statAt(dirFd, name);

            CollectedFile file;
            file.relativeComponents = components;
            file.relativeComponents.emplace_back(name);
            file.kind = *kind;
            // A file that can no longer be read here is still listed, with the default stat
            // values.
            if (stat) file.stat = *stat;
            if (*kind == LibraryFileKind::document) {
                // For "report.v2.md" this looks for "report.v2.summary.txt" in the same folder. A
                // side file with an unknown time counts as absent, so summaryModified never holds
                // kDistantPast.
                const auto sideName = stem(name) + ".summary.txt";
                if (const auto side = detail::statAt(dirFd, sideName.c_str(), true);
                    side && side->modified != kDistantPast) {
                    file.summaryModified = side->modified;
                }
            }
            files_.push_back(std::move(file));
        }
    }

    std::vector<CollectedFile>& files() { return files_; }
    bool truncated() const { return truncated_; }

private:
    void enter(int parentFd, const char* name, std::vector<std::string>& components)
    {
        // Opening relative to the parent's descriptor holds even if a folder above is renamed
        // meanwhile, and O_NOFOLLOW refuses a link that took the folder's place after it was
        // listed.
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        // fdopendir owns the descriptor only on success; on failure it has to be closed by hand.
        DirHandle child(::fdopendir(fd));
        if (!child) {
            ::close(fd);
            return;
        }
        // The push and pop must stay paired, or later siblings would get a wrong path. Each level
        // keeps its directory open during the recursion, so a maxDepth of 12 means at most 12 open
        // at once.
        components.emplace_back(name);
        folder(std::move(child), components);
        components.pop_back();
    }

    int maxFiles_;
    int maxDepth_;
    std::vector<CollectedFile> files_;
    bool truncated_ = false;
    bool stopped_ = false;
};

struct FolderNode {
    std::vector<LibraryFile> files;
    std::map<std::string, std::unique_ptr<FolderNode>, std::less<>> folders;
};

std::ptrdiff_t countFiles(const FolderNode& node)
{
    std::ptrdiff_t count = static_cast<std::ptrdiff_t>(node.files.size());
    for (const auto& [name, child] : node.folders) count += countFiles(*child);
    return count;
}

// Consumes the node: its files are sorted in place and then moved into the result.
std::vector<LibraryChild> makeChildren(FolderNode& node, const std::string& path, const platform::LocalizedStandardOrder& collator)
{
    // The map is fixed in byte order, so pointers to its entries are sorted instead.
    std::vector<std::pair<const std::string*, FolderNode*>> folders;
    folders.reserve(node.folders.size());
    for (auto& [name, child] : node.folders) folders.emplace_back(&name, child.get());
    std::stable_sort(folders.begin(), folders.end(),
                     [&](const auto& a, const auto& b) { return collator.less(*a.first, *b.first); });
    // Documents that differ only in extension share a name; the stable sort keeps them in the
    // order they were found.
    std::stable_sort(node.files.begin(), node.files.end(),
                     [&](const LibraryFile& a, const LibraryFile& b) { return collator.less(a.name, b.name); });

    std::vector<LibraryChild> children;
    children.reserve(folders.size() + node.files.size());
    for (const auto& [name, child] : folders) {
        const std::string childPath = path.empty() ? *name : path + "/" + *name;
        LibraryFolder folder;
        folder.id = childPath;
        folder.name = *name;
        folder.children = makeChildren(*child, childPath, collator);
        // Still right after the recursion, which empties the file values but leaves the vectors at
        // their size.
        folder.totalCount = countFiles(*child);
        children.push_back({std::move(folder)});
    }
    for (auto& file : node.files) children.push_back({std::move(file)});
    return children;
}

}  // namespace

std::optional<LibrarySnapshot> scan(const std::filesystem::path& root, int maxFiles, int maxDepth)
{
    const auto rootPath = standardizedFileURL(root);
    struct stat rootStat {};
    // stat follows links, so the root itself may be a link to a folder, unlike the entries below
    // it.
    if (::stat(rootPath.c_str(), &rootStat) != 0 || !S_ISDIR(rootStat.st_mode)) return std::nullopt;
    if (::access(rootPath.c_str(), R_OK) != 0) return std::nullopt;
    const int rootFd = ::open(rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return std::nullopt;
    DirHandle rootDir(::fdopendir(rootFd));
    if (!rootDir) {
        ::close(rootFd);
        return std::nullopt;
    }

    Walk walk(maxFiles, maxDepth);
    std::vector<std::string> components;
    walk.folder(std::move(rootDir), components);

    LibrarySnapshot snapshot;
    snapshot.root = rootPath;
    // The path "/" has no file name, so the whole path serves as the name.
    snapshot.rootName = rootPath.has_filename() ? rootPath.filename().string() : rootPath.string();
    snapshot.isTruncated = walk.truncated();

    FolderNode top;
    for (auto& collected : walk.files()) {
        FolderNode* node = &top;
        std::string id;
        std::filesystem::path url = rootPath;
        // Covers all but the last component: for a, b, c.md it finds or makes nodes a and a/b, and
        // the id ends up as "a/b/c.md".
        for (std::size_t i = 0; i + 1 < collected.relativeComponents.size(); ++i) {
            const auto& name = collected.relativeComponents[i];
            auto& slot = node->folders[name];
            if (!slot) slot = std::make_unique<FolderNode>();
            node = slot.get();
            id += name;
            id += '/';
            url /= name;
        }
        const auto& fileName = collected.relativeComponents.back();
        id += fileName;
        url /= fileName;

        LibraryFile file;
        file.id = id;
        file.url = std::move(url);
        file.name = collected.kind == LibraryFileKind::document ? stem(fileName) : fileName;
        file.kind = collected.kind;
        file.byteCount = collected.stat.byteCount;
        file.modified = collected.stat.modified;
        file.summaryModified = collected.summaryModified;
        file.fileID = collected.stat.fileID;
        file.created = collected.stat.created;
        // The map takes its copy first, because the next line moves the file into the tree.
        snapshot.filesByID.emplace(id, file);
        node->files.push_back(std::move(file));
    }

    const platform::LocalizedStandardOrder collator;
    snapshot.totalCount = countFiles(top);
    snapshot.children = makeChildren(top, "", collator);
    return snapshot;
}

}  // namespace sorvane::workspace::LibraryScanner
