/*
 * Builds the window controller for a document and starts the snapshot prefetch for its text in the
 * same step, all inside one launch signpost interval.
 */
#include "document/DocumentWindowControllerFactory.h"

#include "platform/log/LaunchSignposts.h"

namespace sorvane::document {

std::shared_ptr<app::DocumentWindow> DocumentWindowControllerFactory::makeWindowController(
    const std::shared_ptr<app::MarkdownDocument>& document) {
    return app::withLaunchSignpostInterval(app::launch_signpost::makeWindowController, [&] {
        auto controller = std::make_shared<DocumentWindowController>(dependencies_, document);
        // A cache injected through the dependencies wins; the shared one serves when there is
        // none.
        auto& cache = dependencies_.snapshotCache ? *dependencies_.snapshotCache
                                                  : preview::DocumentSnapshotCache::shared();
        controller->pendingSnapshot = cache.beginPrefetch(document->markdown(), document->fileURL());
        return controller;
    });
}

}  // namespace sorvane::document
