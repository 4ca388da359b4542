/*
 * Extracts text from pictures and clips that ffmpeg draws, and from files that are damaged,
 * misnamed or too large. A picture gives one hit at time 0, a video one for each sampled frame
 * with text, and the reading of the picture is compared with the tesseract program's. Unusable
 * files must end in a MediaExtractionError or, when a picture is too large, a
 * TextRecognitionError, without much memory use or waiting. The JSON form of a hit is tested apart
 * from this at the end.
 */
#include "workspace/models/media/MediaTextExtractor.h"

#include "MediaClips.h"
#include "support/LoopbackHttpServer.h"
#include "support/GreyPictures.h"
#include "support/TempDir.h"
#include "workspace/models/media/MediaExtractionError.h"

#include <gtest/gtest.h>

#include <asio/error.hpp>


#include <clocale>
#include <cstdint>
#include <sstream>
#include <vector>

#include <sys/stat.h>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;

constexpr const char* font = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// Builds one ffmpeg drawtext filter that writes black text at height `y`. The text goes in
// unescaped, so it must not contain characters that mean something in a filter, such as a colon, a
// comma or a quote.
std::string drawText(const std::string& text, int y) {
    return "drawtext=fontfile=" + std::string(font) + ":text=" + text + ":fontsize=56:fontcolor=black:x=40:y=" + std::to_string(y);
}

// What the tesseract program reads from `image` with the same languages and
// engine: its non-empty lines joined by one space.
std::string tesseractProgramText(const fs::path& image) {
    const auto run = test::runProgram({"/usr/bin/tesseract", image.string(), "stdout", "-l", "chi_sim+eng", "--oem", "1"},
                                      test::environmentWithout({}));
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line, joined;
    while (std::getline(lines, line)) {
        // A blank line between two text lines would otherwise add a second space.
        if (line.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += line;
    }
    return joined;
}

class MediaTextExtractorTest : public ::testing::Test {
protected:
    // Draws the shared picture once for the suite: an English line at height 40 and a Chinese one
    // at 150, far enough apart to be read as two lines from top to bottom.
    static void SetUpTestSuite() {
        media = new test::TempDir("sorvane-media");
        test::makeClip({"-f", "lavfi", "-i", "color=white:size=900x260", "-vf",
                        drawText("Reading notes 2024", 40) + "," + drawText("你好世界", 150), "-frames:v", "1",
                        (*media / "two-lines.png").string()});
    }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }

    // Returns the extraction's error, or nothing when it succeeded. A TextRecognitionError is not
    // caught here, which is why the tests for large pictures have their own try blocks. Being
    // static, it cannot use the fixture's extractor and makes one for each call.
    static std::optional<MediaExtractionError> errorOf(const fs::path& file) {
        try {
            MediaTextExtractor().extract(file);
        } catch (const MediaExtractionError& error) {
            return error;
        }
        return std::nullopt;
    }

    static inline test::TempDir* media = nullptr;
    test::TempDir scratch{"sorvane-scratch"};
    MediaTextExtractor extractor;
};

TEST_F(MediaTextExtractorTest, anImageGivesOneHitWithItsLinesInReadingOrder) {
    const auto hits = extractor.extract(*media / "two-lines.png");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].timestamp, 0);
    EXPECT_EQ(hits[0].text, tesseractProgramText(*media / "two-lines.png"));
    EXPECT_NE(hits[0].text.find("Reading notes 2024"), std::string::npos) << hits[0].text;
    EXPECT_NE(hits[0].text.find("你好世界"), std::string::npos) << hits[0].text;
    // Offsets in the joined text show the order: the upper line has to come first.
    EXPECT_LT(hits[0].text.find("Reading"), hits[0].text.find("你"));
    EXPECT_GT(hits[0].confidence, 0.5);
    EXPECT_LE(hits[0].confidence, 1.0);

    // The same picture under an upper-case extension is still a picture.
    fs::copy_file(*media / "two-lines.png", scratch / "COPY.PNG");
    // The comparison takes in the whole hit, so the confidence has to be the same as well as the
    // text.
    EXPECT_EQ(extractor.extract(scratch / "COPY.PNG"), hits);
}

TEST_F(MediaTextExtractorTest, anImageWithoutTextGivesNoHit) {
    test::makeClip({"-f", "lavfi", "-i", "color=white:size=200x100", "-frames:v", "1", (scratch / "blank.png").string()});
    EXPECT_TRUE(extractor.extract(scratch / "blank.png").empty());
}

