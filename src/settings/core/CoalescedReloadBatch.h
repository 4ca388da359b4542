#pragma once

#include <functional>

namespace sorvane::settings {

/// Merges the preview reloads asked for inside nested batches into one,
/// made when the outermost batch ends. Outside a batch a reload runs at once.
class CoalescedReloadBatch {
public:
    explicit CoalescedReloadBatch(std::function<void()> reloadAllPreviews);

    void begin();
    void end();
    /// Reloads now, or once at the end of the outermost batch.
    void requestReload();

    int depth() const { return depth_; }
    bool needsReload() const { return needsReload_; }

private:
    std::function<void()> reload_;
    int depth_ = 0;
    bool needsReload_ = false;
};

}  // namespace sorvane::settings
