/*
 * Carries out a hand-off plan through the desktop interface: clipboard, launch, URL or file. The
 * delayed ways chain three callbacks: the launch's answer, a clock timer and a post to the main
 * thread, where the sending happens. These callbacks hold copies of what they need and never the
 * runner, which may be gone by then.
 */
#include "document/opentargets/core/HandoffRunner.h"

namespace sorvane::document {

HandoffRunner::HandoffRunner(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

namespace {

// Held by value in the launch answers, which may come after the runner went.
struct Timing {
    concurrency::Clock* clock;
    std::function<void(std::function<void()>)> post;

    void after(std::chrono::milliseconds delay, std::function<void()> step) const
    {
        // `now()` is read when the launch answers, so the delay counts from there and not from
        // `run`.
        clock->schedule(clock->now() + delay, [post = post, step = std::move(step)] { post(step); });
    }
};

}  // namespace

void HandoffRunner::run(const HandoffPlan& plan, std::weak_ptr<void> window)
{
    auto system = dependencies_.system;
    const Timing timing{dependencies_.clock, dependencies_.postToMain};
    switch (plan.step) {
    case HandoffPlan::Step::openURL:
        system->openURL(plan.url);
        return;
    case HandoffPlan::Step::copyPromptAndLaunch:
        // The prompt is put on the clipboard before the application starts.
        system->copyText(plan.prompt);
        system->launchApplication(plan.application, [](bool) {});
        return;
    case HandoffPlan::Step::launchThenOpenURL:
        system->launchApplication(plan.application, [timing, system, plan](bool launched) {
            if (!launched) return system->bell();
            timing.after(plan.delay, [system, url = plan.url] { system->openURL(url); });
        });
        return;
    case HandoffPlan::Step::launchThenOpenDocument:
        system->launchApplication(plan.application, [timing, system, plan, window](bool launched) {
            if (!launched) return system->bell();
            timing.after(plan.delay, [system, plan, window] {
                // Asked after the delay, since the window may close during it; an empty `window`
                // counts as expired too, so nothing opens.
                if (window.expired()) return;
                system->openFile(plan.document, plan.application, [system](bool opened) {
                    if (!opened) system->bell();
                });
            });
        });
        return;
    }
}

void HandoffRunner::openDocumentInEditor(const std::filesystem::path& file, const std::filesystem::path& editor)
{
    dependencies_.system->openFile(file, editor, [](bool) {});
}

}  // namespace sorvane::document
