/*
 * Writes the user-facing Chinese sentence for each media failure. The constructor visits the
 * stored value once with Describe and keeps the text, so what() has nothing left to build.
 */
#include "workspace/models/media/MediaExtractionError.h"

#include "platform/text/NumberFormatting.h"

#include <filesystem>

namespace sorvane::workspace {

namespace {

// Numbers go through formatFixed: printf would follow the process locale and
// show "0,0" on a German desktop.
struct Describe {
    // std::visit needs an overload for every alternative of Value, so a new failure does not
    // compile until it has its text here.
    std::string operator()(const MediaExtractionError::FileNotFound& e) const { return "找不到媒体文件：" + e.path; }
    std::string operator()(const MediaExtractionError::UnsupportedFormat& e) const {
        return "不支持的媒体格式（." + e.extension + "），目前支持常见图片与视频格式";
    }
    std::string operator()(const MediaExtractionError::NoVideoTrack& e) const {
        // Shows just the last path component, unlike FileNotFound, which gives the whole path.
        return "该文件没有视频画面轨道，无法提取画面文字：" + std::filesystem::path(e.path).filename().string();
    }
    std::string operator()(const MediaExtractionError::VideoTooLong& e) const {
        return "视频过长（" + platform::formatFixed(e.duration, 0) + " 秒，上限 " + platform::formatFixed(e.maxDuration, 0) +
               " 秒），已停止处理";
    }
    std::string operator()(const MediaExtractionError::FrameBudgetExceeded& e) const {
        return "按当前抽样间隔需要 " + std::to_string(e.requestedFrames) + " 帧，超过预算 " + std::to_string(e.max) +
               " 帧；请增大抽样间隔或缩短视频";
    }
    std::string operator()(const MediaExtractionError::CannotDecodeFrame& e) const {
        return "无法解码视频帧（第 " + platform::formatFixed(e.atSecond, 1) + " 秒）";
    }
    std::string operator()(const MediaExtractionError::Cancelled&) const { return "媒体文本提取已取消"; }
};

}  // namespace

// The parameter has been moved from by the time the text is made, so Describe reads value_, which
// must be initialised first.
MediaExtractionError::MediaExtractionError(Value value) : value_(std::move(value)), description_(std::visit(Describe{}, value_)) {}

}  // namespace sorvane::workspace
