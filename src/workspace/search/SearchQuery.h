#pragma once

#include "workspace/search/SearchRecord.h"

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace sorvane::workspace {

/// A searchable field; `path` is the relative path and `body` includes the
/// segments. The declaration order is the order of the ranking weights.
enum class SearchField { title, path, summary, body };

inline constexpr std::array<SearchField, 4> kAllSearchFields = {
    SearchField::title, SearchField::path, SearchField::summary, SearchField::body};

std::string_view rawValue(SearchField field);
std::optional<SearchField> searchFieldFromRaw(std::string_view raw);

/// Restrictions of a query; absent parts restrict nothing and all present
/// parts must hold.
struct SearchFilter {
    /// An empty set restricts nothing.
    std::optional<std::set<SearchRecordKind>> kinds;
    /// The path itself or anything below it as a folder; trimmed, and an
    /// empty prefix restricts nothing.
    std::optional<std::string> pathPrefix;
    /// Inclusive bounds on the modification time.
    std::optional<SearchTime> modifiedAfter;
    std::optional<SearchTime> modifiedBefore;
    bool operator==(const SearchFilter&) const = default;
};

enum class SearchSort { relevance, mostRecent, oldest, title, path };

}  // namespace sorvane::workspace
