/*
 * Tests how a model file gets its expected digest and how a downloaded part file is checked
 * against it before it takes its final name. A loopback server plays the hub and a temporary
 * folder holds the part and final files, while each coroutine is started on a manual main loop and
 * driven to its end. The first two tests take the lookup and the verification separately. The last
 * one chains lookup, download and verification, and counts requests to show that no file body is
 * fetched until a digest is known.
 */
#include "workspace/models/ModelFileDigest.h"

#include "ModelTestSupport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"
#include "workspace/models/StreamingFileDownload.h"
#include "workspace/models/ModelTransferError.h"

#include <gtest/gtest.h>

namespace sorvane::workspace {
namespace {

using concurrency::ManualMainLoop;
using test::LoopbackHttpServer;

// Independent facts about the six bytes "hello\n": `sha256sum` and `git hash-object`.
constexpr const char* helloSha256 = "5891b5b522d5df086d0ff0b110fbd9d21bb4fc7163af34d08286a2e846f6be03";
constexpr const char* helloBlobId = "ce013625030ba8dba906f756967f9e9ca394464a";

class ModelFileDigestTest : public ::testing::Test {
protected:
    // Starts the task on the fixture's loop and pumps the loop until the task ends. A task that
    // throws still returns normally from here: its error is kept in the result, where the caller
    // checks it.
    template <class T>
    std::shared_ptr<test::Ended<T>> finish(asio::awaitable<T> task) {
        auto ended = test::startOn(main, std::move(task));
        EXPECT_TRUE(test::runToEnd(main, ended));
        return ended;
    }

    // The file list stays empty because the functions under test receive their file as a separate
    // argument. The base address is what sends their requests to the loopback server.
    LocalModelDescriptor descriptorAt(const std::string& base) const {
        return {LocalModelRole::textSummary, "owner/name", std::string(40, 'a'), "MIT", {}, false, base};
    }

    // Serves HEAD answers for `name` as the hub does.
    void hubAnswers(const std::string& name, int status, std::vector<std::pair<std::string, std::string>> headers) {
        // The handler outlives this call, so it holds its own copies of the status and headers.
        server.route("/hub/" + name, [status, headers](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Response response;
            response.status = status;
            response.headers = headers;
            return response;
        });
    }

    std::filesystem::path part() const { return folder / "partials/hello.txt.part"; }
    std::filesystem::path finalFile() const { return folder / "models/hello.txt"; }