TEST_F(MediaTextExtractorTest, aPictureTooLargeToRecogniseIsRefusedBeforeItIsDecoded) {
    // Half a megabyte naming 537 million pixels: one more than the recogniser
    // holds. Decoded, it would take gigabytes before the recogniser crashed.
    scratch.write("huge.png", test::greyPNG(1000000, 537));
    const long before = test::peakResidentKiB();
    try {
        extractor.extract(scratch / "huge.png");
        ADD_FAILURE() << "a picture past the recogniser's size was read";
    } catch (const TextRecognitionError& error) {
        EXPECT_STREQ(error.what(), "图片过大（1000000×537 像素），无法识别文字");
    }
    // At one byte a pixel the decoded picture would already take about 512 MiB, twice the growth
    // allowed here.
    EXPECT_LT(test::peakResidentKiB() - before, 256L * 1024);
}

TEST_F(MediaTextExtractorTest, aDamagedPictureNamingHundredsOfMillionsOfPixelsIsRefusedBeforeItIsDecoded) {
    // A kilobyte whose header names 400 million pixels: within what the
    // recogniser could hold, but the decoder would set aside and clear more
    // than a gigabyte before it found the data missing.
    const auto path = scratch.write("cut-off.png", test::greyPNG(20000, 20000));
    // The cut keeps the first 1024 bytes, and with them the header that names the size, so the
    // size can still be read while most of the picture data is gone.
    fs::resize_file(path, 1024);
    const long before = test::peakResidentKiB();
    try {
        extractor.extract(path);
        ADD_FAILURE() << "the picture was decoded";
    } catch (const TextRecognitionError& error) {
        EXPECT_STREQ(error.what(), "图片过大（20000×20000 像素），无法识别文字");
    } catch (const MediaExtractionError& error) {
        ADD_FAILURE() << error.what();
    }
    EXPECT_LT(test::peakResidentKiB() - before, 256L * 1024);
}

TEST_F(MediaTextExtractorTest, aVideoGivesOneHitPerSampledSecondWithText) {
    const auto clip = scratch / "subtitle.mp4";
    test::makeClip({"-f", "lavfi", "-i", "color=white:size=640x200:rate=10:duration=3", "-vf", drawText("Chapter one", 60),
                    "-pix_fmt", "yuv420p", clip.string()});
    const auto hits = extractor.extract(clip);
    ASSERT_EQ(hits.size(), 3u);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        // Videos are sampled once a second, so 3 s give 0.5, 1.5 and 2.5. All three are exact as
        // doubles and can be compared with ==.
        EXPECT_EQ(hits[i].timestamp, 0.5 + static_cast<double>(i));
        EXPECT_EQ(hits[i].text, "Chapter one");
        EXPECT_GT(hits[i].confidence, 0.5);
    }

    // The stop is requested before the call. It surfaces as a system_error with asio's
    // operation_aborted, not as a MediaExtractionError.
    std::stop_source stop;
    stop.request_stop();
    try {
        extractor.extractVideo(clip, stop.get_token());
        ADD_FAILURE() << "a stopped extraction read frames";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), asio::error::operation_aborted);
    }
}

