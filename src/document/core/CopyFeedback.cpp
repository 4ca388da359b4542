/*
 * Switches the checkmark on at once and schedules switching it off; the timer callback reaches the
 * object through a shared box that the destructor empties, so a late callback does nothing.
 */
#include "document/core/CopyFeedback.h"

#include "platform/concurrency/WeakCallback.h"

namespace sorvane::document {

CopyFeedback::CopyFeedback(concurrency::MainLoop& mainLoop, concurrency::Clock& clock,
                           std::function<void(bool)> showCopied)
    : mainLoop_(mainLoop), clock_(clock), showCopied_(std::move(showCopied)),
      self_(std::make_shared<CopyFeedback*>(this)) {}

CopyFeedback::~CopyFeedback() {
    *self_ = nullptr;
    restore_.cancel();
}

void CopyFeedback::show() {
    // Without this, copies at 0 ms and 1000 ms would lose the checkmark at 1200 ms instead of 2200
    // ms.
    restore_.cancel();
    showing_ = true;
    showCopied_(true);
    restore_ = concurrency::runAfter(mainLoop_.executor(), clock_, kCopyFeedbackDuration,
                                     [weak = std::weak_ptr<CopyFeedback*>(self_)] {
                                         auto strong = weak.lock();
                                         if (!strong || !*strong) return;
                                         (*strong)->showing_ = false;
                                         (*strong)->showCopied_(false);
                                     });
}

}  // namespace sorvane::document
