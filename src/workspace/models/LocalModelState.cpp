/*
 * Renders an install state as short text by visiting its variant; a new case without an overload
 * in the visitor does not compile.
 */
#include "workspace/models/LocalModelState.h"

#include <charconv>

namespace sorvane::workspace {

namespace {

std::string number(double value) {
    char text[32];
    // to_chars writes the shortest text that reads back as the same double, whatever the locale:
    // 0.5 gives "0.5". The longest such text has 24 characters, so 32 suffice.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

struct Describe {
    std::string operator()(const LocalModelState::Downloading& s) const {
        return "downloading(" + number(s.progress) + ", " + std::to_string(s.downloadedBytes) + "/" +
               std::to_string(s.totalBytes) + ")";
    }
    std::string operator()(const LocalModelState::Paused& s) const {
        return "paused(" + std::to_string(s.downloadedBytes) + "/" + std::to_string(s.totalBytes) + ")";
    }
    std::string operator()(const LocalModelState::Failed& s) const { return "failed(" + s.message + ")"; }
    std::string operator()(const LocalModelState::Missing&) const { return "missing"; }
    std::string operator()(const LocalModelState::Verifying&) const { return "verifying"; }
    std::string operator()(const LocalModelState::Ready&) const { return "ready"; }
};

}  // namespace

std::string describe(const LocalModelState& state) { return std::visit(Describe{}, state.value); }

}  // namespace sorvane::workspace