    ManualMainLoop main;
    test::TempDir folder;
    LoopbackHttpServer server;
    // Six bytes long and without a catalog digest, so the lookup has to ask the server.
    const LocalModelFile hello{"hello.txt", 6, std::nullopt};
};

TEST_F(ModelFileDigestTest, expectedDigestComesFromTheCatalogOrTheHub) {
    // Both headers are present here, and the linked one has to win: it carries the SHA-256, while
    // the plain ETag holds an unrelated value.
    hubAnswers("large.bin", 302,
               {{"Location", "https://cdn.example/x"}, {"X-Linked-Etag", std::string("\"") + helloSha256 + "\""},
                {"ETag", "\"ffff\""}});
    // The weak marker W/ and the quotes have to be stripped before the 40 hex digits can be read
    // as a git blob id.
    hubAnswers("small.json", 200, {{"ETag", std::string("W/\"") + helloBlobId + "\""}});
    hubAnswers("bare.json", 200, {{"ETag", "\"not-a-blob-id\""}});
    hubAnswers("silent.json", 200, {});
    hubAnswers("gone.json", 404, {});
    struct Case {
        const char* name;
        std::optional<std::string> catalogDigest;
        std::optional<ExpectedDigest> expected;
        std::optional<ModelTransferError> error;
    };
    // The digest's form decides its kind: 64 hex digits are expected back as SHA-256 and 40 as a
    // git blob id. An ETag that is neither, or no ETag at all, gives digestUnavailable, while a
    // 404 is reported as the HTTP status itself.
    const Case cases[] = {
        {"catalog.bin", std::string(64, 'e'), ExpectedDigest{ExpectedDigest::Kind::sha256, std::string(64, 'e')}, {}},
        {"large.bin", {}, ExpectedDigest{ExpectedDigest::Kind::sha256, helloSha256}, {}},
        {"small.json", {}, ExpectedDigest{ExpectedDigest::Kind::gitBlobSha1, helloBlobId}, {}},
        {"bare.json", {}, {}, ModelTransferError::digestUnavailable("bare.json")},
        {"silent.json", {}, {}, ModelTransferError::digestUnavailable("silent.json")},
        {"gone.json", {}, {}, ModelTransferError::httpStatus(404)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server's request list grows over all cases, so each case compares with the length it
        // found at its start.
        const auto before = server.requests().size();
        auto ended = finish(resolveExpectedDigest(descriptorAt(server.url("/hub")), {c.name, 6, c.catalogDigest}));
        if (c.expected) {
            ASSERT_FALSE(ended->failed());
            EXPECT_EQ(*ended->result.value, *c.expected);
        } else {
            EXPECT_EQ(ended->errorAs<ModelTransferError>(), c.error);
        }
        const auto requests = server.requests();
        if (c.catalogDigest) {
            EXPECT_EQ(requests.size(), before) << "the catalog's digest needs no request";
        } else {
            // Asserted, not just expected, because the next line reads the last element of the
            // list.
            ASSERT_EQ(requests.size(), before + 1) << "the redirect is not followed";
            EXPECT_EQ(requests.back().method, "HEAD");
        }
    }
}

TEST_F(ModelFileDigestTest, verificationMovesOnlyAMatchingFileIntoPlace) {
    struct Case {
        const char* name;
        std::string partBytes;
        ExpectedDigest expected;
        std::optional<ModelTransferError> error;
    };
    // "hellO\n" has the right six bytes in length, so nothing but the digest can reject it.
    // "hello\n\n" has seven, and the expected error is the size mismatch (6, 7), not a checksum
    // mismatch.
    const Case cases[] = {
        {"sha256Matches", "hello\n", {ExpectedDigest::Kind::sha256, helloSha256}, {}},
        {"blobIdMatches", "hello\n", {ExpectedDigest::Kind::gitBlobSha1, helloBlobId}, {}},
        {"sha256Differs", "hellO\n", {ExpectedDigest::Kind::sha256, helloSha256}, ModelTransferError::checksumMismatch("hello.txt")},
        {"blobIdDiffers", "hellO\n", {ExpectedDigest::Kind::gitBlobSha1, helloBlobId}, ModelTransferError::checksumMismatch("hello.txt")},
        {"wrongSize", "hello\n\n", {ExpectedDigest::Kind::sha256, helloSha256}, ModelTransferError::sizeMismatch(6, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("partials/hello.txt.part", c.partBytes);
        // An older file is already in place, so a success has to replace it and a failure has to
        // leave it untouched.
        folder.write("models/hello.txt", "an older copy");
        auto ended = finish(verifyAndMoveIntoPlace(part(), finalFile(), hello, c.expected));
        EXPECT_FALSE(std::filesystem::exists(part())) << "moved or discarded";
        if (!c.error) {
            EXPECT_FALSE(ended->failed());
            EXPECT_EQ(test::readFile(finalFile()), "hello\n") << "the older file is replaced";
        } else {
            EXPECT_EQ(ended->errorAs<ModelTransferError>(), c.error);
            EXPECT_EQ(test::readFile(finalFile()), "an older copy");
        }
    }

    // Every case above used up its part file, by moving or discarding it, so this call finds none.
    // The error names the part file, not the final one.
    auto missing = finish(verifyAndMoveIntoPlace(part(), finalFile(), hello, {ExpectedDigest::Kind::sha256, helloSha256}));
    EXPECT_EQ(missing->errorAs<ModelTransferError>(), ModelTransferError::fileSystem("部分文件缺失：hello.txt.part"));
}

// Arguments are taken by value because a coroutine can be suspended after the caller's temporaries
// are gone. A failure in any step leaves by exception, so the steps after it do not run.
asio::awaitable<void> install(LocalModelDescriptor descriptor, LocalModelFile file, std::filesystem::path part,
                              std::filesystem::path finalPath) {
    // The digest is known before a byte is fetched.
    const ExpectedDigest expected = co_await resolveExpectedDigest(descriptor, file);
    ModelFileTransfer transfer;
    transfer.url = descriptor.sourceURL(file);
    transfer.partPath = part;
    // The file is the whole model here, so the size of the file and that of the model are the same
    // number.
    transfer.expectedTotalBytes = file.sizeBytes;
    transfer.modelTotalBytes = file.sizeBytes;
    // Nobody raises this stop signal, so the transfer runs to its end or fails.
    transfer.stop = std::make_shared<TransferStopSignal>();
    transfer.bridge = std::make_shared<TransferProgressBridge>();
    co_await StreamingFileDownload::run(std::move(transfer));
    // The digest fetched at the start is used here. Asking again after the download would let the
    // answer change in between.
    co_await verifyAndMoveIntoPlace(part, finalPath, file, expected);
}

TEST_F(ModelFileDigestTest, aFileIsInstalledOnlyAgainstTheDigestTheHubReports) {
    // As long as a real SHA-256 but different from that of the body, so it passes the lookup and
    // fails in the verification.
    const std::string wrongSha256(64, '0');
    struct Case {
        const char* name;
        int headStatus;
        std::vector<std::pair<std::string, std::string>> headHeaders;
        std::optional<ModelTransferError> error;
        bool fetched;
    };
    // The linked digest stands without quotes in these cases and with quotes in the lookup test;
    // both forms are to be accepted. A wrong digest still costs a GET, because the mismatch shows
    // up only after the bytes have arrived.
    const Case cases[] = {
        {"blobId", 200, {{"ETag", std::string("\"") + helloBlobId + "\""}}, {}, true},
        {"linkedSha256", 302, {{"Location", "https://cdn.example/h"}, {"X-Linked-Etag", helloSha256}}, {}, true},
        {"neither", 200, {{"ETag", "\"weak-and-unknown\""}}, ModelTransferError::digestUnavailable("hello.txt"), false},
        {"linkedSha256Differs", 302, {{"X-Linked-Etag", wrongSha256}}, ModelTransferError::checksumMismatch("hello.txt"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        // Files left by the previous case would falsify the existence checks below. The error code
        // overload keeps a failed removal from throwing.
        std::filesystem::remove_all(folder / "models", ignored);
        std::filesystem::remove_all(folder / "partials", ignored);
        // One path serves both methods: HEAD gets the case's status and headers, while GET keeps
        // the default status and sends the body. The case is copied into the handler, which stays
        // registered after the loop round ends.
        server.route("/hub/hello.txt", [c](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Response response;
            if (request.method == "HEAD") {
                response.status = c.headStatus;
                response.headers = c.headHeaders;
            }
            response.body = "hello\n";
            return response;
        });
        const auto before = server.requests().size();
        auto ended = finish(install(descriptorAt(server.url("/hub")), hello, part(), finalFile()));
        EXPECT_EQ(server.requests().size(), before + (c.fetched ? 2 : 1)) << "HEAD first, then GET only with a digest";
        // Holds for each case by a different way: the part was moved into place, discarded after a
        // mismatch, or never written because the lookup failed.
        EXPECT_FALSE(std::filesystem::exists(part()));
        if (c.error) {
            EXPECT_EQ(ended->errorAs<ModelTransferError>(), c.error);
            EXPECT_FALSE(std::filesystem::exists(finalFile())) << "nothing moves into place";
        } else {
            EXPECT_FALSE(ended->failed());
            EXPECT_EQ(test::readFile(finalFile()), "hello\n");
        }
    }
}

}  // namespace
}  // namespace sorvane::workspace
