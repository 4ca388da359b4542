/*
 * Builds the text ids of links and the hash of a link.
 */
#include "workspace/library/discovery/NoteLink.h"

#include "workspace/library/detail/HashCombine.h"

namespace sorvane::workspace {

std::string NoteLink::id() const
{
    // The occurrence tells apart two links to one destination on the same line.
    return std::to_string(line) + ":" + std::to_string(occurrence) + ":" + destination;
}

std::string ResolvedNoteLink::id() const { return sourceID + ":" + link.id(); }

std::size_t hashValue(const NoteLink& link)
{
    // Covers the same fields as the defaulted equality, so equal links hash alike.
    std::size_t seed = 0;
    detail::hashCombine(seed, link.occurrence);
    detail::hashCombine(seed, link.destination);
    detail::hashCombine(seed, link.label);
    detail::hashCombine(seed, link.context);
    detail::hashCombine(seed, link.line);
    detail::hashCombine(seed, link.wiki);
    return seed;
}

}  // namespace sorvane::workspace
