/*
 * Compares the message texts of three error types with exact strings, once under each of two
 * process locales. The fixture switches the C locale before the test body runs, and the body then
 * builds every error through allTexts, so numbers inside the texts are formatted under the locale
 * being tested. A formatter that followed the locale would pass in the first run and differ in the
 * German one. The previous locale comes back afterwards, because it is shared by the whole
 * process.
 */
#include "workspace/models/LocalRuntimeError.h"
#include "workspace/models/ModelStoreError.h"
#include "workspace/models/ModelTransferError.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace sorvane::workspace {
namespace {

// The actual text is an owned copy because each error in the table is a temporary, and the pointer
// from its what() would not outlive the initializer.
struct Text {
    std::string actual;
    const char* expected;
};

std::vector<Text> allTexts() {
    // The timeouts pin rounding to whole seconds with halves going to the even number: 0.5 gives
    // 0, 2.5 gives 2, and 1234567.7 gives 1234568 with no grouping marks.
    return {
        {LocalRuntimeError::modelNotReady(LocalModelRole::textSummary).what(), "模型尚未就绪：文档一句话概述"},
        {LocalRuntimeError::loadFailed(LocalModelRole::mediaCaption, "坏了").what(),
         "模型加载失败（图片/视频内容描述（可选））：坏了"},
        {LocalRuntimeError::timedOut(60).what(), "本地模型生成超时（60 秒），已取消"},
        {LocalRuntimeError::timedOut(0.5).what(), "本地模型生成超时（0 秒），已取消"},
        {LocalRuntimeError::timedOut(2.5).what(), "本地模型生成超时（2 秒），已取消"},
        {LocalRuntimeError::timedOut(1234567.7).what(), "本地模型生成超时（1234568 秒），已取消"},
        {LocalRuntimeError::emptyOutput().what(), "本地模型没有产生有效输出"},
        {LocalRuntimeError::emptyInput().what(), "输入内容为空"},
        {ModelTransferError::httpStatus(404).what(), "模型下载失败：服务器返回 HTTP 404"},
        {ModelTransferError::httpStatus(-1).what(), "模型下载失败：服务器返回 HTTP -1"},
        {ModelTransferError::sizeMismatch(5000, 5001).what(), "模型文件大小与目录记录不符（期望 5000 字节，实际 5001 字节）"},
        {ModelTransferError::checksumMismatch("config.json").what(), "模型文件校验失败，已丢弃损坏数据：config.json"},
        {ModelTransferError::fileSystem("No space left on device").what(), "模型文件写入失败：No space left on device"},
        {ModelTransferError::rangeUnsupported().what(), "下载服务器不支持断点续传，需要重新完整下载"},
        {ModelTransferError::digestUnavailable("model.safetensors").what(),
         "无法取得模型文件的校验值，未安装：model.safetensors"},
        {ModelStoreError::unknownRole(LocalModelRole::textEmbedding).what(), "未知的模型角色：textEmbedding"},
        {ModelStoreError::modelNotReady(LocalModelRole::textEmbedding).what(), "模型尚未就绪：中文语义搜索，请先下载"},
        {ModelStoreError::outsideManagedDirectory("/tmp/x").what(), "拒绝删除管理目录之外的路径：/tmp/x"},
        {ModelStoreError::busyWhileDownloading().what(), "模型正在下载，请先取消下载再删除"},
        {ModelStoreError::notDownloading().what(), "当前没有进行中的下载"},
    };
}

class ModelErrorTextTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // A null locale argument only asks for the current name. The result is copied because a
        // later setlocale call may overwrite the returned buffer.
        previous_ = std::setlocale(LC_ALL, nullptr);
        // setlocale returns null and changes nothing when the locale is not installed, so the test
        // is skipped instead of passing under the wrong locale.
        if (!std::setlocale(LC_ALL, GetParam())) GTEST_SKIP() << GetParam() << " is not installed";
    }
    void TearDown() override { std::setlocale(LC_ALL, previous_.c_str()); }

private:
    std::string previous_;
};

TEST_P(ModelErrorTextTest, textsMatchByteForByte) {
    for (const auto& text : allTexts()) EXPECT_EQ(text.actual, text.expected);
}

// The suffixes are spelled out because names such as "de_DE.UTF-8" hold characters that GoogleTest
// does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(Locales, ModelErrorTextTest, ::testing::Values("C.UTF-8", "de_DE.UTF-8"),
                         [](const auto& info) { return info.index == 0 ? std::string("C") : std::string("German"); });

}  // namespace
}  // namespace sorvane::workspace