TEST_F(MediaTextExtractorTest, filesThatCannotBeReadGiveTheirErrors) {
    // At one sample a second 1201 s need 1201 frames, one over the budget of 1200. One tiny frame
    // a second keeps the clip cheap to make.
    test::makeClip({"-f", "lavfi", "-i", "testsrc=duration=1201:size=32x32:rate=1", "-pix_fmt", "yuv420p",
                    (scratch / "long.mp4").string()});
    test::makeClip({"-f", "lavfi", "-i", "sine=duration=1", (scratch / "song.mp3").string()});
    scratch.write("notes.txt", "plain text");
    scratch.write("broken.png", "not a picture");
    test::LoopbackHttpServer server;
    scratch.write("playlist.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + server.url("/segment.ts") +
                                      "\n#EXTINF:10,\nfile://" + (scratch / "long.mp4").string() + "\n#EXT-X-ENDLIST\n");
    struct Case {
        const char* name;
        MediaExtractionError error;
    };
    // The extension picks the way a file is read: a broken .png is reported as an unsupported
    // format, while a playlist named .mp4 is tried as a video and found to have no picture track.
    const Case cases[] = {
        {"missing.png", MediaExtractionError::fileNotFound((scratch / "missing.png").string())},
        {"notes.txt", MediaExtractionError::unsupportedFormat("txt")},
        {"broken.png", MediaExtractionError::unsupportedFormat("png")},
        {"song.mp3", MediaExtractionError::noVideoTrack((scratch / "song.mp3").string())},
        {"long.mp4", MediaExtractionError::frameBudgetExceeded(1201, 1200)},
        {"playlist.mp4", MediaExtractionError::noVideoTrack((scratch / "playlist.mp4").string())},
    };
    // The whole list runs in both locales, because neither the kind of error nor its text may
    // change with the decimal sign.
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + locale);
            const auto error = errorOf(scratch / c.name);
            ASSERT_TRUE(error.has_value());
            EXPECT_EQ(*error, c.error);
            EXPECT_STREQ(error->what(), c.error.what());
        }
    }
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(std::string(errorOf(scratch / "missing.png")->what()), "找不到媒体文件：" + (scratch / "missing.png").string());
    // Checked after both rounds, so neither attempt at the playlist fetched its segment.
    EXPECT_TRUE(server.requests().empty());
}

// At one sample a second this clip would need 3600 frames, also over the budget of 1200. The
// length therefore has to be checked before the budget, or the error would be the wrong one.
TEST_F(MediaTextExtractorTest, aVideoOverAnHourIsRefusedBeforeAnyFrame) {
    // One frame, then sound to past the hour: the container lasts 3600.5 s.
    const auto clip = scratch / "hour.mp4";
    test::makeClip({"-f", "lavfi", "-i", "color=white:size=32x32:rate=1:duration=1", "-f", "lavfi", "-i",
                    "anullsrc=r=8000:cl=mono", "-t", "3600.5", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "8k",
                    clip.string()});
    const auto error = errorOf(clip);
    ASSERT_TRUE(error.has_value());
    // Null when the error holds another alternative, so the assertion below has to come before the
    // fields are read.
    const auto* tooLong = std::get_if<MediaExtractionError::VideoTooLong>(&error->value());
    ASSERT_NE(tooLong, nullptr) << error->what();
    EXPECT_NEAR(tooLong->duration, 3600.5, 0.1);
    EXPECT_EQ(tooLong->maxDuration, 3600);
}

TEST_F(MediaTextExtractorTest, aPipeNamedLikeAPictureOrAVideoIsRefusedWithoutWaitingForAWriter) {
    struct Case {
        const char* name;
        MediaExtractionError error;
    };
    // The errors are those of an unreadable picture and an unreadable video; a pipe has none of
    // its own.
    const Case cases[] = {
        {"photo.png", MediaExtractionError::unsupportedFormat("png")},
        {"clip.mp4", MediaExtractionError::noVideoTrack((scratch / "clip.mp4").string())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pipe = scratch / c.name;
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::optional<MediaExtractionError> error;
        EXPECT_TRUE(test::returnsWithoutAWriter(pipe, [&] { error = errorOf(pipe); }))
            << "the extraction waited for someone to write into the pipe";
        EXPECT_EQ(error, c.error);
    }
}

TEST(MediaTextHitTest, encodesItsKeysInOrderAndReadsBack) {
    const MediaTextHit hit{1.5, "你好 world", 0.7};
    const auto json = encodeMediaTextHit(hit);
    // The keys keep this order and the Chinese text stands as plain UTF-8, not as escapes.
    EXPECT_EQ(json, R"({"timestamp":1.5,"text":"你好 world","confidence":0.7})");
    EXPECT_EQ(decodeMediaTextHit(json), hit);
    // Whole numbers are accepted for the two number fields, and an unknown key is ignored.
    EXPECT_EQ(decodeMediaTextHit(R"({"timestamp":1,"text":"a","confidence":1,"extra":true})"), (MediaTextHit{1, "a", 1}));
    // A missing key, or text where a number belongs, gives an empty result instead of an
    // exception.
    EXPECT_FALSE(decodeMediaTextHit(R"({"timestamp":1,"text":"a"})"));
    EXPECT_FALSE(decodeMediaTextHit(R"({"timestamp":"1","text":"a","confidence":1})"));
}

}  // namespace
}  // namespace sorvane::workspace
