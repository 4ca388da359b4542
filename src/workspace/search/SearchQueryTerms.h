#pragma once

#include "workspace/search/SearchIndexConfiguration.h"
#include "workspace/search/SearchResult.h"
#include "workspace/search/SearchTextTokenizer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// One distinct term of a query.
struct SearchQueryTerm {
    /// The token's match key; unique within a query.
    std::string key;
    /// The token as typed (trimmed, case kept), for the substring scan.
    std::string original;
    /// The key is one or two scalars, all Han characters.
    bool isShortHan = false;
    bool operator==(const SearchQueryTerm&) const = default;
};

/// The distinct terms of a query in order of first occurrence. A blank query
/// gives none; more than `maxQueryCharacters` (after trimming) is
/// `queryTooLong`.
SearchResult<std::vector<SearchQueryTerm>> queryTerms(std::string_view query, const SearchTextTokenizer& tokenizer,
                                                      const SearchIndexConfiguration& configuration);

/// The FTS5 match expression: each key as a quoted prefix phrase (`"key" *`,
/// quotes doubled), joined by spaces (AND). Nothing for no terms.
std::optional<std::string> matchExpression(const std::vector<SearchQueryTerm>& terms);

/// "%" + the text with backslash, "%" and "_" escaped by a backslash + "%",
/// for `LIKE ? ESCAPE '\'`.
std::string likePattern(std::string_view original);
/// The text with backslash, "%" and "_" escaped by a backslash.
std::string escapeLike(std::string_view text);

/// One or two scalars, each a Han character.
bool isShortHanKey(std::string_view key);

std::vector<std::string> termKeys(const std::vector<SearchQueryTerm>& terms);

}  // namespace sorvane::workspace
