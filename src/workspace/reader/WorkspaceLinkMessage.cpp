/*
 * Converts the link script's untyped JSON into a message. A missing or mistyped text rejects the
 * whole message, while an unusable number only falls back to a default. The action's wording is
 * not checked here; routeWorkspaceLinkMessage() ignores words it does not know.
 */
#include "workspace/reader/WorkspaceLinkMessage.h"

#include <algorithm>
#include <cmath>

namespace sorvane::workspace {

namespace {

std::optional<double> number(const nlohmann::json& body, const char* key)
{
    const auto found = body.find(key);
    if (found == body.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<WorkspaceLinkMessage> WorkspaceLinkMessage::fromJSON(const nlohmann::json& body)
{
    if (!body.is_object()) return std::nullopt;
    const auto href = body.find("href");
    if (href == body.end() || !href->is_string()) return std::nullopt;
    const auto action = body.find("action");
    if (action == body.end() || !action->is_string()) return std::nullopt;
    WorkspaceLinkMessage message;
    message.href = href->get<std::string>();
    message.action = action->get<std::string>();
    message.x = number(body, "x").value_or(0);
    message.y = number(body, "y").value_or(0);
    // The inner default covers a missing width, the maximum covers small or negative ones: 0.4 and
    // -5 both become 1, 30 stays.
    message.width = std::max(number(body, "width").value_or(1), 1.0);
    message.height = std::max(number(body, "height").value_or(1), 1.0);
    return message;
}

}  // namespace sorvane::workspace
