/*
 * Compares the message of each listed MediaExtractionError with a fixed string, first in the C
 * locale and then in a German one, where printf would write a decimal comma.
 */
#include "workspace/models/media/MediaExtractionError.h"

#include <gtest/gtest.h>

#include <clocale>

namespace sorvane::workspace {
namespace {

TEST(MediaErrorTextTest, textsStandByteForByteInAnyLocale) {
    struct Case {
        MediaExtractionError error;
        const char* text;
    };
    // Halves round to the even digit: 3600.5 shows as 3600, 3601.5 as 3602 and 2.25 as 2.2. A
    // missing file is named by its full path, a file without a picture track by its last part.
    const Case cases[] = {
        {MediaExtractionError::fileNotFound("/home/u/a.png"), "找不到媒体文件：/home/u/a.png"},
        {MediaExtractionError::unsupportedFormat("txt"), "不支持的媒体格式（.txt），目前支持常见图片与视频格式"},
        {MediaExtractionError::noVideoTrack("/home/u/song.mp3"), "该文件没有视频画面轨道，无法提取画面文字：song.mp3"},
        {MediaExtractionError::videoTooLong(3600.5, 3600), "视频过长（3600 秒，上限 3600 秒），已停止处理"},
        {MediaExtractionError::videoTooLong(3601.5, 3600), "视频过长（3602 秒，上限 3600 秒），已停止处理"},
        {MediaExtractionError::frameBudgetExceeded(1201, 1200), "按当前抽样间隔需要 1201 帧，超过预算 1200 帧；请增大抽样间隔或缩短视频"},
        {MediaExtractionError::cannotDecodeFrame(0), "无法解码视频帧（第 0.0 秒）"},
        {MediaExtractionError::cannotDecodeFrame(-1), "无法解码视频帧（第 -1.0 秒）"},
        {MediaExtractionError::cannotDecodeFrame(2.25), "无法解码视频帧（第 2.2 秒）"},
        {MediaExtractionError::cancelled(), "媒体文本提取已取消"},
    };
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        const bool set = std::setlocale(LC_ALL, locale) != nullptr;
        if (!set) ADD_FAILURE() << "locale " << locale << " is not installed (scripts/setup makes it)";
        for (const auto& c : cases) EXPECT_STREQ(c.error.what(), c.text) << locale;
    }
    // The locale belongs to the whole process, so it is put back for whatever runs next.
    std::setlocale(LC_ALL, "C");
    EXPECT_NE(MediaExtractionError::cannotDecodeFrame(0), MediaExtractionError::cannotDecodeFrame(-1));
}

}  // namespace
}  // namespace sorvane::workspace
