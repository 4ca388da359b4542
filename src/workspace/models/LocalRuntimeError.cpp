/*
 * Words each runtime failure for the user. The text is made once, while the error is constructed,
 * so reading it later does no formatting.
 */
#include "workspace/models/LocalRuntimeError.h"

#include <charconv>

namespace sorvane::workspace {

namespace {

struct Describe {
    std::string operator()(const LocalRuntimeError::ModelNotReady& e) const {
        return "模型尚未就绪：" + std::string(displayName(e.role));
    }
    std::string operator()(const LocalRuntimeError::LoadFailed& e) const {
        return "模型加载失败（" + std::string(displayName(e.role)) + "）：" + e.message;
    }
    std::string operator()(const LocalRuntimeError::TimedOut& e) const {
        return "本地模型生成超时（" + formatWholeSeconds(e.seconds) + " 秒），已取消";
    }
    std::string operator()(const LocalRuntimeError::EmptyOutput&) const { return "本地模型没有产生有效输出"; }
    std::string operator()(const LocalRuntimeError::EmptyInput&) const { return "输入内容为空"; }
};

}  // namespace

std::string formatWholeSeconds(double value) {
    // to_chars never looks at the locale; fixed with precision 0 rounds the
    // exact binary value half to even, as glibc's printf does.
    char buffer[400];
    // The largest double has 309 digits before the point, so with a sign it fits the 400
    // characters. 2.5 gives "2" and 3.5 gives "4".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

// The text is made from the member value_, because the parameter has already been moved from.
LocalRuntimeError::LocalRuntimeError(Value value) : value_(std::move(value)), description_(std::visit(Describe{}, value_)) {}

}  // namespace sorvane::workspace
