/*
 * Drives a pending scroll target through repeated attempts until it is scrolled to or dropped.
 * Height changes and delayed calls both lead to attempt(), which either scrolls or hands over to
 * retry(), and retry() schedules the next delayed call. An empty target_ ends the cycle, since
 * calls still queued then find nothing to do. Positions are settled within the attempt, while
 * anchors wait for the page's answer in a callback.
 */
#include "document/core/NavigationTargetApplier.h"

#include "document/core/HeadingTracker.h"
#include "platform/concurrency/WeakCallback.h"

namespace sorvane::document {

void NavigationTargetApplier::setPendingTarget(std::optional<NavigationScrollTarget> target) {
    retriesLeft_ = target ? kNavigationTargetRetries : 0;
    target_ = std::move(target);
    armed_ = false;
}

void NavigationTargetApplier::scrollToAnchor(std::string name) {
    target_ = NavigationScrollTarget::anchor(std::move(name));
    armed_ = true;
    retriesLeft_ = kNavigationTargetRetries;
    scheduleAttempt();
}

void NavigationTargetApplier::documentDisplayed() {
    if (!target_) return;
    armed_ = true;
    scheduleAttempt();
}

void NavigationTargetApplier::heightDidChange() {
    if (!armed_ || !target_) return;
    // Disarmed first, so further height changes start no second attempt until retry() or a new
    // display arms it again.
    armed_ = false;
    attempt(*target_);
}

void NavigationTargetApplier::scheduleAttempt() {
    concurrency::runAfter(loop_.executor(), clock_, kNavigationTargetAttemptDelay,
                          concurrency::weakCallback(weak_from_this(), &NavigationTargetApplier::attemptIfPending));
}

void NavigationTargetApplier::attemptIfPending() {
    if (target_) attempt(*target_);
}

void NavigationTargetApplier::attempt(const NavigationScrollTarget& target) {
    if (!page_.isDocumentHeightSettled()) {
        retry();
        return;
    }
    if (const auto* position = std::get_if<NavigationScrollTarget::Position>(&target.value)) {
        const auto metrics = page_.currentScrollMetrics();
        const double maximum = metrics.documentHeight - metrics.visibleHeight;
        // A page no taller than the view reaches only y 0 or less; with height 2000 and 500
        // visible, 1500 is reachable and 1501 is not.
        const bool reachable = maximum > 0 ? position->y <= maximum : position->y <= 0;
        if (!reachable && retriesLeft_ > 0) {
            retry();
            return;
        }
        // Copied out because `target` refers to the value in target_, which the reset destroys.
        const double y = position->y;
        target_.reset();
        page_.scrollToDocumentY(y, 0, 0);
        return;
    }
    const auto& anchor = std::get<NavigationScrollTarget::Anchor>(target.value);
    page_.documentYForFragment(anchor.name, concurrency::weakCallback(weak_from_this(),
        [asked = target](NavigationTargetApplier& self, std::optional<double> y) {
            // An answer for a target that was replaced meanwhile is stale.
            if (!self.target_ || *self.target_ != asked) return;
            if (!y) {
                self.retry();
                return;
            }
            self.target_.reset();
            self.page_.scrollToDocumentY(*y, kHeadingScrollTopInset, kHeadingScrollDuration);
        }));
}

void NavigationTargetApplier::retry() {
    if (retriesLeft_ > 0) {
        --retriesLeft_;
        armed_ = true;
        scheduleAttempt();
    } else {
        target_.reset();
        armed_ = false;
    }
}

}  // namespace sorvane::document
