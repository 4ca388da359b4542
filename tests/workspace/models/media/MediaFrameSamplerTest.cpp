/*
 * Samples clips made by the ffmpeg program and compares the frames with stills from ffmpeg or from
 * a second VideoFrameReader. The fixture points TMPDIR at a folder of its own, so the tests can
 * see which frame folders the sampler makes there. A successful sample hands its folder to the
 * caller, who deletes it with removeTemporaryItem; a failed one must leave none behind. The sample
 * times themselves are checked first, without any clip, since the later tests take their expected
 * times and counts from them.
 */
#include "workspace/models/media/MediaFrameSampler.h"

#include "MediaClips.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "workspace/models/media/MediaExtractionError.h"
#include "workspace/models/media/SampleTimes.h"
#include "workspace/models/media/VideoFrameReader.h"

#include <gtest/gtest.h>
#include <png.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace sorvane::workspace {
namespace {

namespace fs = std::filesystem;

struct PngSize {
    int width = 0;
    int height = 0;
    bool operator==(const PngSize&) const = default;
};

// Reads the size from the IHDR chunk after checking the file with pngcheck.
PngSize checkedPngSize(const fs::path& png) {
    // A file that pngcheck rejects fails the test, but the function goes on and still returns what
    // the header says.
    const auto check = test::runProgram({"/usr/bin/pngcheck", "-q", png.string()}, test::environmentWithout({}));
    EXPECT_EQ(check.status, 0) << png << check.out << check.err;
    std::ifstream in(png, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // PNG stores numbers with the highest byte first. The width starts at byte 16, after the
    // 8-byte signature and the chunk's length and type, and the height at byte 20. A width of 320
    // is stored as 0, 0, 1, 64 and read back as 256 + 64.
    auto big = [&](int at) { return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3]; };
    return {big(16), big(20)};
}

// Decodes a PNG file into RGB bytes, three to a pixel, with no padding between rows. When the file
// cannot be opened as a PNG, the result is empty and `size` keeps its old value.
std::vector<unsigned char> rgbPixels(const fs::path& png, PngSize& size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, png.c_str())) return {};
    // Set before the buffer is made, because PNG_IMAGE_SIZE works out the byte count from the
    // format.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    size = {static_cast<int>(image.width), static_cast<int>(image.height)};
    return pixels;
}

// Mean absolute difference per channel of two same-sized PNG files, 255 when the sizes differ.
double meanDifference(const fs::path& a, const fs::path& b) {
    PngSize sizeA, sizeB;
    const auto first = rgbPixels(a, sizeA);
    const auto second = rgbPixels(b, sizeB);
    // Two unreadable files would both have the size 0 by 0, so the sizes alone do not tell them
    // from equal pictures; without the second test the mean would be 0 divided by 0.
    if (!(sizeA == sizeB) || first.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < first.size(); ++i) sum += std::abs(int(first[i]) - int(second[i]));
    return sum / static_cast<double>(first.size());
}

// Lists the sampler's folders directly under `tmp`, told by the start of their names. After a
// failed sample the list should be empty.
std::vector<fs::path> framesFolders(const fs::path& tmp) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(tmp)) {
        if (entry.path().filename().string().starts_with("zrt-frames-")) found.push_back(entry.path());
    }
    return found;
}

// Lets this process map at most `bytes` more than it has mapped now, so a
// runaway allocation fails at once instead of filling the machine's memory.
void limitAddressSpaceGrowth(rlim_t bytes) {
    std::ifstream status("/proc/self/status");
    std::string line;
    rlim_t mapped = 0;
    while (std::getline(status, line)) {
        // The number after the seven characters of "VmSize:" is in KiB, hence the factor 1024.
        if (line.rfind("VmSize:", 0) == 0) mapped = std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
    }
    // The hard limit is lowered as well, which an ordinary process cannot undo. Call this only in
    // a process that is about to end, as the EXPECT_EXIT statement below does.
    const rlimit limit{mapped + bytes, mapped + bytes};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0) << std::strerror(errno);
}

