#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace sorvane::workspace {

/// One message of the reader page's link script: a local link was clicked
/// ("open") or rested on ("preview"). A plain value.
struct WorkspaceLinkMessage {
    std::string action;
    /// The link's `href` attribute as written in the page.
    std::string href;
    /// The link's rectangle in the page's viewport: the origin is 0 and the
    /// size at least 1 where the page sent no usable number.
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;

    /// The message of a page's JSON body, or nothing when the body is not an
    /// object with a string "href" and a string "action".
    static std::optional<WorkspaceLinkMessage> fromJSON(const nlohmann::json& body);

    bool operator==(const WorkspaceLinkMessage&) const = default;
};

}  // namespace sorvane::workspace
