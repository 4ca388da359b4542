/*
 * Counts nested batches and holds back reload requests until the count returns to zero.
 */
#include "settings/core/CoalescedReloadBatch.h"

namespace sorvane::settings {

CoalescedReloadBatch::CoalescedReloadBatch(std::function<void()> reloadAllPreviews)
    : reload_(std::move(reloadAllPreviews))
{
}

void CoalescedReloadBatch::begin() { ++depth_; }

void CoalescedReloadBatch::end()
{
    // An end without a begin is ignored, so the depth never turns negative.
    if (depth_ == 0) return;
    if (--depth_ == 0 && needsReload_) {
        // Cleared before the callback, so a request made during it is not lost.
        needsReload_ = false;
        if (reload_) reload_();
    }
}

void CoalescedReloadBatch::requestReload()
{
    if (depth_ > 0) {
        needsReload_ = true;
        return;
    }
    if (reload_) reload_();
}

}  // namespace sorvane::settings
