#pragma once

#include "platform/concurrency/MainLoop.h"

#include <sigc++/connection.h>

#include <functional>
#include <memory>
#include <string>

namespace sorvane::workspace {

class WorkspaceState;

/// Carries the state's notices to the user: every text the state publishes
/// in `notice` is shown on a later main-loop turn, in publication order, and
/// `notice` is cleared just before it is shown. Main thread.
class WorkspaceNoticeRelay {
public:
    using Show = std::function<void(const std::string& text)>;

    WorkspaceNoticeRelay(const std::shared_ptr<WorkspaceState>& state, concurrency::MainLoop& main, Show show);
    ~WorkspaceNoticeRelay();
    WorkspaceNoticeRelay(const WorkspaceNoticeRelay&) = delete;
    WorkspaceNoticeRelay& operator=(const WorkspaceNoticeRelay&) = delete;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    sigc::connection connection_;
};

}  // namespace sorvane::workspace
