/*
 * Finds out which digest a model file should have, then checks a downloaded part file against it
 * and moves it to its final name. The expected digest comes from the catalog if it has one,
 * otherwise from the headers of a HEAD request, and its kind decides how the file is hashed. A
 * part file whose size or digest is wrong is deleted and reported as an error. Hashing and moving
 * run on the worker executor, so the caller's coroutine only awaits the result.
 */
#include "workspace/models/ModelFileDigest.h"

#include "platform/concurrency/RunOn.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/crypto/Sha1.h"
#include "platform/crypto/Sha256.h"
#include "platform/http/HttpTransfer.h"
#include "workspace/models/ModelFiles.h"
#include "workspace/models/ModelTransferError.h"

#include <asio/error.hpp>

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace sorvane::workspace {

namespace {

namespace fs = std::filesystem;
namespace http = platform::http;

bool isLowerHex(const std::string& text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// An entity tag without its weak marker and quotes, lower-cased.
std::string bareTag(std::string value) {
    if (value.rfind("W/", 0) == 0) value.erase(0, 2);
    // A weak tag W/"3AF0" ends as 3af0. The size test keeps a lone quote mark from counting as
    // both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    for (char& c : value) {
        // Only A to F need lowering: any other capital fails the hexadecimal check anyway.
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return value;
}

class HeadOnly final : public http::HttpHandler {
public:
    explicit HeadOnly(std::shared_ptr<TransferStopSignal> stop) : stop_(std::move(stop)) {}
    bool onResponse(const http::HttpResponseHead&) override { return true; }
    bool onData(std::span<const char>) override { return true; }
    // A server slow to answer must not hold up the user's pause or cancel.
    bool keepGoing() override { return !stop_ || stop_->intent() == TransferStopSignal::Intent::none; }

private:
    std::shared_ptr<TransferStopSignal> stop_;
};

}  // namespace

asio::awaitable<ExpectedDigest> resolveExpectedDigest(LocalModelDescriptor descriptor, LocalModelFile file,
                                                      std::shared_ptr<TransferStopSignal> stop) {
    // A digest from the catalog settles the matter without any request.
    if (file.sha256) co_return ExpectedDigest{ExpectedDigest::Kind::sha256, *file.sha256};
    http::HttpRequest request;
    request.url = descriptor.sourceURL(file);
    request.method = http::HttpMethod::head;
    // The hub answers a large file with a redirect to its storage; the
    // redirect itself carries the file's SHA-256.
    request.followRedirects = false;
    auto perform = http::performHttpTransfer(std::move(request), std::make_shared<HeadOnly>(std::move(stop)));
    const auto result = co_await std::move(perform);
    // Tested first, so that a pause or cancel is reported as an abort and not as a missing digest.
    if (result.stoppedByHandler) throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
    if (!result.response) throw ModelTransferError::digestUnavailable(file.name);
    const auto& head = *result.response;
    // Redirects pass this test, since their headers are still needed below.
    if (head.status >= 400) throw ModelTransferError::httpStatus(head.status);
    if (auto linked = head.header("X-Linked-Etag")) {
        auto tag = bareTag(*linked);
        if (isLowerHex(tag, 64)) co_return ExpectedDigest{ExpectedDigest::Kind::sha256, std::move(tag)};
    }
    // A plain ETag counts only on a 2xx answer, and only with 40 digits, the length of a SHA-1; on
    // a redirect it is ignored.
    if (head.status >= 200 && head.status < 300) {
        if (auto etag = head.header("ETag")) {
            auto tag = bareTag(*etag);
            if (isLowerHex(tag, 40)) co_return ExpectedDigest{ExpectedDigest::Kind::gitBlobSha1, std::move(tag)};
        }
    }
    throw ModelTransferError::digestUnavailable(file.name);
}

std::string fileDigestHex(const fs::path& path, ExpectedDigest::Kind kind) {
    if (kind == ExpectedDigest::Kind::sha256) {
        auto digest = platform::sha256HexOfFile(path);
        if (!digest) {
            // Rewrapped so that both digest kinds report a read failure as the same exception
            // type.
            throw fs::filesystem_error(digest.error().message, path,
                                       std::error_code(digest.error().code, std::generic_category()));
        }
        return digest.value();
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw fs::filesystem_error("open", path, std::error_code(errno, std::generic_category()));
    platform::Sha1 sha1;
    const auto size = fileSize(path).value_or(0);
    // Git hashes a blob as "blob ", the decimal size and a NUL, followed by the contents; a
    // 12-byte file starts with "blob 12" and the NUL.
    const std::string header = "blob " + std::to_string(size);
    sha1.update(std::string_view(header.data(), header.size() + 1));  // with its terminating NUL
    std::vector<std::uint8_t> buffer(1 << 20);
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0) {
            // A read interrupted by a signal is simply repeated.
            if (errno == EINTR) continue;
            // Saved first, because close() may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw fs::filesystem_error("read", path, std::error_code(error, std::generic_category()));
        }
        if (count == 0) break;
        sha1.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(count)));
    }
    ::close(fd);
    return sha1.finishHex();
}

asio::awaitable<void> verifyAndMoveIntoPlace(fs::path partPath, fs::path finalPath, LocalModelFile file,
                                             ExpectedDigest expected) {
    const auto size = fileSize(partPath);
    if (!size) throw ModelTransferError::fileSystem("部分文件缺失：" + partPath.filename().string());
    // The size is compared before hashing, so a truncated file is rejected without being read.
    if (*size != file.sizeBytes) {
        // A failed removal is ignored so that the size mismatch remains the error the caller sees.
        std::error_code ignored;
        fs::remove(partPath, ignored);
        throw ModelTransferError::sizeMismatch(file.sizeBytes, *size);
    }
    // Flushing a file of this size can take seconds on a slow disk, so it
    // runs beside the hashing, off the caller's thread.
    auto hashThenPlace = [partPath, finalPath, expected] {
        if (fileDigestHex(partPath, expected.kind) != expected.hex) return false;
        // Flushed before the rename, so that the final name does not reach the disk ahead of the
        // contents.
        syncToDisk(partPath);
        createPrivateDirectories(finalPath.parent_path());
        std::error_code missing;
        // symlink_status does not follow links, so a dangling link at the final path is also found
        // and removed.
        if (fs::exists(fs::symlink_status(finalPath, missing))) fs::remove(finalPath);
        fs::rename(partPath, finalPath);
        // The rename is a change to the folder, so the folder is flushed as well.
        syncToDisk(finalPath.parent_path());
        return true;
    };
    // False means the digest differed and nothing was moved, so the part file is still there to be
    // deleted.
    if (!co_await concurrency::runOn(concurrency::workerExecutor(), std::move(hashThenPlace))) {
        std::error_code ignored;
        fs::remove(partPath, ignored);
        throw ModelTransferError::checksumMismatch(file.name);
    }
}

}  // namespace sorvane::workspace
