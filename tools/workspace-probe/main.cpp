// workspace-probe: runs the program's workspace state on a GLib main loop
// without any display, opens one folder as the library, waits until its
// index is written and prints the search as JSON lines.

#include "ProbeArguments.h"
#include "ProbeOutput.h"

#include "platform/concurrency/GLibMainLoop.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/concurrency/TaskHandle.h"
#include "workspace/models/ModelStoreFolders.h"
#include "workspace/models/SerialGate.h"
#include "workspace/models/bridge/ModelServiceBridge.h"
#include "workspace/state/ApplicationWorkspaceState.h"
#include "workspace/summaries/LocalSummaryRuntimeRegistry.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace sorvane;
using tools::probe::ProbeArguments;

// Exit status when the folder or the index fails; main returns 2 for unusable arguments.
constexpr int kFailure = 1;

// Follows the state from opening the folder through each finished pass.
class Probe {
public:
    Probe(workspace::WorkspaceState& state, ProbeArguments arguments, GMainLoop* loop)
        : state_(state), arguments_(std::move(arguments)), loop_(loop)
    {
        // A new snapshot queues index work: the next idle moment is a new pass.
        treeChanged_ = state_.libraryTree.changed().connect([this] { changed_ = true; });
    }
    // The slot captures this, so it must not outlive the probe.
    ~Probe() { treeChanged_.disconnect(); }

    int exitStatus() const { return exitStatus_; }

    // Opens the folder and then looks at the state every 20 ms; each decision is taken in step.
    void start()
    {
        state_.openFolderAsLibrary(arguments_.library);
        poll_ = g_timeout_add(20, &Probe::onPoll, this);
    }

    void stop()
    {
        // Zero means no timer is installed, so stopping before start or a second time does not
        // remove a source that is gone.
        if (poll_) g_source_remove(poll_);
        poll_ = 0;
        g_main_loop_quit(loop_);
    }

private:
    static gboolean onPoll(gpointer data)
    {
        static_cast<Probe*>(data)->step();
        // The timer keeps running until stop removes it, even when step has just called stop.
        return G_SOURCE_CONTINUE;
    }

    // True once an index exists, no activation or drain is running, no operation is queued and the
    // first reconcile is done. A search before that could miss files still waiting to be indexed.
    bool indexQuiet() const
    {
        return state_.searchIndex && !state_.searchActivationTask.isRunning() &&
               !state_.semanticActivationTask.isRunning() && !state_.indexDrainTask.isRunning() &&
               state_.pendingIndexOperations.empty() && !state_.indexNeedsInitialReconcile;
    }

    void fail(const std::string& message)
    {
        std::fprintf(stderr, "workspace-probe: %s\n", message.c_str());
        exitStatus_ = kFailure;
        stop();
    }

    // One poll: failures come first, then a search under way, then the choice to start another. A
    // search started in one poll is printed in a later one, when its task has ended.
    void step()
    {
        if (const auto& phase = state_.libraryPhase.get(); phase.kind == workspace::LibraryPhase::Case::failed) {
            return fail(phase.text.empty() ? std::string("the folder cannot be read") : phase.text);
        }
        // A failed search state ends the run only while there is no index and no activation is
        // running. With an index it is printed as the result of a pass.
        if (!state_.searchIndex) {
            if (const auto* failed = std::get_if<workspace::WorkspaceSearchState::Failed>(&state_.searchState.get().value);
                failed && !state_.searchActivationTask.isRunning()) {
                return fail(failed->message);
            }
        }
        if (searching_) {
            if (state_.searchTask.isRunning()) return;
            searching_ = false;
            std::printf("%s\n", tools::probe::searchLine(state_, ++passes_).c_str());
            // Output to a pipe is buffered in blocks, so without the flush a reader of a watching
            // probe would not see the line yet.
            std::fflush(stdout);
            if (!arguments_.watch) stop();
            return;
        }
        if (!state_.libraryTree.get() || state_.usingSample.get() || !indexQuiet()) return;
        // The first pass needs no change; later ones do. Several changes that arrive before the
        // index is quiet give one pass, not several.
        if (passes_ > 0 && !changed_) return;
        // Cleared before the search starts, so a change that arrives during it leads to another
        // pass when watching.
        changed_ = false;
        state_.query.set(arguments_.query.value_or(""));
        state_.runSearch();
        searching_ = true;
    }

    workspace::WorkspaceState& state_;
    ProbeArguments arguments_;
    GMainLoop* loop_;
    sigc::connection treeChanged_;
    guint poll_ = 0;
    bool changed_ = false;
    bool searching_ = false;
    int passes_ = 0;
    int exitStatus_ = 0;
};