// Overwrites the "duration" number of an FLV file's metadata.
void claimFlvDuration(const fs::path& flv, double seconds) {
    std::fstream file(flv, std::ios::in | std::ios::out | std::ios::binary);
    // The iterator reads from the stream's buffer and leaves the stream's own state good at the
    // end of the file, so the seek and the write below still work.
    std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const auto key = bytes.find("duration");
    ASSERT_NE(key, std::string::npos);
    // The eight letters of the key are followed by one byte for the kind of value, 0 for a number,
    // and then by the number, which is why the write starts at key + 9.
    ASSERT_EQ(bytes[key + 8], 0);  // a number follows
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    char big[8];
    // FLV stores the double with its highest byte first: i = 0 shifts by 56 bits and i = 7 by
    // none, so the result does not depend on the byte order of the machine.
    for (int i = 0; i < 8; ++i) big[i] = static_cast<char>(bits >> (56 - 8 * i));
    file.seekp(static_cast<std::streamoff>(key + 9));
    file.write(big, sizeof big);
    ASSERT_TRUE(file.good());
}

// `tmp` and `scratch` are plain members, so each test gets new ones. They exist before SetUp
// points TMPDIR at `tmp`, and they are destroyed after TearDown has put the old value back.
class MediaFrameSamplerTest : public ::testing::Test {
protected:
    // Runs once for the suite, so ffmpeg makes the ten-second clip a single time. The tests share
    // it and must not change it.
    static void SetUpTestSuite() {
        clips = new test::TempDir("sorvane-clips");
        test::makeTestPattern(*clips / "ten.mp4", 10, "320x240", 25);
    }
    static void TearDownTestSuite() {
        delete clips;
        clips = nullptr;
    }

