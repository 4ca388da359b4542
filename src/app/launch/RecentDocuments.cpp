#include "app/launch/RecentDocuments.h"

#include <algorithm>

namespace sorvane::app {

void RecentDocuments::noteNewRecentDocumentURL(const std::filesystem::path& url) {
    std::erase(urls_, url);
    urls_.insert(urls_.begin(), url);
    if (urls_.size() > limit_) urls_.resize(limit_);
}

}  // namespace sorvane::app
