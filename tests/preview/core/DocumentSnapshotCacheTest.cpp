/*
 * Tests a cache that stores one rendered picture per document as a PNG, with a JSON description
 * inside it, and hands it back only when text and look still match. A save queues work on the
 * write executor and a prefetch queues a read on the read executor; image() then waits a bounded
 * time for that read and compares metadata. The fixture backs both executors with contexts that
 * run only when a test says so, and time with a manual clock, so the tests decide the order of
 * events. Two tests use the real clock instead, one of them with the worker pool.
 */
#include "preview/core/DocumentSnapshotCache.h"
#include "platform/concurrency/ManualClock.h"
#include "platform/concurrency/ThreadPool.h"
#include "support/TempDir.h"

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <future>
#include <limits>
#include <sys/stat.h>
#include <thread>

using namespace sorvane::preview;
using namespace std::chrono_literals;
using sorvane::concurrency::ManualClock;
using sorvane::test::TempDir;
using Metadata = DocumentSnapshotCache::Metadata;
using Picture = DocumentSnapshotCache::Picture;

namespace {

// Pixels take four bytes each. The pattern i * 7 alone repeats every 256 bytes, and a row of 1600
// pixels is 6400 bytes, or 25 repeats, so all its rows would be equal. Adding i / 4099 makes rows
// differ, which lets a comparison notice swapped or repeated ones.
Picture makePicture(std::int64_t width, std::int64_t height) {
    Picture picture{width, height, {}};
    picture.pixels.resize(static_cast<std::size_t>(width * height * 4));
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
    return picture;
}

// The sum 0.1 + 0.2 is a double slightly above 0.3. It survives storage only if numbers are
// written with enough digits, and the TopInset case below relies on the difference.
Metadata metadataFor(std::string_view markdown, const Picture& picture) {
    return {DocumentSnapshotCache::contentHash(markdown), picture.pixelWidth, picture.pixelHeight, false,
            "normal|system|automatic|{}|false|", 1.25, 0.1 + 0.2};
}

// Returns what the command printed on standard output. The status is the raw value from pclose,
// where 0 means a normal exit with code 0; it is left untouched if the pipe cannot be opened, so
// callers preset it to a failing value.
std::string runCommand(const std::string& command, int* status = nullptr) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
        int result = ::pclose(pipe);
        if (status) *status = result;
    }
    return output;
}

// The mask drops the file type bits. When stat fails, the zeroed struct gives 0, which matches
// none of the expected modes.
mode_t permissions(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Members are initialized in the order they are declared, and that order matters: folder and
// document are built from dir, and the cache is given the executors, the defaults and the clock.
// Being declared after these, the cache is also destroyed before them.
class SnapshotCache : public testing::Test {
protected:
    TempDir dir;
    asio::io_context writes;
    asio::io_context reads;
    ManualClock clock;
    std::shared_ptr<sorvane::platform::UserDefaults> defaults = sorvane::platform::makeInMemoryDefaults();
    std::filesystem::path folder = dir / "cache" / "sorvane" / "DocumentSnapshots";
    DocumentSnapshotCache cache{{folder, defaults, writes.get_executor(), reads.get_executor(), &clock}};
    std::filesystem::path document = dir / "notes" / "Trip.md";

    void runWrites() {
        // A context that has run out of work stays stopped, and run() would then return without
        // doing anything. The restart lets one test run several rounds.
        writes.restart();
        writes.run();
    }
    void runReads() {
        reads.restart();
        reads.run();
    }
    std::size_t pictureCount() {
        // With the error code, a folder that does not exist yet counts as zero pictures instead of
        // throwing.
        std::error_code error;
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().extension() == ".png" && !entry.path().filename().string().starts_with('.')) ++count;
        return count;
    }
    // Saves and reads back through a prefetch of `markdown`.
    std::shared_ptr<DocumentSnapshotCache::Prefetch> saveAndPrefetch(const std::string& markdown, const Picture& picture,
                                                                     const Metadata& metadata) {
        // The write has to finish before the read runs, or the read would find no file. The
        // markdown is passed apart from the metadata so that a test can make their hashes
        // disagree.
        cache.save(picture, metadata, document);
        runWrites();
        auto prefetch = cache.beginPrefetch(markdown, document);
        runReads();
        return prefetch;
    }
};

