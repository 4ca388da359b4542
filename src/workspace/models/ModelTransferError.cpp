/*
 * Gives each failure of fetching or verifying a model file its user-facing text. The constructor
 * runs Describe over the stored alternative once, so later calls to what() only hand out the
 * finished string.
 */
#include "workspace/models/ModelTransferError.h"

namespace sorvane::workspace {

namespace {

struct Describe {
    std::string operator()(const ModelTransferError::HttpStatus& e) const {
        return "模型下载失败：服务器返回 HTTP " + std::to_string(e.status);
    }
    // With 5000 expected and 4500 received the text names both numbers, in that order; swapping
    // the arguments of sizeMismatch() would reverse its meaning.
    std::string operator()(const ModelTransferError::SizeMismatch& e) const {
        return "模型文件大小与目录记录不符（期望 " + std::to_string(e.expected) + " 字节，实际 " + std::to_string(e.actual) +
               " 字节）";
    }
    std::string operator()(const ModelTransferError::ChecksumMismatch& e) const {
        return "模型文件校验失败，已丢弃损坏数据：" + e.file;
    }
    std::string operator()(const ModelTransferError::FileSystem& e) const { return "模型文件写入失败：" + e.message; }
    std::string operator()(const ModelTransferError::RangeUnsupported&) const {
        return "下载服务器不支持断点续传，需要重新完整下载";
    }
    std::string operator()(const ModelTransferError::DigestUnavailable& e) const {
        return "无法取得模型文件的校验值，未安装：" + e.file;
    }
};

}  // namespace

ModelTransferError::ModelTransferError(Value value) : value_(std::move(value)), description_(std::visit(Describe{}, value_)) {}

}  // namespace sorvane::workspace
