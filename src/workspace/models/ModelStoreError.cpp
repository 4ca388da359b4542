/*
 * Turns a failure of the model store into its user-facing text. The constructor stores the case
 * and passes it to Describe through std::visit, so the message is built once, when the error is
 * made.
 */
#include "workspace/models/ModelStoreError.h"

namespace sorvane::workspace {

namespace {

// One overload per alternative of Value: adding an alternative without an overload here breaks the
// std::visit call at compile time.
struct Describe {
    std::string operator()(const ModelStoreError::UnknownRole& e) const {
        return "未知的模型角色：" + std::string(rawValue(e.role));
    }
    std::string operator()(const ModelStoreError::ModelNotReady& e) const {
        return "模型尚未就绪：" + std::string(displayName(e.role)) + "，请先下载";
    }
    std::string operator()(const ModelStoreError::OutsideManagedDirectory& e) const {
        return "拒绝删除管理目录之外的路径：" + e.path;
    }
    std::string operator()(const ModelStoreError::BusyWhileDownloading&) const {
        return "模型正在下载，请先取消下载再删除";
    }
    std::string operator()(const ModelStoreError::NotDownloading&) const { return "当前没有进行中的下载"; }
};

}  // namespace

ModelStoreError::ModelStoreError(Value value) : value_(std::move(value)), description_(std::visit(Describe{}, value_)) {}

}  // namespace sorvane::workspace
