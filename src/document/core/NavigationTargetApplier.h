#pragma once

#include "document/core/NavigationScrollTarget.h"
#include "document/core/PreviewPagePort.h"
#include "platform/concurrency/MainLoop.h"

#include <chrono>
#include <memory>
#include <optional>

namespace sorvane::document {

inline constexpr std::chrono::milliseconds kNavigationTargetAttemptDelay{80};
inline constexpr int kNavigationTargetRetries = 25;

/// Brings the preview to a pending navigation target once the page can
/// reach it. An attempt retries while the height is not settled, while a
/// position lies beyond the scrollable range or while an anchor is not
/// found; each failed attempt spends one retry and arms the next height
/// change and a delayed attempt. With the retries spent a position is
/// scrolled to as far as the page goes and an anchor is dropped. A new
/// target replaces the pending one. Main thread; made with std::make_shared,
/// and delayed attempts and page answers do nothing once it is gone.
class NavigationTargetApplier : public std::enable_shared_from_this<NavigationTargetApplier> {
public:
    /// `loop` runs the delayed attempts at `clock`'s time; `page` is where
    /// targets are measured and scrolled. All three must outlive this.
    NavigationTargetApplier(concurrency::MainLoop& loop, concurrency::Clock& clock, PreviewPagePort& page)
        : loop_(loop), clock_(clock), page_(page) {}

    /// A target for the document about to be shown (or none): kept with
    /// kNavigationTargetRetries retries (0 for none) until that document is
    /// displayed.
    void setPendingTarget(std::optional<NavigationScrollTarget> target);
    /// An anchor to go to in the document shown now: armed at once, with
    /// kNavigationTargetRetries retries and a delayed attempt.
    void scrollToAnchor(std::string name);
    /// New text went to the page: a pending target is armed and attempted
    /// after the delay.
    void documentDisplayed();
    /// The page's height changed: an armed target is attempted.
    void heightDidChange();
    /// In kNavigationTargetAttemptDelay, an attempt when a target is still
    /// pending. Scheduled attempts are never cancelled.
    void scheduleAttempt();

    const std::optional<NavigationScrollTarget>& pendingTarget() const { return target_; }
    bool isArmed() const { return armed_; }
    int retriesLeft() const { return retriesLeft_; }

private:
    void attemptIfPending();
    void attempt(const NavigationScrollTarget& target);
    void retry();

    concurrency::MainLoop& loop_;
    concurrency::Clock& clock_;
    PreviewPagePort& page_;
    std::optional<NavigationScrollTarget> target_;
    bool armed_ = false;
    int retriesLeft_ = 0;
};

}  // namespace sorvane::document
