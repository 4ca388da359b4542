/*
 * Pairs a list of entries in order of use with a hash index of iterators into it, both changed
 * under one mutex. A hit moves its entry to the front, so eviction takes from the back.
 */
#include "render/highlighter/HighlightCache.h"

namespace sorvane::render {

std::optional<std::string> HighlightCache::find(const std::string& key)
{
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->html;
}

void HighlightCache::store(std::string key, std::string html)
{
    const std::size_t cost = html.size();
    store(std::move(key), std::move(html), cost);
}

void HighlightCache::store(std::string key, std::string html, std::size_t cost)
{
    std::lock_guard lock(mutex_);
    if (const auto found = index_.find(key); found != index_.end()) {
        const auto entry = found->second;
        totalCost_ -= entry->cost;
        // The index key is a view of the string inside the list entry, so the index element must
        // go before the entry is freed.
        index_.erase(found);
        entries_.erase(entry);
    }
    // Tested after the removal above, so storing an oversized value still drops the key's previous
    // one.
    if (cost > costLimit_) return;
    // With a limit of 100, a total of 90 and a cost of 20, entries leave until the total is at
    // most 80.
    while (!entries_.empty() && totalCost_ + cost > costLimit_) {
        const Entry& oldest = entries_.back();
        totalCost_ -= oldest.cost;
        index_.erase(oldest.key);
        entries_.pop_back();
    }
    entries_.push_front(Entry{std::move(key), std::move(html), cost});
    index_.emplace(entries_.front().key, entries_.begin());
    totalCost_ += cost;
}

std::size_t HighlightCache::totalCost() const
{
    std::lock_guard lock(mutex_);
    return totalCost_;
}

std::size_t HighlightCache::count() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace sorvane::render
