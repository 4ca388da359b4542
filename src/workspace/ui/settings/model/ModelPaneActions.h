#pragma once

#include "platform/concurrency/MainLoop.h"
#include "workspace/ui/settings/model/ModelPaneServices.h"

#include <memory>

namespace sorvane::workspace {

/// The actions behind the models pane's buttons, in the order the runtimes
/// and the store must see them. A runtime exists for a role exactly while its
/// model is ready: an install that ended on a pause, a cancel or an already
/// failed state activates nothing, and a deletion that fails brings back the
/// runtime it released. Main thread. The tasks started here hold the
/// services and outlive the pane that started them.
class ModelPaneActions {
public:
    ModelPaneActions(concurrency::MainLoop& main, std::shared_ptr<ModelPaneServices> services);

    /// "下载", "继续下载", "重试": installs in a task, then activates the role's
    /// runtime when the store reports it ready; a failure becomes the notice
    /// "模型下载失败：" with the error's text.
    void installModel(LocalModelRole role);
    /// "暂停": asks the store to pause; its error is ignored (nothing runs).
    void pauseModel(LocalModelRole role);
    /// "取消": cancels in a task; its error is ignored (nothing runs).
    void cancelModel(LocalModelRole role);
    /// "删除": releases the role's runtime (captions: and the provider, and
    /// re-indexes first while captions are on), then deletes; a failed delete
    /// leaves the model ready, so its runtime is made again.
    void removeModel(LocalModelRole role);

    /// The runtime steps of a role that became ready, and of one about to be
    /// deleted (captions: the provider follows, and a re-index while on).
    static void activateOn(ModelPaneServices& services, LocalModelRole role);
    static void releaseOn(ModelPaneServices& services, LocalModelRole role);

private:

    concurrency::MainLoop& main_;
    std::shared_ptr<ModelPaneServices> services_;
};

}  // namespace sorvane::workspace
