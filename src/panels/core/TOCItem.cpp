/*
 * Hashes an item and, by recursion, its whole subtree into one value.
 */
#include "panels/core/TOCItem.h"

#include <functional>

namespace sorvane::panels {

namespace {

// Mixing in shifted copies of the seed makes order count, so the same children in another order
// normally hash differently.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

std::size_t hashValue(const TOCItem& item)
{
    std::size_t seed = 0;
    combine(seed, std::hash<std::int64_t>{}(item.id));
    combine(seed, std::hash<std::int64_t>{}(item.level));
    combine(seed, std::hash<std::string>{}(item.title));
    combine(seed, std::hash<std::int64_t>{}(item.sourceLine));
    combine(seed, item.children.size());
    for (const TOCItem& child : item.children) combine(seed, hashValue(child));
    return seed;
}

}  // namespace sorvane::panels
