/*
 * Converts search fields to text and back. Parsing compares with rawValue exactly, so "title"
 * gives a field while "Title" gives nothing.
 */
#include "workspace/search/SearchQuery.h"

namespace sorvane::workspace {

std::string_view rawValue(SearchField field)
{
    switch (field) {
    case SearchField::title: return "title";
    case SearchField::path: return "path";
    case SearchField::summary: return "summary";
    case SearchField::body: return "body";
    }
    return "body";
}

std::optional<SearchField> searchFieldFromRaw(std::string_view raw)
{
    for (auto field : kAllSearchFields)
        if (rawValue(field) == raw) return field;
    return std::nullopt;
}

}  // namespace sorvane::workspace