    void SetUp() override {
        // Copied into a string, because the setenv below may invalidate what getenv returned. An
        // unset variable is kept apart from an empty one, so that TearDown can unset it again.
        previousTmp = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
        ::setenv("TMPDIR", tmp.path().c_str(), 1);
    }
    void TearDown() override {
        if (previousTmp) ::setenv("TMPDIR", previousTmp->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

    // Returns the sampler's error, or nothing when it succeeded, in which case the new folder is
    // deleted at once. An exception of another type passes through and fails the test. The
    // defaults allow 240 frames at 1.5 s, which is a clip of 360 s.
    static std::optional<MediaExtractionError> errorOf(const fs::path& video, double interval = 1.5, std::int64_t max = 240) {
        try {
            removeTemporaryItem(MediaFrameSampler::sample(video, interval, max).directory);
        } catch (const MediaExtractionError& error) {
            return error;
        }
        return std::nullopt;
    }

    static inline test::TempDir* clips = nullptr;
    test::TempDir tmp{"sorvane-tmp"};
    test::TempDir scratch{"sorvane-scratch"};
    std::optional<std::string> previousTmp;
};

TEST(SampleTimesTest, middlesOfIntervalsInsideTheDuration) {
    struct Case {
        double duration, interval;
        std::vector<double> times;
    };
    // A time is (k + 0.5) times the interval and must lie before the end. For 10 s at 1.5 s the
    // seventh is 9.75, and the next, 11.25, is too late. A duration of 0.75 gives none, since its
    // first time would fall on the end itself. Zero or NaN on either side gives an empty list, not
    // an error.
    const Case cases[] = {
        {10, 1.5, {0.75, 2.25, 3.75, 5.25, 6.75, 8.25, 9.75}},
        {0.75, 1.5, {}},
        {0.76, 1.5, {0.75}},
        {3, 1.0, {0.5, 1.5, 2.5}},
        {10, 0, {}},
        {0, 1.5, {}},
        {std::nan(""), 1.5, {}},
        {10, std::nan(""), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sampleTimes(c.duration, c.interval), c.times) << c.duration << " / " << c.interval;
        // The estimate must agree with the length of the list, also where the list is empty.
        EXPECT_EQ(estimatedSampleCount(c.duration, c.interval), double(c.times.size())) << c.duration << " / " << c.interval;
    }
    // The edge of the 240-frame budget: for 361 s the last time is 240.5 * 1.5 = 360.75, which
    // makes 241, while 360 s ends with 359.25 and makes 240. In 1200.5 s at 1 s the time 1200.5
    // falls on the end and is left out.
    EXPECT_EQ(sampleTimes(361, 1.5).size(), 241u);
    EXPECT_EQ(sampleTimes(360, 1.5).size(), 240u);
    EXPECT_EQ(sampleTimes(1200.5, 1.0).size(), 1200u);
    EXPECT_EQ(estimatedSampleCount(361, 1.5), 241);
    EXPECT_EQ(estimatedSampleCount(360, 1.5), 240);
    EXPECT_EQ(estimatedSampleCount(1200.5, 1.0), 1200);
}

TEST_F(MediaFrameSamplerTest, tenSecondsGiveSevenFramesInOrderInAPrivateFolder) {
    const auto result = MediaFrameSampler::sample(*clips / "ten.mp4", 1.5, 240);
    EXPECT_EQ(result.directory.parent_path(), tmp.path());
    EXPECT_TRUE(result.directory.filename().string().starts_with("zrt-frames-"));
    struct stat info {};
    ASSERT_EQ(::stat(result.directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::vector<std::string> names{"frame_0.75.png", "frame_2.25.png", "frame_3.75.png", "frame_5.25.png",
                                         "frame_6.75.png", "frame_8.25.png", "frame_9.75.png"};
    ASSERT_EQ(result.items.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Compared exactly, because an item carries the time that was asked for, not the time of
        // the frame that was found.
        EXPECT_EQ(result.items[i].timestamp, sampleTimes(10, 1.5)[i]);
        EXPECT_EQ(result.items[i].pngPath, result.directory / names[i]);
        EXPECT_EQ(checkedPngSize(result.items[i].pngPath), (PngSize{320, 240}));
    }
    removeTemporaryItem(result.directory);
    EXPECT_FALSE(fs::exists(result.directory));
    removeTemporaryItem(result.directory);  // gone already: no error
}

TEST_F(MediaFrameSamplerTest, framesAreScaledDownAndTurnedUpright) {
    test::makeTestPattern(scratch / "4k.mp4", 1, "3840x2160", 4);
    test::makeTestPattern(scratch / "wide.mp4", 1, "320x240", 5);
    // Copies the stream and changes nothing but the rotation tag, so the stored frames still lie
    // at 320x240 and the upright picture has to come from the sampler.
    test::makeClip({"-i", (scratch / "wide.mp4").string(), "-c", "copy", "-metadata:s:v:0", "rotate=90",
                    (scratch / "rotated.mp4").string()});
    struct Case {
        const char* clip;
        PngSize size;
    };
    // A 3840-wide frame is brought down to 1024, and 2160 * 1024 / 3840 gives 576. The turned clip
    // is smaller than that and keeps its size, with the sides swapped. Both clips last 1 s, so
    // there is one sample, at 0.75 s.
    for (const Case c : {Case{"4k.mp4", {1024, 576}}, Case{"rotated.mp4", {240, 320}}}) {
        SCOPED_TRACE(c.clip);
        const auto result = MediaFrameSampler::sample(scratch / c.clip, 1.5, 240);
        ASSERT_EQ(result.items.size(), 1u);
        EXPECT_EQ(checkedPngSize(result.items[0].pngPath), c.size);
        // The ffmpeg program turns and scales by the same rules: its still is the reference.
        const auto reference = scratch / (std::string(c.clip) + ".png");
        test::makeClip({"-ss", "0.75", "-i", (scratch / c.clip).string(), "-frames:v", "1", "-vf",
                        "scale=" + std::to_string(c.size.width) + ":" + std::to_string(c.size.height), reference.string()});
        // A mean of 12 out of 255 leaves room for differences in scaling and colour conversion. A
        // picture of the wrong size gives 255 and fails here too.
        EXPECT_LT(meanDifference(result.items[0].pngPath, reference), 12.0);
        removeTemporaryItem(result.directory);
    }
}

TEST_F(MediaFrameSamplerTest, aPictureThatStandsStillToTheEndIsReadToTheEnd) {
    // Three pictures, each on screen for four seconds, as a recording of slides
    // or a still screen stores them: the last one shows from 8 s to the end at 12 s.
    const auto clip = scratch / "slides.mp4";
    test::makeClip({"-f", "lavfi", "-i", "testsrc=rate=1/4:duration=12:size=64x48", "-pix_fmt", "yuv420p", clip.string()});
    const auto result = MediaFrameSampler::sample(clip, 1.5, 240);
    ASSERT_EQ(result.items.size(), sampleTimes(12, 1.5).size());
    // The third picture as the ffmpeg program decodes it (its own seeking drops a
    // picture that began before the time asked for, so it is picked by number).
    const auto reference = scratch / "last.png";
    // Pictures are counted from 0, so 2 is the third. The comma is escaped because a bare one
    // would begin the next filter.
    test::makeClip({"-i", clip.string(), "-vf", "select=eq(n\\,2)", "-frames:v", "1", reference.string()});
    // Index 5 is the time 8.25 s, the first sample after the last change at 8 s; the samples go on
    // to 11.25 s, although no new picture arrives after 8 s.
    for (std::size_t i = 5; i < result.items.size(); ++i) {
        SCOPED_TRACE(result.items[i].timestamp);
        EXPECT_LT(meanDifference(result.items[i].pngPath, reference), 12.0);
    }
    removeTemporaryItem(result.directory);
}

TEST_F(MediaFrameSamplerTest, eachTimeGetsThePictureOnScreenThenWhenPicturesAreFarApart) {
    // Pictures at 0, 4 and 8 s: the next one is seconds away from most sample
    // times, far past the tolerance, and not yet on screen.
    const auto clip = scratch / "slides.mp4";
    test::makeClip({"-f", "lavfi", "-i", "testsrc=rate=1/4:duration=12:size=64x48", "-pix_fmt", "yuv420p", clip.string()});
    std::vector<fs::path> pictures;
    // Makes one reference still for each of the three pictures, in order, so that the index into
    // `pictures` is the picture's number.
    for (int n = 0; n < 3; ++n) {
        pictures.push_back(scratch / ("picture" + std::to_string(n) + ".png"));
        test::makeClip({"-i", clip.string(), "-vf", "select=eq(n\\," + std::to_string(n) + ")", "-frames:v", "1",
                        pictures.back().string()});
    }
    const auto result = MediaFrameSampler::sample(clip, 1.5, 240);
    ASSERT_EQ(result.items.size(), sampleTimes(12, 1.5).size());
    for (const auto& item : result.items) {
        SCOPED_TRACE(item.timestamp);
        // Within the tolerance of a change (3.75 and 8.25 s) either picture may come.
        const double sinceChange = std::fmod(item.timestamp + 2, 4) - 2;
        if (std::abs(sinceChange) <= 0.3) continue;
        // The division is cut to a whole number: 5.25 / 4 gives picture 1, and the last sample,
        // 11.25, gives picture 2, so the index stays in range.
        const auto& shown = pictures[std::size_t(item.timestamp / 4)];
        EXPECT_LT(meanDifference(item.pngPath, shown), 12.0);
    }
    removeTemporaryItem(result.directory);
}

TEST_F(MediaFrameSamplerTest, laterTimesGetTheFramesASeekGives) {
    // One reader asked for time after time goes on decoding where it stands;
    // a fresh reader for each time seeks. Both must give the same pictures:
    // one keyframe for the whole clip (screen recordings), a keyframe every
    // second, and pictures seconds apart.
    test::makeClip({"-f", "lavfi", "-i", "testsrc=duration=6:size=96x64:rate=25", "-pix_fmt", "yuv420p", "-g", "1000",
                    (scratch / "one-keyframe.mp4").string()});
    test::makeClip({"-f", "lavfi", "-i", "testsrc=duration=6:size=96x64:rate=25", "-pix_fmt", "yuv420p", "-g", "25",
                    (scratch / "each-second.mkv").string()});
    test::makeClip({"-f", "lavfi", "-i", "testsrc=rate=1/4:duration=12:size=64x48", "-pix_fmt", "yuv420p",
                    (scratch / "slides.mp4").string()});
    struct Case {
        const char* clip;
        std::vector<double> times;
    };
    // The times rise within each case and probe the edges: at 25 frames a second 0.5 and 0.52 fall
    // on neighbouring frames and 5.96 is the start of the last one. In the second clip 2.9 and
    // 3.05 lie on either side of a keyframe, and in the slides 3.8 and 4.2 on either side of a
    // change.
    const Case cases[] = {
        {"one-keyframe.mp4", {0.1, 0.5, 0.52, 1.75, 2.0, 4.9, 5.9, 5.96}},
        {"each-second.mkv", {0.2, 0.45, 1.1, 2.9, 3.05, 5.5}},
        {"slides.mp4", {0.5, 1.5, 2.9, 3.8, 4.2, 7.9, 8.1, 11.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        auto going = VideoFrameReader::open(scratch / c.clip);
        ASSERT_TRUE(going);
        for (const double t : c.times) {
            SCOPED_TRACE(t);
            const auto next = going->frameAt(t, 0.3, 1024);
            const auto sought = VideoFrameReader::open(scratch / c.clip)->frameAt(t, 0.3, 1024);
            ASSERT_EQ(next.has_value(), sought.has_value());
            // Both readers finding no frame counts as agreement, and there is nothing more to
            // compare.
            if (!next) continue;
            EXPECT_EQ(next->width, sought->width);
            EXPECT_EQ(next->height, sought->height);
            // Pixel for pixel, with no tolerance: both frames come from the same decoder, so any
            // difference means a different frame was picked.
            EXPECT_TRUE(next->pixels == sought->pixels);
        }
        // An earlier time after later ones seeks back.
        const auto back = going->frameAt(c.times[0], 0.3, 1024);
        const auto first = VideoFrameReader::open(scratch / c.clip)->frameAt(c.times[0], 0.3, 1024);
        ASSERT_TRUE(back && first);
        EXPECT_TRUE(back->pixels == first->pixels);
    }
}

TEST_F(MediaFrameSamplerTest, failuresLeaveNoFolderBehind) {
    // 361 s at the default 1.5 s needs 241 frames, one more than the default budget of 240.
    test::makeTestPattern(scratch / "long.mp4", 361, "64x48", 1);
    test::makeClip({"-f", "lavfi", "-i", "sine=duration=2", (scratch / "audio.m4a").string()});
    // The video ends after one second, the sound goes on: the second frame cannot be decoded.
    test::makeClip({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=10", "-f", "lavfi", "-i", "sine=duration=5",
                    "-pix_fmt", "yuv420p", (scratch / "short-video.mp4").string()});
    scratch.write("notes.mp4", "just some text");
    struct Case {
        const char* clip;
        MediaExtractionError error;
    };
    // A text file and a missing file are reported like a file with sound alone. The short video
    // can still give its first sample at 0.75 s and fails at the second, 2.25 s, so this case also
    // checks the clean-up after work has begun.
    const Case cases[] = {
        {"long.mp4", MediaExtractionError::frameBudgetExceeded(241, 240)},
        {"audio.m4a", MediaExtractionError::noVideoTrack((scratch / "audio.m4a").string())},
        {"notes.mp4", MediaExtractionError::noVideoTrack((scratch / "notes.mp4").string())},
        {"missing.mp4", MediaExtractionError::noVideoTrack((scratch / "missing.mp4").string())},
        {"short-video.mp4", MediaExtractionError::cannotDecodeFrame(2.25)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clip);
        // A sample that succeeded gives an empty optional, which is unequal to any error and fails
        // here.
        EXPECT_EQ(errorOf(scratch / c.clip), c.error);
        EXPECT_TRUE(framesFolders(tmp.path()).empty());
    }
}

TEST_F(MediaFrameSamplerTest, aPipeNamedLikeAVideoIsRefusedWithoutWaitingForAWriter) {
    const auto pipe = scratch / "clip.mp4";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::optional<MediaExtractionError> error;
    // `error` is written on another thread, but the helper calls get() on its future before it
    // returns, so the value can be read here without a lock.
    EXPECT_TRUE(test::returnsWithoutAWriter(pipe, [&] { error = errorOf(pipe); }))
        << "the sampler waited for someone to write into the pipe";
    EXPECT_EQ(error, MediaExtractionError::noVideoTrack(pipe.string()));
    EXPECT_TRUE(framesFolders(tmp.path()).empty());
}

TEST_F(MediaFrameSamplerTest, listsInDisguiseOpenNothingElse) {
    test::LoopbackHttpServer server;
    const std::string local = (*clips / "ten.mp4").string();
    struct Case {
        const char* name;
        std::string text;
    };
    // Both texts name the shared clip, which exists and can be decoded, next to an address on the
    // loopback server. If a list were followed, frames or another error could come out.
    const Case cases[] = {
        {"playlist.mp4", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" + server.url("/segment.ts") +
                             "\n#EXTINF:10,\nfile://" + local + "\n#EXT-X-ENDLIST\n"},
        {"concat.mp4", "ffconcat version 1.0\nfile '" + local + "'\nfile '" + server.url("/other.mp4") + "'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = scratch.write(c.name, c.text);
        EXPECT_EQ(errorOf(path), MediaExtractionError::noVideoTrack(path.string()));
    }
    // The server would have recorded a fetch of either address.
    EXPECT_TRUE(server.requests().empty());
}

// A damaged header can claim a duration of thousands of years for a clip of
// one second; the budget refuses it without listing every sample time first.
TEST_F(MediaFrameSamplerTest, aClaimedDurationFarBeyondTheBudgetIsRefusedAtOnce) {
    const auto clip = scratch / "claims-years.flv";
    test::makeClip({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x48:rate=5", "-pix_fmt", "yuv420p", clip.string()});
    claimFlvDuration(clip, 1e11);
    // The statement runs in a child process, so the memory limit does not reach the other tests.
    // 1e11 s at 1.5 s is 66666666666.67 intervals, which makes 66666666667 sample times. Listed as
    // doubles they would take over 500 GB, against the 1 GiB of growth allowed here. The exit code
    // is 0 for exactly this error.
    EXPECT_EXIT(
        {
            limitAddressSpaceGrowth(rlim_t{1} << 30);
            const auto error = errorOf(clip);
            std::exit(error == MediaExtractionError::frameBudgetExceeded(66666666667, 240) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(framesFolders(tmp.path()).empty());
}

// No sample times is a success, not an error: the folder is made all the same and the caller has
// to delete it.
TEST_F(MediaFrameSamplerTest, anIntervalOfZeroGivesAnEmptyFolder) {
    const auto result = MediaFrameSampler::sample(*clips / "ten.mp4", 0, 240);
    EXPECT_TRUE(result.items.empty());
    EXPECT_TRUE(fs::is_empty(result.directory));
    removeTemporaryItem(result.directory);
}

}  // namespace
}  // namespace sorvane::workspace