// Under a catalog given by $SORVANE_MODEL_CATALOG (a developer's or a
// test's), installs its embedding model when the seed folder holds every file
// of it, so that the search is hybrid. Never downloads.
bool installsSeededEmbeddingModel(const workspace::ModelStore& store)
{
    const char* catalog = std::getenv("SORVANE_MODEL_CATALOG");
    if (!catalog || !*catalog || !store.seedRoot()) return false;
    const auto found = std::find_if(store.descriptors().begin(), store.descriptors().end(), [](const auto& descriptor) {
        return descriptor.role == workspace::LocalModelRole::textEmbedding;
    });
    if (found == store.descriptors().end()) return false;
    const workspace::ModelStoreFolders folders(store.root(), store.seedRoot());
    // A model already complete on disk needs no install, so the caller begins at once.
    if (folders.isCompleteOnDisk(*found)) return false;
    // One file missing from the seed folder is enough to skip the install.
    return std::all_of(found->files.begin(), found->files.end(),
                       [&](const auto& file) { return folders.seedFile(file, *found).has_value(); });
}

// The store is taken by value so that the coroutine's frame keeps it alive while the install is
// suspended.
asio::awaitable<void> installEmbeddingModel(std::shared_ptr<workspace::ModelStore> store)
{
    co_await store->install(workspace::LocalModelRole::textEmbedding);
}

// GLib calls this from the main loop, not inside the signal handler, so it may use the probe
// freely. The exit status stays 0 unless a failure was recorded. The source is kept because run
// removes it by its id.
gboolean onSignal(gpointer data)
{
    static_cast<Probe*>(data)->stop();
    return G_SOURCE_CONTINUE;
}

// Builds the state, runs the probe until it stops the loop, then takes everything down in order
// and returns the probe's exit status.
int run(ProbeArguments arguments)
{
    concurrency::GLibMainLoop main;
    // The null context is the default one, which the timer, the signal sources and the closing
    // iterations below also use.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    workspace::SerialGate gate;
    workspace::ModelServiceBridge bridge(main, gate, workspace::LocalSummaryRuntimeRegistry::shared());

    workspace::ApplicationWorkspaceStateOptions options;
    options.modelBridge = &bridge;
    options.defaults = platform::makeInMemoryDefaults();
    auto made = workspace::createApplicationWorkspaceState(main, std::move(options));
    made.state->loadStoredSettings();

    // The inner block ends the probe before the state it refers to is released.
    int status = 0;
    {
        Probe probe(*made.state, std::move(arguments), loop);
        const guint interrupt = g_unix_signal_add(SIGINT, &onSignal, &probe);
        const guint terminate = g_unix_signal_add(SIGTERM, &onSignal, &probe);
        const auto begin = [&] {
            made.activateReadyModels();
            probe.start();
        };
        // Declared outside the branch so that it can still be cancelled after the loop has ended.
        concurrency::TaskHandle install;
        if (installsSeededEmbeddingModel(*made.state->modelStore)) {
            install = concurrency::spawnTask(main.executor(), installEmbeddingModel(made.state->modelStore),
                                             [&](concurrency::TaskOutcome<void> outcome) {
                                                 // A cancelled install must not begin the probe,
                                                 // because run cancels it only once the loop has
                                                 // stopped.
                                                 if (outcome.isCancelled()) return;
                                                 if (!outcome.hasValue()) {
                                                     std::fprintf(stderr, "workspace-probe: the embedding model did not install: %s\n",
                                                                  outcome.failureMessage().c_str());
                                                 }
                                                 // Reached after a failed install too: the failure is
                                                 // reported and the search goes on without that
                                                 // model.
                                                 begin();
                                             });
        } else {
            begin();
        }
        g_main_loop_run(loop);
        install.cancel();
        // Both sources hold a pointer to the probe, so they go while it still exists.
        g_source_remove(interrupt);
        g_source_remove(terminate);
        status = probe.exitStatus();
    }

    // Close the indexes and let the tasks that end with them finish before
    // the loop goes.
    auto& state = *made.state;
    state.summaryEventTask.cancel();
    state.syncStatusTask.cancel();
    state.tearDownIndexes();
    // Monotonic time is in microseconds, so this lies ten seconds ahead and is not moved by
    // changes to the wall clock.
    const gint64 limit = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while ((state.hasRunningTask() || state.indexProgressTask.isRunning()) && g_get_monotonic_time() < limit) {
        // The main loop has returned, so the context is turned by hand to let the remaining tasks
        // finish.
        g_main_context_iteration(nullptr, TRUE);
    }
    // Releases the state while the main loop, the gate and the bridge it was given still exist.
    made = {};
    // Dispatches what the release left ready without waiting, and gives up after 100 rounds so
    // that a source that is always ready cannot hold up the exit.
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    g_main_loop_unref(loop);
    concurrency::shutdownSharedThreadPool();
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    auto parsed = tools::probe::parseProbeArguments(arguments);
    if (auto* error = std::get_if<tools::probe::ProbeUsageError>(&parsed)) {
        std::fprintf(stderr, "workspace-probe: %s\n", error->message.c_str());
        return 2;
    }
    return run(std::get<ProbeArguments>(std::move(parsed)));
}