// ---- Metadata ---------------------------------------------------------------

TEST(SnapshotMetadata, JSONRoundTripsExactlyInFieldOrder) {
    // One third and 1e-300 come back equal only if no digits are lost. The settings hold quotes
    // and non-ASCII letters, which need escaping.
    Metadata metadata{"abc", 1600, 1201, true, "Grüße|\"quoted\"", 1.0 / 3, 1e-300};
    auto json = encodeSnapshotMetadata(metadata);
    ASSERT_TRUE(json);
    EXPECT_EQ(decodeSnapshotMetadata(*json), metadata);
    // Pure ASCII reads the same as Latin-1 and as UTF-8, so a reader of the PNG text chunk may
    // decode it either way.
    EXPECT_TRUE(std::all_of(json->begin(), json->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_TRUE(json->starts_with(R"({"contentHash":"abc","pixelWidth":1600,"pixelHeight":1201,"isDark":true,)"))
        << *json;
}

TEST(SnapshotMetadata, NonFiniteNumbersCannotBeWritten) {
    Metadata metadata{"abc", 1, 1, false, "", std::numeric_limits<double>::infinity(), 0};
    EXPECT_FALSE(encodeSnapshotMetadata(metadata));
    // The zoom is made finite first, so the second refusal can only come from the inset. JSON has
    // no notation for infinity or NaN.
    metadata.zoom = 1;
    metadata.topInset = std::nan("");
    EXPECT_FALSE(encodeSnapshotMetadata(metadata));
}

TEST(SnapshotMetadata, DecodingNeedsEveryMemberWithItsType) {
    const auto valid = nlohmann::json::parse(
        *encodeSnapshotMetadata({"h", 10, 20, false, "s", 1, 0}));
    auto extra = valid;
    extra["future"] = 1;
    EXPECT_TRUE(decodeSnapshotMetadata(extra.dump())) << "unknown members are ignored";
    // A whole number is accepted where a double is wanted, since JSON writers may drop the
    // fraction. The reverse does not hold: 10.5 is refused as a pixel width below.
    auto integralZoom = valid;
    integralZoom["zoom"] = 2;
    EXPECT_EQ(decodeSnapshotMetadata(integralZoom.dump())->zoom, 2.0);

    std::vector<std::pair<std::string, nlohmann::json>> broken = {
        {"pixelWidth", 10.5}, {"pixelHeight", "20"}, {"isDark", 0}, {"contentHash", 1}, {"settings", nullptr},
        {"zoom", "1"},        {"topInset", false},
    };
    // Each member is tried twice, once with a wrong type and once removed, starting from a fresh
    // valid copy so that exactly one thing is wrong each time.
    for (const auto& [member, value] : broken) {
        auto mistyped = valid;
        mistyped[member] = value;
        EXPECT_FALSE(decodeSnapshotMetadata(mistyped.dump())) << member;
        auto missing = valid;
        missing.erase(member);
        EXPECT_FALSE(decodeSnapshotMetadata(missing.dump())) << member;
    }
    // An array is valid JSON but no object, and a lone brace is not valid JSON. Both must give an
    // empty result and not an exception.
    EXPECT_FALSE(decodeSnapshotMetadata("[1]"));
    EXPECT_FALSE(decodeSnapshotMetadata("{"));
}

// The spelling of the digest matters beyond comparison, because the hash of a document's path also
// names its picture file.
TEST(SnapshotContentHash, IsLowerCaseSha256) {
    EXPECT_EQ(DocumentSnapshotCache::contentHash(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(DocumentSnapshotCache::contentHash("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// ---- Writing ----------------------------------------------------------------

TEST_F(SnapshotCache, PictureCarriesItsDescriptionForOtherReaders) {
    const auto picture = makePicture(1600, 1200);
    const auto metadata = metadataFor("# Trip", picture);
    cache.save(picture, metadata, document);
    EXPECT_FALSE(std::filesystem::exists(cache.snapshotURL(document))) << "save must not write on the caller's thread";
    runWrites();

    const auto file = cache.snapshotURL(document);
    ASSERT_TRUE(std::filesystem::exists(file));
    int status = -1;
    // Needs the pngcheck tool on the path. Its error output is joined to standard output so that a
    // failure message shows the reason.
    auto check = runCommand("pngcheck -q '" + file.string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;

    // An independent reader: walk the chunks and print the "Description" text.
    const char* script =
        "import struct,sys,zlib\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "assert d[:8]==b'\\x89PNG\\r\\n\\x1a\\n'\n"
        "i=8\n"
        "while i<len(d):\n"
        "  n,t=struct.unpack('>I4s',d[i:i+8]); c=d[i+8:i+8+n]\n"
        "  assert zlib.crc32(t+c)==struct.unpack('>I',d[i+8+n:i+12+n])[0]\n"
        "  if t==b'tEXt':\n"
        "    k,v=c.split(b'\\0',1)\n"
        "    if k==b'Description': sys.stdout.write(v.decode('latin-1'))\n"
        "  i+=12+n\n";
    // The quoted EOF keeps the shell from expanding anything in the script. The script steps 12 +
    // n bytes per chunk: four each for length, type and checksum, plus n bytes of data. It also
    // recomputes each checksum, so a damaged chunk stops it with an error.
    auto description = runCommand("python3 -c \"$(cat <<'EOF'\n" + std::string(script) + "EOF\n)\" '" +
                                  file.string() + "'");
    // The text must equal the encoder's output byte for byte, not just decode to the same values.
    EXPECT_EQ(description, encodeSnapshotMetadata(metadata));
    EXPECT_EQ(decodeSnapshotMetadata(description), metadata);
}

TEST_F(SnapshotCache, PictureOfAnotherSizeThanItsMetadataIsNotWritten) {
    const auto picture = makePicture(1600, 1200);
    auto metadata = metadataFor("# Trip", picture);
    // The metadata now claims one row more than the picture has.
    metadata.pixelHeight = 1201;
    cache.save(picture, metadata, document);
    runWrites();
    EXPECT_FALSE(std::filesystem::exists(cache.snapshotURL(document)));

    // Here the sizes agree, but the buffer holds 63 bytes where 4 x 4 pixels need 64. Encoding it
    // would read past the end.
    Picture truncated = makePicture(4, 4);
    truncated.pixels.pop_back();
    cache.save(truncated, metadataFor("x", truncated), document);
    runWrites();
    EXPECT_FALSE(std::filesystem::exists(cache.snapshotURL(document)));
}

TEST_F(SnapshotCache, FolderAndFilesArePrivate) {
    const auto picture = makePicture(8, 8);
    cache.save(picture, metadataFor("x", picture), document);
    runWrites();
    // A picture shows what the document says, so both the folder and the file are open to their
    // owner alone.
    EXPECT_EQ(permissions(folder), 0700u);
    EXPECT_EQ(permissions(cache.snapshotURL(document)), 0600u);
}

TEST_F(SnapshotCache, OneFilePerStandardizedDocumentPath) {
    // Different spellings of one path must share a file, or the same document would be stored more
    // than once. The notes folder is not created in this test, so the paths need not exist.
    EXPECT_EQ(cache.snapshotURL(dir / "notes" / "." / "Trip.md"), cache.snapshotURL(document));
    EXPECT_EQ(cache.snapshotURL(dir / "notes" / "sub" / ".." / "Trip.md"), cache.snapshotURL(document));
    EXPECT_NE(cache.snapshotURL(dir / "notes" / "Trip2.md"), cache.snapshotURL(document));
    EXPECT_EQ(cache.snapshotURL(document).filename(),
              DocumentSnapshotCache::contentHash(document.string()) + ".png");
}

TEST_F(SnapshotCache, LaterSaveOfOneDocumentWins) {
    const auto first = makePicture(8, 8);
    auto second = makePicture(8, 8);
    // Flipping one byte is enough to tell the two pictures apart. Both saves are queued before
    // either write runs, so the order of the queue decides which one stays.
    second.pixels[0] ^= 0xFF;
    cache.save(first, metadataFor("a", first), document);
    cache.save(second, metadataFor("b", second), document);
    runWrites();
    auto prefetch = cache.beginPrefetch("b", document);
    runReads();
    auto shown = prefetch->image(metadataFor("b", second));
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, second);
    EXPECT_EQ(pictureCount(), 1u);
}

TEST_F(SnapshotCache, KeepsTheFortyMostRecentPicturesAfterOneMoreSave) {
    std::filesystem::create_directories(folder);
    const auto now = std::filesystem::file_time_type::clock::now();
    // Ages run from 100 hours for picture 0 down to 61 hours for picture 39. The save below adds
    // the 41st picture, so exactly one must go, and that is picture 0.
    for (int i = 0; i < 40; ++i) {
        auto path = folder / (std::to_string(i) + "-old.png");
        // The helper takes a path relative to the temporary folder, hence the conversion.
        dir.write(std::filesystem::relative(path, dir.path()).string(), "png");
        std::filesystem::last_write_time(path, now - std::chrono::hours(100 - i));
    }
    // Neither counted nor deleted, however old.
    for (const char* name : {".hidden.png", "SHOUTING.PNG", "notes.txt"}) {
        dir.write(std::filesystem::relative(folder / name, dir.path()).string(), "keep");
        std::filesystem::last_write_time(folder / name, now - std::chrono::hours(1000));
    }

    const auto picture = makePicture(4, 4);
    cache.save(picture, metadataFor("x", picture), document);
    runWrites();

    EXPECT_EQ(pictureCount(), 40u);
    EXPECT_FALSE(std::filesystem::exists(folder / "0-old.png")) << "the least recently modified goes first";
    EXPECT_TRUE(std::filesystem::exists(folder / "1-old.png"));
    EXPECT_TRUE(std::filesystem::exists(cache.snapshotURL(document)));
    for (const char* name : {".hidden.png", "SHOUTING.PNG", "notes.txt"}) EXPECT_TRUE(std::filesystem::exists(folder / name));
}

// A write cut short by a crash leaves its hidden temporary picture; a later
// write sweeps it once it is too old to belong to a write under way in
// another window, and leaves alone whatever does not have that name.
TEST_F(SnapshotCache, WritesSweepPicturesThatACrashedWriteLeft) {
    std::filesystem::create_directories(folder);
    const auto now = std::filesystem::file_time_type::clock::now();
    const std::string hash = DocumentSnapshotCache::contentHash("/notes/Other.md");
    struct Case {
        std::string name;
        std::chrono::minutes age;
        bool swept;
    };
    // A name is swept only if it has the leading dot, the 64-digit hash, ".png.tmp-" and exactly
    // six characters after it; five or seven are left alone even after a day. For matching names
    // the ages of 1 and 16 minutes lie on either side of the limit.
    const Case cases[] = {
        {"." + hash + ".png.tmp-a1B2c3", std::chrono::minutes(16), true},
        {"." + hash + ".png.tmp-Zz09Xy", std::chrono::hours(24 * 30), true},
        {"." + hash + ".png.tmp-d4E5f6", std::chrono::minutes(1), false},  // may be another window's write
        {"." + hash + ".png.tmp-a1B2c", std::chrono::hours(24), false},
        {"." + hash + ".png.tmp-a1B2c3d", std::chrono::hours(24), false},
        {".notes.png.tmp-a1B2c3", std::chrono::hours(24), false},
        {hash + ".png.tmp-a1B2c3", std::chrono::hours(24), false},
        {"." + hash + ".jpg.tmp-a1B2c3", std::chrono::hours(24), false},
    };
    for (const auto& c : cases) {
        dir.write(std::filesystem::relative(folder / c.name, dir.path()).string(), "half a picture");
        std::filesystem::last_write_time(folder / c.name, now - c.age);
    }

    const auto picture = makePicture(4, 4);
    cache.save(picture, metadataFor("x", picture), document);
    runWrites();

    EXPECT_TRUE(std::filesystem::exists(cache.snapshotURL(document)));
    for (const auto& c : cases) EXPECT_EQ(!std::filesystem::exists(folder / c.name), c.swept) << c.name;
}

TEST_F(SnapshotCache, SwitchedOffNothingIsWrittenOrRead) {
    const auto picture = makePicture(4, 4);
    cache.save(picture, metadataFor("x", picture), document);
    runWrites();
    // The setting is changed after the cache was built, so it has to be looked up on use and not
    // just once at construction.
    defaults->setBool("Sorvane.disableDocumentSnapshots", true);

    cache.save(picture, metadataFor("y", picture), dir / "other.md");
    runWrites();
    EXPECT_FALSE(std::filesystem::exists(cache.snapshotURL(dir / "other.md")));
    EXPECT_FALSE(cache.beginPrefetch("x", document));
    EXPECT_TRUE(std::filesystem::exists(cache.snapshotURL(document))) << "stored pictures stay";

    // Switching the cache on again makes the absent path the only reason left for the empty
    // result.
    defaults->remove("Sorvane.disableDocumentSnapshots");
    EXPECT_FALSE(cache.beginPrefetch("x", std::nullopt)) << "no document path, no prefetch";
}

// ---- Reading ----------------------------------------------------------------

TEST_F(SnapshotCache, PrefetchGivesBackTheSavedPixels) {
    // Odd dimensions would expose a row length that was rounded up or a width and height that were
    // swapped.
    const auto picture = makePicture(33, 17);
    const auto metadata = metadataFor("# Trip\n", picture);
    auto prefetch = saveAndPrefetch("# Trip\n", picture, metadata);
    ASSERT_TRUE(prefetch);
    EXPECT_EQ(prefetch->contentHash(), metadata.contentHash);
    auto shown = prefetch->image(metadata);
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, picture);
}

TEST_F(SnapshotCache, PictureOfOtherMarkdownIsNeverShown) {
    const auto picture = makePicture(8, 8);
    const auto metadata = metadataFor("old text", picture);
    // The stored and the expected metadata are identical here. Only the text given to the prefetch
    // differs, so the hash of the current markdown must be checked as well.
    auto prefetch = saveAndPrefetch("new text", picture, metadata);
    EXPECT_FALSE(prefetch->image(metadata));
}

struct MismatchCase {
    const char* name;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    void (*change)(Metadata&);
};

// The fixture is an ordinary one, so the parameter comes in through the separate interface instead
// of TestWithParam.
class SnapshotRefused : public SnapshotCache, public testing::WithParamInterface<MismatchCase> {};

TEST_P(SnapshotRefused, WhenTheLookChanged) {
    const auto picture = makePicture(8, 8);
    const auto stored = metadataFor("text", picture);
    auto prefetch = saveAndPrefetch("text", picture, stored);
    auto expected = stored;
    GetParam().change(expected);
    EXPECT_FALSE(prefetch->image(expected));
    // A refusal must not use up or discard the loaded picture.
    EXPECT_TRUE(prefetch->image(stored)) << "the same prefetch still serves the stored look";
}

// Doubles are compared exactly. Zoom moves from 1.25 to the next double above it, and TopInset
// goes from 0.1 + 0.2 to 0.3, a difference only in the last digits; both must be refused.
INSTANTIATE_TEST_SUITE_P(, SnapshotRefused,
                         testing::Values(MismatchCase{"Resized", [](Metadata& m) { m.pixelWidth += 1; }},
                                         MismatchCase{"Taller", [](Metadata& m) { m.pixelHeight -= 1; }},
                                         MismatchCase{"Dark", [](Metadata& m) { m.isDark = true; }},
                                         MismatchCase{"Settings", [](Metadata& m) { m.settings += "x"; }},
                                         MismatchCase{"Zoom", [](Metadata& m) { m.zoom = std::nextafter(m.zoom, 2.0); }},
                                         MismatchCase{"TopInset", [](Metadata& m) { m.topInset = 0.3; }}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SnapshotCache, UnreadableFilesFinishWithoutAPicture) {
    const auto picture = makePicture(4, 4);
    const auto metadata = metadataFor("x", picture);
    for (const char* contents : {"", "not a png", "\x89PNG\r\n\x1a\n truncated"}) {
        std::filesystem::create_directories(folder);
        dir.write(std::filesystem::relative(cache.snapshotURL(document), dir.path()).string(), contents);
        auto prefetch = cache.beginPrefetch("x", document);
        // A failed read still has to mark the prefetch as finished. Otherwise image() would wait
        // on the manual clock, which nobody advances here, and the test would hang.
        runReads();
        EXPECT_FALSE(prefetch->image(metadata));
    }
    std::filesystem::remove(cache.snapshotURL(document));
    auto missing = cache.beginPrefetch("x", document);
    runReads();
    EXPECT_FALSE(missing->image(metadata));
}

// ---- The bounded wait -------------------------------------------------------

TEST_F(SnapshotCache, WaitForASlowReadEndsAtTheTimeLimit) {
    const auto picture = makePicture(8, 8);
    const auto metadata = metadataFor("text", picture);
    cache.save(picture, metadata, document);
    runWrites();

    // The read is queued but does not run until the test lets it.
    auto prefetch = cache.beginPrefetch("text", document);
    std::atomic<bool> returned = false;
    // The call blocks until the clock moves, and this thread has to move it, so the wait gets a
    // thread of its own.
    auto waiting = std::async(std::launch::async, [&] {
        auto shown = prefetch->image(metadata);
        returned = true;
        return shown;
    });
    while (clock.pendingTimers() == 0) std::this_thread::yield();
    // The loop above waits for the timer to exist, because time advanced earlier would not count
    // towards the limit. The two steps of 29 and 1 ms put the limit at 30 ms.
    clock.advance(29ms);
    // The wait's timer is still set: it has not given up.
    EXPECT_EQ(clock.pendingTimers(), 1u) << "gave up before the time limit";
    EXPECT_FALSE(returned) << "gave up before the time limit";
    clock.advance(1ms);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());

    // The late read is not wasted: after a wait that gave up, the same prefetch can still deliver
    // the picture.
    runReads();
    // Once the read has ended, calls answer without waiting on the clock.
    for (int call = 0; call < 3; ++call) {
        auto again = std::async(std::launch::async, [&] { return prefetch->image(metadata); });
        if (again.wait_for(10s) != std::future_status::ready) {
            // The destructor of a future from std::async blocks until its thread ends. Moving the
            // clock on releases a stuck wait, so the test fails instead of hanging.
            clock.advance(1h);
            FAIL() << "a finished prefetch waited";
        }
        auto shown = again.get();
        ASSERT_TRUE(shown);
        EXPECT_EQ(*shown, picture);
    }
}

TEST_F(SnapshotCache, WaitOnTheRealClockEndsAfterTheTimeLimit) {
    DocumentSnapshotCache realTime({folder, defaults, writes.get_executor(), reads.get_executor(),
                                    &sorvane::concurrency::steadyClock()});
    auto prefetch = realTime.beginPrefetch("text", document);
    // The read does not run until the end, so only the time limit can end the wait.
    auto waiting = std::async(std::launch::async, [&] {
        const auto start = std::chrono::steady_clock::now();
        const bool shown = prefetch->image(std::nullopt) != nullptr;
        return std::pair{shown, std::chrono::steady_clock::now() - start};
    });
    const bool ended = waiting.wait_for(60s) == std::future_status::ready;
    // Runs before the assertion for the same reason: a wait that did depend on the read can end
    // now, and the future can be destroyed.
    runReads();
    ASSERT_TRUE(ended) << "the wait must not depend on the read";
    const auto [shown, waited] = waiting.get();
    EXPECT_FALSE(shown);
    // Only the lower bound is exact. The upper one is the generous 60 seconds above, since a busy
    // machine may wake the thread late.
    EXPECT_GE(waited, DocumentSnapshotCache::prefetchWaitTimeout);
}

TEST_F(SnapshotCache, WritesOnTheWorkerPoolKeepTheOrderOfTheSaves) {
    DocumentSnapshotCache pooled({folder, defaults, sorvane::concurrency::workerExecutor(),
                                  sorvane::concurrency::workerExecutor(), &sorvane::concurrency::steadyClock()});
    Picture last;
    for (int version = 0; version < 5; ++version) {
        last = makePicture(16, 16);
        // All five versions share the same metadata, so an older one would be accepted by image()
        // and only this byte would give it away.
        last.pixels[0] = static_cast<std::uint8_t>(version);
        pooled.save(last, metadataFor("text", last), document);
    }
    // The marker is saved last. As writes keep the order of the saves, its file appearing means
    // that the five earlier ones are done.
    const auto marker = makePicture(2, 2);
    pooled.save(marker, metadataFor("marker", marker), dir / "marker.md");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(pooled.snapshotURL(dir / "marker.md")) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();

    auto prefetch = pooled.beginPrefetch("text", document);
    // A call may reach its time limit before the pool has finished reading and then gives nothing,
    // so it is repeated until the shared deadline.
    std::shared_ptr<const Picture> shown;
    while (!shown && std::chrono::steady_clock::now() < deadline) shown = prefetch->image(metadataFor("text", last));
    ASSERT_TRUE(shown);
    EXPECT_EQ(*shown, last);
}

}  // namespace
