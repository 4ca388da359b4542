#include "preview/assets/VendorDataCache.h"

#include "platform/files/FileReading.h"

namespace sorvane::preview {

VendorDataCache& VendorDataCache::shared() {
    static VendorDataCache* cache = new VendorDataCache();  // never destroyed: served from any thread until exit
    return *cache;
}

std::shared_ptr<const std::string> VendorDataCache::bytes(const std::filesystem::path& file) {
    {
        std::lock_guard lock(mutex_);
        if (auto found = entries_.find(file); found != entries_.end()) return found->second;
    }
    // Read outside the lock: Mermaid is megabytes, and other files may be
    // served meanwhile. Two first reads of one file both read; one is kept.
    auto contents = platform::readWholeFile(file);
    if (!contents) return nullptr;
    auto bytes = std::make_shared<const std::string>(std::move(contents.value()));
    std::lock_guard lock(mutex_);
    return entries_.emplace(file, std::move(bytes)).first->second;
}

}  // namespace sorvane::preview
