/*
 * Turns each way the import can fail into one error value, and that value into Chinese text for
 * the user. The factories all go through make() and then fill in just the payload their kind
 * needs, so unused fields keep their defaults and do not disturb equality. description() switches
 * on the kind and reads those same fields, with waitNote() adding the wait for a rate limit.
 * StarsImportFailure calls description() once when it is built, so the text in what() is fixed at
 * that moment.
 */
#include "workspace/github/StarsImportError.h"

#include <cmath>
#include <limits>

namespace sorvane::workspace {

namespace {

StarsImportError make(StarsImportError::Kind kind, std::string text = {}) {
    StarsImportError error;
    error.kind = kind;
    error.text = std::move(text);
    return error;
}

// A wait rounded up to whole units; nothing for a value that has no such form.
std::optional<long long> roundedUp(double value) {
    // NaN and the infinities have no integer form, and casting them to an integer would be
    // undefined.
    if (!std::isfinite(value)) return std::nullopt;
    const double up = std::ceil(value);
    // The two bounds differ on purpose: the minimum, -2^63, is exact as a double and allowed,
    // while the maximum, 2^63-1, becomes 2^63, which no longer fits, hence the >=. Without this
    // test the cast below could be undefined.
    if (up < static_cast<double>(std::numeric_limits<long long>::min()) ||
        up >= static_cast<double>(std::numeric_limits<long long>::max())) {
        return std::nullopt;
    }
    return static_cast<long long>(up);
}

std::string waitNote(const StarsImportError& error) {
    // An explicit wait from the server wins over the window's reset when both are present. A
    // retryAfter of 30.2 reads as 31 seconds; a value that roundedUp() rejects still gives a note,
    // without a number.
    if (error.retryAfter) {
        if (auto seconds = roundedUp(*error.retryAfter)) return "（服务端要求等待约 " + std::to_string(*seconds) + " 秒。）";
        return "（服务端要求稍后再试。）";
    }
    if (error.resetIn) {
        // Seconds become minutes before the rounding, so 61 gives about 1.02 and then 2 minutes,
        // not a minute too few.
        if (auto minutes = roundedUp(*error.resetIn / 60.0)) {
            // ceil of a value in (-1, 0] is -0, which prints as 0 as well.
            return "（限额窗口约需 " + std::to_string(*minutes) + " 分钟后重置。）";
        }
        return "（限额窗口稍后重置。）";
    }
    return {};
}

}  // namespace

StarsImportError StarsImportError::invalidUsername(std::string name) { return make(Kind::invalidUsername, std::move(name)); }
StarsImportError StarsImportError::userNotFound(std::string name) { return make(Kind::userNotFound, std::move(name)); }
StarsImportError StarsImportError::forbidden(std::optional<std::string> message) {
    auto error = make(Kind::forbidden);
    error.message = std::move(message);
    return error;
}
StarsImportError StarsImportError::rateLimited(std::optional<double> resetIn, std::optional<double> retryAfter) {
    auto error = make(Kind::rateLimited);
    error.resetIn = resetIn;
    error.retryAfter = retryAfter;
    return error;
}
StarsImportError StarsImportError::apiError(int status, std::optional<std::string> message) {
    auto error = make(Kind::apiError);
    error.status = status;
    error.message = std::move(message);
    return error;
}
StarsImportError StarsImportError::paginationLinkInvalid(std::string host) {
    return make(Kind::paginationLinkInvalid, std::move(host));
}
StarsImportError StarsImportError::untrustedRedirect(std::string host) { return make(Kind::untrustedRedirect, std::move(host)); }
StarsImportError StarsImportError::network(std::string description) { return make(Kind::network, std::move(description)); }
StarsImportError StarsImportError::outputDirectoryInvalid(std::string description) {
    return make(Kind::outputDirectoryInvalid, std::move(description));
}
StarsImportError StarsImportError::malformedResponse(std::string description) {
    return make(Kind::malformedResponse, std::move(description));
}
StarsImportError StarsImportError::destinationExists(std::string fileName) {
    return make(Kind::destinationExists, std::move(fileName));
}
StarsImportError StarsImportError::unauthorized() { return make(Kind::unauthorized); }
StarsImportError StarsImportError::tooManyRedirects() { return make(Kind::tooManyRedirects); }
StarsImportError StarsImportError::paginationLoop() { return make(Kind::paginationLoop); }
StarsImportError StarsImportError::alreadyRunning() { return make(Kind::alreadyRunning); }

std::string StarsImportError::description() const {
    switch (kind) {
    case Kind::invalidUsername:
        return "GitHub 用户名「" + text + "」不合法：只能包含英文字母、数字和单个连字符，长度 1–39，且不能以连字符开头或结尾。请检查拼写。";
    case Kind::userNotFound:
        return "GitHub 用户「" + text + "」不存在，或其星标列表不公开。如果对方开启了私有资料，需要由本人使用令牌导入。";
    case Kind::forbidden:
        // An empty server message counts as none, so the text does not end in a bare colon.
        if (message && !message->empty()) return "GitHub 拒绝了请求（403）：" + *message;
        return "GitHub 拒绝了请求（403）。请稍后重试。";
    case Kind::rateLimited:
        return "请求触发了 GitHub 的速率限制，本次导入已暂停。已完成的条目全部已保存，稍后重新运行导入即可从断点继续，不会重复写入。" +
               waitNote(*this);
    case Kind::apiError:
        if (message && !message->empty()) return "GitHub API 返回错误（HTTP " + std::to_string(status) + "）：" + *message;
        return "GitHub API 返回错误（HTTP " + std::to_string(status) + "）。";
    case Kind::paginationLinkInvalid:
        return "星标列表的分页地址指向了非预期主机（" + text + "），已停止导入以避免把请求发往第三方。";
    case Kind::untrustedRedirect:
        return "请求被重定向到不受信任的主机（" + text + "），已停止该请求，令牌不会发送给第三方。";
    case Kind::network:
        return "网络请求失败：" + text;
    case Kind::outputDirectoryInvalid:
        return "输出目录不可用：" + text;
    case Kind::malformedResponse:
        return "GitHub 返回的数据无法解析：" + text;
    case Kind::destinationExists:
        return "目标文件「" + text + "」刚被创建或已存在，为避免覆盖已取消本次写入。";
    case Kind::unauthorized:
        return "访问令牌无效或已过期。公开星标无需登录，可不填令牌重试；如需继续使用令牌，请更换有效的个人访问令牌。";
    case Kind::tooManyRedirects:
        return "重定向次数过多，已停止请求。";
    case Kind::paginationLoop:
        return "分页链接出现循环，已停止导入以避免无限请求。";
    case Kind::alreadyRunning:
        return "该目录下此用户的星标导入正在进行中，请等待完成后再启动新的导入。";
    }
    // Reached only when kind holds a value outside the enumerators. The switch has no default
    // label, so compilers can warn when a new kind lacks its text.
    return {};
}

}  // namespace sorvane::workspace
