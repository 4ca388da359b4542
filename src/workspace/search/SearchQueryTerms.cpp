/*
 * Turns a query text into distinct terms and shapes them for SQL. queryTerms trims, checks the
 * length, tokenizes and drops repeated keys; matchExpression then builds the FTS5 query from the
 * keys, while likePattern makes a literal substring pattern from a text.
 */
#include "workspace/search/SearchQueryTerms.h"

#include "workspace/search/detail/SearchText.h"

#include <unordered_set>

namespace sorvane::workspace {

bool isShortHanKey(std::string_view key)
{
    const auto text = detail::toUnicode(key);
    // Counts code points, not UTF-16 units, because some Han characters take two units. The loop
    // steps by U16_LENGTH for the same reason.
    const std::int32_t scalars = text.countChar32();
    if (scalars < 1 || scalars > 2) return false;
    for (std::int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (!detail::isHanScalar(c)) return false;
        i += U16_LENGTH(c);
    }
    return true;
}

SearchResult<std::vector<SearchQueryTerm>> queryTerms(std::string_view query, const SearchTextTokenizer& tokenizer,
                                                      const SearchIndexConfiguration& configuration)
{
    const std::string trimmedQuery = detail::trimmed(query);
    if (trimmedQuery.empty()) return std::vector<SearchQueryTerm>{};
    const std::int64_t characters = detail::graphemeCount(trimmedQuery);
    // A query of exactly the limit passes, and a longer one is refused before any tokenizing.
    if (characters > configuration.maxQueryCharacters)
        return SearchError::queryTooLong(configuration.maxQueryCharacters, characters);

    std::vector<SearchQueryTerm> terms;
    std::unordered_set<std::string> seen;
    for (auto& token : tokenizer.tokens(trimmedQuery)) {
        // The set keeps its own copy of the key, so the key can be moved into the term afterwards.
        if (!seen.insert(token.key).second) continue;
        // Has to come before the move of token.key on the next line.
        const bool shortHan = isShortHanKey(token.key);
        terms.push_back(SearchQueryTerm{std::move(token.key), std::move(token.text), shortHan});
    }
    return terms;
}

std::optional<std::string> matchExpression(const std::vector<SearchQueryTerm>& terms)
{
    if (terms.empty()) return std::nullopt;
    std::string expression;
    for (const auto& term : terms) {
        if (!expression.empty()) expression += ' ';
        expression += '"';
        for (char c : term.key) {
            // The key a"b becomes "a""b" *. Inside the quotes FTS5 reads words such as OR as plain
            // text.
            if (c == '"') expression += '"';
            expression += c;
        }
        expression += "\" *";
    }
    return expression;
}

std::string escapeLike(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (char c : text) {
        // For example, 5_0% becomes 5\_0\%, so LIKE takes both signs literally.
        if (c == '\\' || c == '%' || c == '_') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::string likePattern(std::string_view original)
{
    return "%" + escapeLike(original) + "%";
}

std::vector<std::string> termKeys(const std::vector<SearchQueryTerm>& terms)
{
    std::vector<std::string> keys;
    keys.reserve(terms.size());
    for (const auto& term : terms) keys.push_back(term.key);
    return keys;
}

}  // namespace sorvane::workspace
