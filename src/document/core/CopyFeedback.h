#pragma once

#include "platform/concurrency/Clock.h"
#include "platform/concurrency/MainLoop.h"
#include "platform/concurrency/TaskHandle.h"

#include <chrono>
#include <functional>
#include <memory>

namespace sorvane::document {

/// How long the Copy item shows that it copied.
inline constexpr std::chrono::milliseconds kCopyFeedbackDuration{1200};

/// The Copy item's checkmark after a copy: shown at once, and taken back
/// kCopyFeedbackDuration after the last copy (a newer copy starts the wait
/// again). Timers come from `clock` and fire on `mainLoop`. Main thread.
class CopyFeedback {
public:
    /// `showCopied(true)` shows the checkmark, `showCopied(false)` the Copy
    /// image again.
    CopyFeedback(concurrency::MainLoop& mainLoop, concurrency::Clock& clock, std::function<void(bool)> showCopied);
    ~CopyFeedback();
    CopyFeedback(const CopyFeedback&) = delete;
    CopyFeedback& operator=(const CopyFeedback&) = delete;

    void show();
    bool isShowingCopied() const { return showing_; }

private:
    concurrency::MainLoop& mainLoop_;
    concurrency::Clock& clock_;
    std::function<void(bool)> showCopied_;
    bool showing_ = false;
    concurrency::TaskHandle restore_;
    std::shared_ptr<CopyFeedback*> self_;
};

}  // namespace sorvane::document
