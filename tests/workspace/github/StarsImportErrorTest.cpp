/*
 * Pins the wording a user sees for each kind of import error, and the rules for comparing two
 * errors. Every row of a table pairs an error built by one of its factory functions with the full
 * expected sentence. The parameterized test then checks that text on the error itself and on the
 * exception wrapping it. Two plain tests cover wait times that do not fit a whole number and the
 * equality operator.
 */
#include "workspace/github/StarsImportError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sorvane::workspace {
namespace {

// The name becomes the test's suffix through the lambda at the end of the instantiation, so it has
// to be unique in the table and made of letters and digits.
struct TextCase {
    const char* name;
    StarsImportError error;
    std::string text;
};

class StarsErrorsText : public testing::TestWithParam<TextCase> {};

TEST_P(StarsErrorsText, ShowsItsFixedText) {
    EXPECT_EQ(GetParam().error.description(), GetParam().text);
    // what() returns a C string, so this compares characters rather than pointers.
    EXPECT_STREQ(StarsImportFailure(GetParam().error).what(), GetParam().text.c_str());
}

// Every rate-limit sentence starts with this; a known wait adds one bracketed remark after it.
const std::string rateBase =
    "请求触发了 GitHub 的速率限制，本次导入已暂停。已完成的条目全部已保存，稍后重新运行导入即可从断点继续，不会重复写入。";

// Waits round up: 12.2 seconds shows as 13, 61 seconds as 2 minutes, 60 as 1 and 0 as 0. When both
// figures are given, as in 600 with 12.2, the server's own wait is the one shown. An absent
// message and an empty one read the same.
INSTANTIATE_TEST_SUITE_P(
    Golden, StarsErrorsText,
    testing::Values(
        TextCase{"invalidUsername", StarsImportError::invalidUsername(" a--b "),
                 "GitHub 用户名「 a--b 」不合法：只能包含英文字母、数字和单个连字符，长度 1–39，且不能以连字符开头或结尾。请检查拼写。"},
        TextCase{"userNotFound", StarsImportError::userNotFound("octo"),
                 "GitHub 用户「octo」不存在，或其星标列表不公开。如果对方开启了私有资料，需要由本人使用令牌导入。"},
        TextCase{"forbiddenWithMessage", StarsImportError::forbidden("nope"), "GitHub 拒绝了请求（403）：nope"},
        TextCase{"forbiddenEmptyMessage", StarsImportError::forbidden(""), "GitHub 拒绝了请求（403）。请稍后重试。"},
        TextCase{"forbiddenNoMessage", StarsImportError::forbidden(std::nullopt), "GitHub 拒绝了请求（403）。请稍后重试。"},
        TextCase{"rateLimitedRetryAfterWins", StarsImportError::rateLimited(600, 12.2),
                 rateBase + "（服务端要求等待约 13 秒。）"},
        TextCase{"rateLimitedResetIn61", StarsImportError::rateLimited(61, std::nullopt),
                 rateBase + "（限额窗口约需 2 分钟后重置。）"},
        TextCase{"rateLimitedResetIn60", StarsImportError::rateLimited(60, std::nullopt),
                 rateBase + "（限额窗口约需 1 分钟后重置。）"},
        TextCase{"rateLimitedResetIn0", StarsImportError::rateLimited(0, std::nullopt),
                 rateBase + "（限额窗口约需 0 分钟后重置。）"},
        TextCase{"rateLimitedBare", StarsImportError::rateLimited(std::nullopt, std::nullopt), rateBase},
        TextCase{"apiErrorWithoutMessage", StarsImportError::apiError(500, std::nullopt), "GitHub API 返回错误（HTTP 500）。"},
        TextCase{"apiErrorEmptyMessage", StarsImportError::apiError(502, ""), "GitHub API 返回错误（HTTP 502）。"},
        TextCase{"apiErrorWithMessage", StarsImportError::apiError(503, "down"), "GitHub API 返回错误（HTTP 503）：down"},
        TextCase{"paginationLinkInvalid", StarsImportError::paginationLinkInvalid("evil.example"),
                 "星标列表的分页地址指向了非预期主机（evil.example），已停止导入以避免把请求发往第三方。"},
        TextCase{"untrustedRedirect", StarsImportError::untrustedRedirect("127.0.0.2"),
                 "请求被重定向到不受信任的主机（127.0.0.2），已停止该请求，令牌不会发送给第三方。"},
        TextCase{"network", StarsImportError::network("Couldn't connect to server"),
                 "网络请求失败：Couldn't connect to server"},
        TextCase{"outputDirectoryInvalid", StarsImportError::outputDirectoryInvalid("写入目标越界：x.md"),
                 "输出目录不可用：写入目标越界：x.md"},
        TextCase{"malformedResponse", StarsImportError::malformedResponse("bad json"), "GitHub 返回的数据无法解析：bad json"},
        TextCase{"destinationExists", StarsImportError::destinationExists("a--b.md"),
                 "目标文件「a--b.md」刚被创建或已存在，为避免覆盖已取消本次写入。"},
        TextCase{"unauthorized", StarsImportError::unauthorized(),
                 "访问令牌无效或已过期。公开星标无需登录，可不填令牌重试；如需继续使用令牌，请更换有效的个人访问令牌。"},
        TextCase{"tooManyRedirects", StarsImportError::tooManyRedirects(), "重定向次数过多，已停止请求。"},
        TextCase{"paginationLoop", StarsImportError::paginationLoop(), "分页链接出现循环，已停止导入以避免无限请求。"},
        TextCase{"alreadyRunning", StarsImportError::alreadyRunning(),
                 "该目录下此用户的星标导入正在进行中，请等待完成后再启动新的导入。"}),
    [](const auto& info) { return std::string(info.param.name); });

// Infinity, NaN and 1e300 have no integer equivalent, and converting such a double to an integer
// type is undefined in C++. Each is tried as the server's wait and as the reset time.
// rfind(rateBase, 0) == 0 is a prefix test, so the remark after the base sentence is left open.
TEST(StarsErrors, WaitsWithoutAWholeNumberStillGiveTheBaseSentence) {
    for (double odd : {std::numeric_limits<double>::infinity(), std::nan(""), 1e300}) {
        EXPECT_EQ(StarsImportError::rateLimited(std::nullopt, odd).description().rfind(rateBase, 0), 0u);
        EXPECT_EQ(StarsImportError::rateLimited(odd, std::nullopt).description().rfind(rateBase, 0), 0u);
    }
}

// An absent message and an empty one differ here although both give the same sentence, and equal
// text under two kinds is still unequal.
TEST(StarsErrors, EqualityComparesCaseAndPayload) {
    EXPECT_NE(StarsImportError::rateLimited(10, 1), StarsImportError::rateLimited(10, 2));
    EXPECT_NE(StarsImportError::forbidden(std::nullopt), StarsImportError::forbidden(""));
    EXPECT_NE(StarsImportError::network("x"), StarsImportError::malformedResponse("x"));
    EXPECT_EQ(StarsImportError::apiError(500, "m"), StarsImportError::apiError(500, "m"));
}

}  // namespace
}  // namespace sorvane::workspace
