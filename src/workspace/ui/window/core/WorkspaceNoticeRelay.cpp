/*
 * Forwards each non-empty `notice` from the state's change signal to a main-loop job, which clears
 * the notice and then calls `show`.
 */
#include "workspace/ui/window/core/WorkspaceNoticeRelay.h"

#include "workspace/state/WorkspaceState.h"

namespace sorvane::workspace {

struct WorkspaceNoticeRelay::Shared {
    std::weak_ptr<WorkspaceState> state;
    Show show;
};

WorkspaceNoticeRelay::WorkspaceNoticeRelay(const std::shared_ptr<WorkspaceState>& state, concurrency::MainLoop& main,
                                           Show show)
    : shared_(std::make_shared<Shared>(Shared{state, std::move(show)}))
{
    // The job holds `Shared` weakly, so one still queued when the relay is gone does nothing.
    std::weak_ptr<Shared> weak = shared_;
    WorkspaceState* observed = state.get();
    connection_ = state->notice.changed().connect([weak, observed, &main] {
        const auto& text = observed->notice.get();
        if (!text) return;
        main.post(concurrency::MainJob([weak, text = *text] {
            auto shared = weak.lock();
            if (!shared) return;
            // Cleared first, so a notice set from within `show` is not wiped by this job.
            if (auto state = shared->state.lock()) state->notice.set(std::nullopt);
            if (shared->show) shared->show(text);
        }));
    });
}

WorkspaceNoticeRelay::~WorkspaceNoticeRelay() { connection_.disconnect(); }

}  // namespace sorvane::workspace
