/*
 * Reads small grey PNG files through readVisionImage and checks the size, the number of planes and
 * the scaled values. A huge picture and a named pipe must both end in an EngineError with
 * FileUnreadable, the first without much memory being used, the second without the read hanging.
 */
#include "workspace/models/engine/VisionImage.h"

#include "support/GreyPictures.h"
#include "support/TempDir.h"
#include "workspace/models/engine/EngineError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::workspace::engine {
namespace {

namespace fs = std::filesystem;

// With mean 0 and deviation 1 only the factor has an effect: a grey byte of 128 becomes 128/255,
// about 0.502.
ImagePreprocessing preprocessing() {
    ImagePreprocessing p;
    p.rescaleFactor = 1.0f / 255.0f;
    p.mean = {0, 0, 0};
    p.std = {1, 1, 1};
    return p;
}

TEST(VisionImageTest, APictureIsReadAtTheAskedSize) {
    test::TempDir dir("vision-image");
    // The unnamed stream closes at the end of this statement, so the bytes are in the file before
    // it is read.
    std::ofstream(dir / "grey.png", std::ios::binary) << test::greyPNG(40, 30, false, 0x80);
    const auto image = readVisionImage(dir / "grey.png", 16, 16, preprocessing());
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 16u);
    ASSERT_EQ(image.planes.size(), 3u * 16 * 16);
    EXPECT_NEAR(image.planes[0], 128.0f / 255.0f, 1e-3);
}

TEST(VisionImageTest, APictureWhoseHeaderNamesHundredsOfMillionsOfPixelsIsRefusedBeforeItIsDecoded) {
    // A kilobyte that names 400 million pixels: the decoder would set aside
    // and clear all of them before it found the data missing.
    test::TempDir dir("vision-image");
    const auto path = dir / "bomb.png";
    std::ofstream(path, std::ios::binary) << test::greyPNG(20000, 20000);
    fs::resize_file(path, 1024);
    const long before = test::peakResidentKiB();
    try {
        readVisionImage(path, 16, 16, preprocessing());
        ADD_FAILURE() << "the picture was read";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), EngineErrorCode::FileUnreadable);
        EXPECT_NE(std::string(error.what()).find("bomb.png"), std::string::npos) << error.what();
    }
    // The limit is 256 MiB of growth; 400 million pixels take about 381 MiB even at one byte each,
    // so a decoded picture would pass it.
    EXPECT_LT(test::peakResidentKiB() - before, 256L * 1024);
}

TEST(VisionImageTest, APipeNamedLikeAPictureIsRefusedWithoutWaitingForAWriter) {
    test::TempDir dir("vision-image");
    const auto pipe = dir / "photo.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&] { readVisionImage(pipe, 16, 16, preprocessing()); });
    const bool returned = read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // A stuck read has to be freed first, because get() below would otherwise wait for it without
    // end. O_NONBLOCK keeps this open from blocking in its turn when no reader is there.
    if (!returned) {
        // Opening the other end lets a read blocked in open() go on.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    EXPECT_TRUE(returned) << "the read waited for someone to write into the pipe";
    try {
        // Rethrows on this thread what the read threw on its own.
        read.get();
        ADD_FAILURE() << "a pipe was read as a picture";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.code(), EngineErrorCode::FileUnreadable);
    }
}

}  // namespace
}  // namespace sorvane::workspace::engine
