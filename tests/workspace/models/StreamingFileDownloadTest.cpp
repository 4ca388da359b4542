/*
 * Drives a resumable file download against a local HTTP server and checks what it leaves behind:
 * the part file on disk, the error the coroutine ended with, and the progress snapshots. The
 * fixture builds a transfer, runs the main loop until it ends, then drains the snapshots into a
 * list. Runs within one test share a part path and a stop signal, so what one run leaves on disk
 * decides whether the next sends a Range header. The last test uses the progress bridge alone,
 * without a server.
 */
#include "workspace/models/StreamingFileDownload.h"

#include "ModelTestSupport.h"
#include "platform/http/HttpTransfer.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "workspace/models/ModelTransferError.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sorvane::workspace {
namespace {

using concurrency::ManualMainLoop;
using test::LoopbackHttpServer;

constexpr std::int64_t fileSize = 5000;

// Fills a buffer with a repeatable pattern. i * 131 alone would repeat every 256 bytes; adding i /
// 251 breaks that, so byte 0 is 0 but byte 256 is 1, and data shifted by one such block no longer
// matches. A nonzero salt such as 7 changes every byte.
std::string contentOf(std::size_t size, char salt = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251 + salt) & 0xff);
    return bytes;
}

class StreamingFileDownloadTest : public ::testing::Test {
protected:
    // Builds a transfer with a new bridge and snapshot stream each time, replacing `snapshots`.
    // The stream therefore belongs to the latest transfer only.
    ModelFileTransfer transferOf(const std::string& path) {
        ModelFileTransfer transfer;
        transfer.url = server.url(path);
        // The part path does not depend on the URL, so a run against one route can resume what a
        // run against another left.
        transfer.partPath = folder / "zrt-partials/model@rev/model.bin.part";
        transfer.expectedTotalBytes = fileSize;
        // The model total and the bytes completed before differ from the file size, so a snapshot
        // that mixes up its numbers fails the comparison.
        transfer.modelTotalBytes = 12'345;
        transfer.completedBytesBefore = 700;
        transfer.stop = stop;
        transfer.bridge = std::make_shared<TransferProgressBridge>();
        // Nothing reads the stream until the transfer has ended, so the capacity has to hold all
        // the snapshots of a run.
        snapshots = std::make_shared<TransferSnapshotStream>(100'000);
        transfer.bridge->attach(snapshots);
        return transfer;
    }

    // Runs one transfer to its end; the snapshots it published are in `seen`.
    std::shared_ptr<test::Ended<void>> run(const std::string& path) {
        auto ended = test::startOn(main, StreamingFileDownload::run(transferOf(path)));
        EXPECT_TRUE(test::runToEnd(main, ended));
        // Cleared for each run, so that seen.front() and seen.back() belong to this transfer and
        // not to an earlier one in the same test.
        seen.clear();
        auto drain = test::startOn(main, drainSnapshots(snapshots, &seen));
        main.runUntilIdle();
        EXPECT_TRUE(drain->done) << "the bridge finishes the stream";
        return ended;
    }

    // Ends when next() yields nothing, which needs the bridge to have finished the stream. The
    // stream is taken by value, so the coroutine frame shares its ownership.
    static asio::awaitable<void> drainSnapshots(std::shared_ptr<TransferSnapshotStream> stream, std::vector<TransferSnapshot>* into) {
        while (auto snapshot = co_await stream->next()) into->push_back(*snapshot);
    }

    void writePart(const std::string& bytes) { folder.write("zrt-partials/model@rev/model.bin.part", bytes); }
    std::string part() const { return test::readFile(folder / "zrt-partials/model@rev/model.bin.part"); }
    // One entry for each request the server got, with an empty string where no Range header was
    // sent; back() is the latest request's.
    std::vector<std::string> rangeHeaders() {
        std::vector<std::string> ranges;
        for (const auto& request : server.requests()) ranges.push_back(request.header("range"));
        return ranges;
    }

    ManualMainLoop main;
    test::TempDir folder;
    LoopbackHttpServer server;
    // Shared by the transfers of one test, so an intent set for one run stays until it is reset.
    std::shared_ptr<TransferStopSignal> stop = std::make_shared<TransferStopSignal>();
    std::shared_ptr<TransferSnapshotStream> snapshots;
    std::vector<TransferSnapshot> seen;
    const std::string content = contentOf(fileSize);
};

TEST_F(StreamingFileDownloadTest, answersToARangeRequest) {
    struct Case {
        const char* name;
        std::size_t partBytes;  // of `content`, already on disk
        LoopbackHttpServer::RangeBehaviour behaviour;
        std::optional<ModelTransferError> error;  // none: success with the whole file
        const char* range;
        std::int64_t firstFileBytes;
    };
    // A part of 5000 bytes is already whole: the request asks for bytes=5000-, the server answers
    // 416, and the run still succeeds. With 1000 bytes on disk, an answer starting at 0 fails
    // instead of being appended.
    const Case cases[] = {
        {"resumedWith206", 1000, {}, std::nullopt, "bytes=1000-", 1000},
        {"rangeIgnoredRestartsFrom0", 1000, {.ignoreRange = true}, std::nullopt, "bytes=1000-", 1000},
        {"completePartGets416", 5000, {}, std::nullopt, "bytes=5000-", 5000},
        {"freshStartHasNoRange", 0, {}, std::nullopt, "", 0},
        {"206FromTheWrongOffset", 1000, {.answerFromOffset = 0}, ModelTransferError::rangeUnsupported(), "bytes=1000-", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/") + c.name;
        server.serveFile(path, content, c.behaviour);
        // A part whose bytes differ from the server's shows whether a 200 really started over.
        writePart(c.behaviour.ignoreRange ? contentOf(c.partBytes, 7) : content.substr(0, c.partBytes));
        // writePart has just created an empty file; removing it makes this case start with no part
        // at all.
        if (c.partBytes == 0) std::filesystem::remove(folder / "zrt-partials/model@rev/model.bin.part");
        // Requests add up over the cases, so the count is compared with this one to prove that
        // each run sent exactly one request.
        const auto before = server.requests().size();
        auto ended = run(path);
        ASSERT_TRUE(ended->done);
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().back().header("range"), c.range);
        ASSERT_FALSE(seen.empty());
        // The first snapshot counts the bytes found on disk, even when the server then ignores the
        // range: with a part of 1000 bytes it is 700, 1000 and 12,345 in both cases.
        EXPECT_EQ(seen.front(), (TransferSnapshot{700, c.firstFileBytes, 12'345}));
        if (c.error) {
            EXPECT_EQ(ended->errorAs<ModelTransferError>(), c.error);
            EXPECT_EQ(part().size(), 0u) << "a range answered from elsewhere cannot be resumed: the part is emptied";
            continue;
        }
        EXPECT_FALSE(ended->failed());
        EXPECT_EQ(part(), content);
        EXPECT_EQ(seen.back().fileBytes, fileSize);
    }
}

TEST_F(StreamingFileDownloadTest, errorAnswersLeaveThePartAsItWas) {
    struct Case {
        const char* name;
        int status;
        ModelTransferError error;
        std::string contentRange = {};
    };
    const Case cases[] = {
        {"missing404", 404, ModelTransferError::httpStatus(404)},
        {"serverError500", 500, ModelTransferError::httpStatus(500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(std::string("/") + c.name, [c](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response response;
            response.status = c.status;
            if (!c.contentRange.empty()) response.headers.push_back({"Content-Range", c.contentRange});
            response.body = "nothing here";
            return response;
        });
        writePart(content.substr(0, 1000));
        auto ended = run(std::string("/") + c.name);
        EXPECT_EQ(ended->errorAs<ModelTransferError>(), c.error);
        EXPECT_EQ(part(), content.substr(0, 1000));
    }
    // The message has to end with the status code, here the last three characters.
    const std::string text = ModelTransferError::httpStatus(404).what();
    EXPECT_EQ(text.substr(text.size() - 3), "404");
}

// A server that answers every range from the wrong place (or without saying
// where), or refuses a range inside the file, would refuse each retry the
// same way: the part is emptied, so the next run asks for the whole file and
// gets it.
TEST_F(StreamingFileDownloadTest, aRefusedPartialAnswerEmptiesThePartAndTheNextRunFetchesTheWhole) {
    struct Case {
        const char* name;
        std::string contentRange;  // empty: none sent
        int status = 206;          // the answer to a ranged request
    };
    // The part holds 1000 bytes, so only an answer starting at byte 1000 would fit.
    // 18446744073709552616 is 2^64 + 1000: a parser that wraps at 64 bits would read it as 1000
    // and accept it. The 20 nines are also above the 64-bit range. Here 416 is an error because
    // the part is shorter than the file.
    const Case cases[] = {
        {"rangeNotSatisfiable416", "bytes */5000", 416},
        {"rangeFromByte0", "bytes 0-4999/5000"},
        {"rangeFromALaterByte", "bytes 2000-4999/5000"},
        {"rangeStartPastAnyNumber", "bytes 99999999999999999999-1/5000"},
        {"rangeStartWrappingToThePart", "bytes 18446744073709552616-5/5000"},
        {"rangeWithoutUnit", "1000-4999/5000"},
        {"noContentRange", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route(std::string("/") + c.name, [c, this](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            response.body = content;
            // A request without a range gets the whole content, which is what lets the second run
            // succeed.
            if (request.header("range").empty()) return response;
            response.status = c.status;
            if (c.status == 416) response.body.clear();
            if (!c.contentRange.empty()) response.headers.push_back({"Content-Range", c.contentRange});
            return response;
        });
        writePart(content.substr(0, 1000));
        auto refused = run(std::string("/") + c.name);
        EXPECT_EQ(refused->errorAs<ModelTransferError>(), ModelTransferError::rangeUnsupported());
        EXPECT_EQ(part().size(), 0u);

        auto retried = run(std::string("/") + c.name);
        EXPECT_FALSE(retried->failed());
        // An empty part must not produce a header such as bytes=0-; the retry sends no range.
        EXPECT_EQ(rangeHeaders().back(), "");
        EXPECT_EQ(part(), content);
    }
}

TEST_F(StreamingFileDownloadTest, anOversizedAnswerFailsAndTheNextRunStartsOver) {
    server.serveFile("/big", contentOf(fileSize + 1));
    auto first = run("/big");
    EXPECT_EQ(first->errorAs<ModelTransferError>(), ModelTransferError::sizeMismatch(fileSize, fileSize + 1));
    // The failed run leaves all 5001 bytes in place. It is the next run that finds the part longer
    // than the expected 5000 and drops it.
    EXPECT_EQ(part().size(), static_cast<std::size_t>(fileSize + 1));

    server.serveFile("/right", content);
    auto second = run("/right");
    EXPECT_FALSE(second->failed());
    EXPECT_EQ(rangeHeaders().back(), "") << "the oversized part was deleted, not resumed";
    EXPECT_EQ(part(), content);
}

TEST_F(StreamingFileDownloadTest, pauseKeepsEveryByteWritten) {
    server.serveFile("/file", content, {.holdAfter = 2000});
    auto ended = test::startOn(main, StreamingFileDownload::run(transferOf("/file")));
    // The server stops after 2000 bytes, so waiting for that size on disk fixes the point at which
    // the pause arrives.
    ASSERT_TRUE(main.runUntil([&] { return part().size() == 2000; }, std::chrono::seconds(60)));
    // Set before the server is released; otherwise the remaining 3000 bytes could be written
    // before the transfer sees the pause.
    stop->setIntent(TransferStopSignal::Intent::pause);
    server.release();
    ASSERT_TRUE(test::runToEnd(main, ended));
    EXPECT_TRUE(ended->cancelled());
    EXPECT_EQ(part(), content.substr(0, 2000));

    // The next transfer uses the same signal, so the pause has to be withdrawn before it starts.
    stop->setIntent(TransferStopSignal::Intent::none);
    auto resumed = run("/file");
    EXPECT_FALSE(resumed->failed());
    EXPECT_EQ(rangeHeaders().back(), "bytes=2000-");
    EXPECT_EQ(part(), content);
}

TEST_F(StreamingFileDownloadTest, aConnectionClosedMidBodyResumesNextTime) {
    server.route("/cut", [this](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        response.body = content;
        response.closeAfter = 3000;
        return response;
    });
    auto cut = run("/cut");
    // A connection lost after 3000 of 5000 bytes ends as a transport error, and the bytes received
    // stay for the next run.
    EXPECT_TRUE(cut->errorAs<platform::http::HttpTransportError>());
    EXPECT_EQ(part(), content.substr(0, 3000));

    // The missing 2000 bytes come in pieces of 97, 20 full ones and a last one of 60, which gives
    // progress many chances to move.
    server.serveFile("/file", content, {.dripChunk = 97});
    auto resumed = run("/file");
    EXPECT_FALSE(resumed->failed());
    EXPECT_EQ(rangeHeaders().back(), "bytes=3000-");
    EXPECT_EQ(part(), content);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().fileBytes, 3000);
    // Neighbouring snapshots may be equal, but the count must not fall.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].fileBytes, seen[i - 1].fileBytes);
    EXPECT_EQ(seen.back().fileBytes, fileSize);
}

TEST_F(StreamingFileDownloadTest, redirectsGoOnlyToHttpsOrThisMachine) {
    auto redirect = [](std::string location) {
        return [location](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response response;
            response.status = 302;
            response.headers.push_back({"Location", location});
            return response;
        };
    };
    server.serveFile("/real", content);
    server.route("/toLoopback", redirect(server.url("/real")));
    server.route("/toPlainHttp", redirect("http://example.com/real"));

    auto followed = run("/toLoopback");
    EXPECT_FALSE(followed->failed());
    EXPECT_EQ(part(), content);

    // The followed redirect left a complete part; without this removal the second run would start
    // from 5000 bytes instead of from nothing.
    std::filesystem::remove(folder / "zrt-partials/model@rev/model.bin.part");
    auto refused = run("/toPlainHttp");
    const auto error = refused->errorAs<platform::http::HttpTransportError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), platform::http::HttpTransportError::Kind::refusedURL);
}

TEST_F(StreamingFileDownloadTest, partFilesAndFoldersArePrivate) {
    server.serveFile("/file", content);
    auto ended = run("/file");
    ASSERT_FALSE(ended->failed());
    // The struct keyword is needed because the function stat has the same name and would hide the
    // type.
    struct stat info {};
    ASSERT_EQ(::stat((folder / "zrt-partials/model@rev/model.bin.part").c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((folder / "zrt-partials/model@rev").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(TransferProgressBridgeTest, aLateConsumerSeesTheLastSnapshotAndTheEnd) {
    ManualMainLoop main;
    TransferProgressBridge bridge;
    // Both snapshots are published before a stream is attached. The bridge keeps only the newer
    // one, so the consumer gets {1, 5, 3} and not {1, 2, 3}.
    bridge.publish({1, 2, 3});
    bridge.publish({1, 5, 3});
    bridge.finish();
    auto stream = std::make_shared<TransferSnapshotStream>(8);
    bridge.attach(stream);
    std::vector<TransferSnapshot> seen;
    // The lambda captures nothing and takes all it needs as parameters, which the coroutine frame
    // keeps; captures would live in the lambda object instead.
    auto drain = [](std::shared_ptr<TransferSnapshotStream> s, std::vector<TransferSnapshot>* into) -> asio::awaitable<void> {
        while (auto snapshot = co_await s->next()) into->push_back(*snapshot);
    };
    auto ended = test::startOn(main, drain(stream, &seen));
    main.runUntilIdle();
    EXPECT_TRUE(ended->done);
    EXPECT_EQ(seen, std::vector<TransferSnapshot>{(TransferSnapshot{1, 5, 3})});
}

}  // namespace
}  // namespace sorvane::workspace
