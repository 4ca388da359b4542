/*
 * Holds the shared search text, storing it before the signal so that listeners read the new one.
 */
#include "document/core/FindQueryStore.h"

namespace sorvane::document {

FindQueryStore& FindQueryStore::shared() {
    static auto* store = new FindQueryStore();
    return *store;
}

void FindQueryStore::setQuery(std::string query) {
    if (query == query_) return;
    query_ = std::move(query);
    changed_.emit();
}

}  // namespace sorvane::document
