/*
 * Keeps a bounded list in memory and passes additions and clearing, but not single removals, on to
 * an optional store.
 */
#include "app/launch/RecentDocuments.h"

#include <algorithm>

namespace sorvane::app {

RecentDocuments::RecentDocuments(std::size_t limit, RecentDocumentsStore* store) : limit_(limit), store_(store) {
    if (!store_) return;
    for (auto& url : store_->load()) {
        if (urls_.size() >= limit_) break;
        // The first copy of a repeated path keeps its place, and skipped copies do not count
        // towards the limit.
        if (std::find(urls_.begin(), urls_.end(), url) == urls_.end()) urls_.push_back(std::move(url));
    }
}

void RecentDocuments::noteNewRecentDocumentURL(const std::filesystem::path& url) {
    std::erase(urls_, url);
    urls_.insert(urls_.begin(), url);
    if (urls_.size() > limit_) urls_.resize(limit_);
    if (store_) store_->add(url);
}

void RecentDocuments::forget(const std::filesystem::path& url) { std::erase(urls_, url); }

void RecentDocuments::clear() {
    urls_.clear();
    if (store_) store_->clear();
}

}  // namespace sorvane::app
