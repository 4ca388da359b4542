/*
 * Holds the helpers of the library's value types: kinds to text and back, hashes, and flattening a
 * tree into a list. The hashes of folders and children call each other, so hashing a folder covers
 * its whole subtree.
 */
#include "workspace/library/LibraryChild.h"
#include "workspace/library/LibraryFile.h"
#include "workspace/library/LibraryFileKind.h"
#include "workspace/library/LibrarySnapshot.h"
#include "workspace/library/detail/HashCombine.h"

namespace sorvane::workspace {

std::string_view rawValue(LibraryFileKind kind)
{
    switch (kind) {
    case LibraryFileKind::document: return "document";
    case LibraryFileKind::image: return "image";
    case LibraryFileKind::video: return "video";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "document";
}

std::optional<LibraryFileKind> libraryFileKindFromRaw(std::string_view raw)
{
    // Matching through rawValue keeps both directions in step, but a new kind must also join this
    // list to be recognised.
    for (auto kind : {LibraryFileKind::document, LibraryFileKind::image, LibraryFileKind::video}) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

namespace {

void combineDate(std::size_t& seed, LibraryDate date)
{
    detail::hashCombine(seed, date.time_since_epoch().count());
}

void combineOptionalDate(std::size_t& seed, const std::optional<LibraryDate>& date)
{
    // The flag marks presence, so a missing date still leaves its mark on the seed.
    detail::hashCombine(seed, date ? 1 : 0);
    if (date) combineDate(seed, *date);
}

}  // namespace

// Mixes in every field that operator== compares; files differing only in a field left out here
// would collide.
std::size_t hashValue(const LibraryFile& file)
{
    std::size_t seed = 0;
    detail::hashCombine(seed, file.id);
    detail::hashCombine(seed, file.url.native());
    detail::hashCombine(seed, file.name);
    detail::hashCombine(seed, rawValue(file.kind));
    detail::hashCombine(seed, file.byteCount);
    combineDate(seed, file.modified);
    combineOptionalDate(seed, file.summaryModified);
    detail::hashCombine(seed, file.fileID);
    combineOptionalDate(seed, file.created);
    return seed;
}

std::size_t hashValue(const LibraryFolder& folder)
{
    std::size_t seed = 0;
    detail::hashCombine(seed, folder.id);
    detail::hashCombine(seed, folder.name);
    for (const auto& child : folder.children) detail::hashCombine(seed, hashValue(child));
    detail::hashCombine(seed, folder.totalCount);
    return seed;
}

std::size_t hashValue(const LibraryChild& child)
{
    std::size_t seed = 0;
    detail::hashCombine(seed, child.node.index());
    detail::hashCombine(seed, std::visit([](const auto& payload) { return hashValue(payload); }, child.node));
    return seed;
}

bool LibraryFolder::operator==(const LibraryFolder& other) const = default;

const std::string& LibraryChild::id() const
{
    // The spelled-out reference return type matters: without it the lambda would return a copy,
    // and id() a dangling reference.
    return std::visit([](const auto& payload) -> const std::string& { return payload.id; }, node);
}

void libraryFiles(const std::vector<LibraryChild>& children, std::vector<LibraryFile>& files)
{
    for (const auto& child : children) {
        if (const auto* folder = child.folder()) {
            libraryFiles(folder->children, files);
        } else {
            // Dereferenced unchecked: a child that is not a folder must hold a file.
            files.push_back(*child.file());
        }
    }
}

}  // namespace sorvane::workspace
