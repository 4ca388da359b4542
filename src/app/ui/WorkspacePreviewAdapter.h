#pragma once

#include "app/launch/WorkspaceApplication.h"
#include "workspace/ui/window/WorkspacePreviewApplication.h"

#include <memory>

namespace sorvane::app {

/// The workspace window as the application shell sees it. The workspace
/// controller, and with it the workspace state, is made on first use, once
/// the process arguments are known. Main thread.
class WorkspacePreviewAdapter final : public WorkspaceApplication {
public:
    explicit WorkspacePreviewAdapter(workspace::WorkspacePreviewApplication::Dependencies dependencies)
        : dependencies_(std::move(dependencies)) {}

    /// The process arguments, program path first; before the first use.
    void setArguments(std::vector<std::string> arguments) { dependencies_.arguments = std::move(arguments); }

    void start() override { preview().start(); }
    void showMainWindow() override
    {
        if (preview_) preview_->showMainWindow();
    }
    void showSettings() override { preview().showSettings(); }

    /// The controller; made now when it does not exist yet.
    workspace::WorkspacePreviewApplication& preview()
    {
        if (!preview_) preview_ = std::make_unique<workspace::WorkspacePreviewApplication>(dependencies_);
        return *preview_;
    }
    bool exists() const { return preview_ != nullptr; }

private:
    workspace::WorkspacePreviewApplication::Dependencies dependencies_;
    std::unique_ptr<workspace::WorkspacePreviewApplication> preview_;
};

}  // namespace sorvane::app
