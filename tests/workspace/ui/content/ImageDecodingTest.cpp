/*
 * Runs decodeImageToFit on files made in a temporary directory and checks that the picture fits
 * the given box, or that unusable input gives an empty result. Each test initialises gtkmm's
 * internals before decoding, because the result is used through a gtkmm object. The cases cover
 * memory use, damaged and missing files, interlacing, cancellation and a named pipe without a
 * writer.
 */
#include "workspace/ui/content/ImageDecoding.h"

#include "support/GreyPictures.h"
#include "support/TempDir.h"

#include <gio/gio.h>
#include <gtkmm/init.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <future>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::workspace::ui {
namespace {

namespace fs = std::filesystem;

// A grey PNG of `side` × `side` pixels.
void writeSquarePng(const fs::path& path, std::uint32_t side, bool interlaced = false)
{
    std::ofstream(path, std::ios::binary) << sorvane::test::greyPNG(side, side, interlaced, 0x80);
}

long peakResidentMegabytes() { return sorvane::test::peakResidentKiB() / 1024; }

TEST(ImageDecodingTest, AHugeImageIsDecodedDownscaledWithinTheMemoryBudget)
{
    Gtk::init_gtkmm_internals();
    sorvane::test::TempDir dir("image-decoding");
    const auto path = dir / "huge.png";
    writeSquarePng(path, 10'000);
    // Read after the PNG is written, so the cost of building it is already in the baseline. The
    // picture has 100 million pixels: at three bytes each, a full-size decode would take about 300
    // MB and break the 200 MB limit below.
    const long before = peakResidentMegabytes();
    auto pixbuf = decodeImageToFit(path, 1280, 640, nullptr);
    ASSERT_TRUE(pixbuf);
    EXPECT_LE(pixbuf->get_width(), 1280);
    EXPECT_LE(pixbuf->get_height(), 640);
    EXPECT_EQ(pixbuf->get_width(), pixbuf->get_height()) << "the aspect is kept";
    // The decode's own peak: the sanitizer build adds its shadow memory and
    // quarantine to the process as a whole.
    EXPECT_LT(peakResidentMegabytes() - before, 200) << "peak " << peakResidentMegabytes() << " MB, before " << before;
}

TEST(ImageDecodingTest, WhatCannotBeShownGivesNothing)
{
    Gtk::init_gtkmm_internals();
    sorvane::test::TempDir dir("image-decoding");
    std::ofstream(dir / "text.png") << "not a picture";
    EXPECT_FALSE(decodeImageToFit(dir / "text.png", 100, 100, nullptr));
    // A picture cut off in its image data.
    writeSquarePng(dir / "cut.png", 2'000);
    fs::resize_file(dir / "cut.png", fs::file_size(dir / "cut.png") / 2);
    EXPECT_FALSE(decodeImageToFit(dir / "cut.png", 100, 100, nullptr));
    EXPECT_FALSE(decodeImageToFit(dir / "missing.png", 100, 100, nullptr));
    // Plain and interlaced pictures both show, fitted but never enlarged.
    const struct {
        const char* name;
        std::uint32_t side;
        bool interlaced;
        int fitted;
    } pictures[] = {{"small.png", 40, false, 40}, {"adam7.png", 40, true, 40}, {"adam7-large.png", 300, true, 100}};
    // A side of 300 shrinks to the box's 100, while 40 already fits and stays 40.
    for (const auto& picture : pictures) {
        writeSquarePng(dir / picture.name, picture.side, picture.interlaced);
        auto decoded = decodeImageToFit(dir / picture.name, 100, 100, nullptr);
        ASSERT_TRUE(decoded) << picture.name;
        EXPECT_EQ(decoded->get_width(), picture.fitted) << picture.name;
        EXPECT_EQ(decoded->get_height(), picture.fitted) << picture.name;
        const guint8* pixel = decoded->get_pixels();
        EXPECT_EQ(pixel[0], 0x80) << picture.name;
    }
    // The loop above decoded small.png, so an empty result here comes from the cancellable, which
    // is cancelled before the call.
    GCancellable* cancelled = g_cancellable_new();
    g_cancellable_cancel(cancelled);
    EXPECT_FALSE(decodeImageToFit(dir / "small.png", 100, 100, cancelled));
    g_object_unref(cancelled);
}

TEST(ImageDecodingTest, APipeNamedLikeAPictureGivesNothingWithoutWaitingForAWriter)
{
    Gtk::init_gtkmm_internals();
    sorvane::test::TempDir dir("image-decoding");
    const auto pipe = dir / "photo.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer appears, so the decode gets its
    // own thread and a limit of 30 seconds.
    auto decoded = std::async(std::launch::async, [&] { return decodeImageToFit(pipe, 100, 100, nullptr); });
    const bool returned = decoded.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // A future from std::async waits for its thread in get() and on destruction, so a stuck decode
    // would hang the test. O_NONBLOCK keeps this open from blocking in turn: without a reader it
    // fails and returns -1.
    if (!returned) {
        // Opening the other end lets a decode blocked in open() go on.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    EXPECT_TRUE(returned) << "the decode waited for someone to write into the pipe";
    EXPECT_FALSE(decoded.get());
}

}  // namespace
}  // namespace sorvane::workspace::ui
