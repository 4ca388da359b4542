/*
 * Renders the search part of the workspace state as a single line of JSON. The variant that holds
 * the search state becomes a small nested object told apart by its kind, and the hits become rows
 * in the order the state holds them. The state is only read.
 */
#include "ProbeOutput.h"

#include <nlohmann/json.hpp>

#include <variant>

namespace sorvane::tools::probe {

namespace {

using nlohmann::json;
using workspace::WorkspaceSearchState;

json searchStateJSON(const WorkspaceSearchState& searchState)
{
    // The lambda names json as its result because its branches return braced lists, which have no
    // type of their own to deduce.
    return std::visit(
        [](const auto& value) -> json {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, WorkspaceSearchState::Indexing>) {
                return {{"kind", "indexing"}, {"completed", value.completed}, {"total", value.total}};
            } else if constexpr (std::is_same_v<T, WorkspaceSearchState::Failed>) {
                return {{"kind", "failed"}, {"message", value.message}};
            } else if constexpr (std::is_same_v<T, WorkspaceSearchState::Ready>) {
                return {{"kind", "ready"}};
            } else {
                // Any remaining alternative is reported as idle, so a new one needs its own branch
                // above.
                return {{"kind", "idle"}};
            }
        },
        searchState.value);
}

}  // namespace

std::string searchLine(const workspace::WorkspaceState& state, int pass)
{
    json hits = json::array();
    for (const auto& hit : state.searchHits.get()) {
        json row = {{"id", hit.id},
                    {"title", hit.title},
                    {"path", hit.relativePath},
                    {"kind", std::string(workspace::rawValue(hit.kind))}};
        // A missing snippet is written as null, while a missing videoSecond leaves its key out.
        row["snippet"] = hit.snippet ? json(*hit.snippet) : json(nullptr);
        if (hit.videoSecond) row["videoSecond"] = *hit.videoSecond;
        hits.push_back(std::move(row));
    }
    const json line = {{"pass", pass},
                       {"query", state.query.get()},
                       {"searchState", searchStateJSON(state.searchState.get())},
                       {"semanticAvailable", state.semanticAvailable.get()},
                       {"totalMatched", state.searchTotalMatched.get()},
                       {"totalIsApproximate", state.searchTotalIsApproximate.get()},
                       {"hits", std::move(hits)}};
    // The indent of -1 keeps the object on one line, and invalid UTF-8 is replaced instead of
    // making dump throw.
    return line.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace sorvane::tools::probe
