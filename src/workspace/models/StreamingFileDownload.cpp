/*
 * Downloads one model file into its part file and resumes from the bytes already there. run()
 * prepares the part and picks the start offset, transferInto() sends the request, and
 * PartFileWriter handles the response. The writer's callbacks record at most one decisive outcome
 * under its lock and return false to end the transfer; finish() then turns that record into a
 * return or an exception. The progress bridge is finished on success and on failure alike.
 */
#include "workspace/models/StreamingFileDownload.h"

#include "platform/http/HttpTransfer.h"
#include "workspace/models/ModelFiles.h"
#include "workspace/models/ModelTransferError.h"

#include <asio/error.hpp>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace sorvane::workspace {

namespace {

namespace fs = std::filesystem;
namespace http = platform::http;

// "bytes 1000-4999/5000" gives 1000.
std::optional<std::int64_t> contentRangeStart(const std::string& value) {
    static constexpr std::string_view unit = "bytes ";
    if (value.rfind(unit, 0) != 0) return std::nullopt;
    const char* digits = value.data() + unit.size();
    const char* end = value.data() + value.size();
    if (digits == end || *digits < '0' || *digits > '9') return std::nullopt;
    std::int64_t start = 0;
    // A number past the 64-bit range is refused, not wrapped onto some offset.
    const auto [after, error] = std::from_chars(digits, end, start);
    // The dash must follow the number directly: "bytes 1000" and "bytes 1000/5000" are refused.
    if (error != std::errc() || after == end || *after != '-') return std::nullopt;
    return start;
}

// Receives the response on the transfer thread and writes the part file.
class PartFileWriter final : public http::HttpHandler {
public:
    // `start` must equal the current size of the part file, as the later size checks build on it.
    PartFileWriter(ModelFileTransfer transfer, std::int64_t start) : transfer_(std::move(transfer)), existingBytes_(start) {}
    ~PartFileWriter() override { closeFile(); }

    // Opens the part file: emptied for a start at 0, appended to otherwise.
    std::optional<ModelTransferError> open() {
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (existingBytes_ > 0 ? O_APPEND : O_TRUNC);
        fd_ = ::open(transfer_.partPath.c_str(), flags, 0600);
        if (fd_ < 0) return ModelTransferError::fileSystem(std::strerror(errno));
        return std::nullopt;
    }

    bool onResponse(const http::HttpResponseHead& head) override {
        std::lock_guard lock(stateLock_);
        switch (head.status) {
            case 200:
                // With nothing kept from before, a full answer is what was asked for and the file
                // is already open and empty.
                if (existingBytes_ < 1) return true;
                // The server ignored the range: start over from byte 0.
                closeFile();
                existingBytes_ = 0;
                sessionBytes_ = 0;
                fd_ = ::open(transfer_.partPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
                if (fd_ < 0) return fail(ModelTransferError::fileSystem(std::strerror(errno)));
                return true;
            case 206: {
                // A range that starts elsewhere would splice the wrong bytes in;
                // the digest would catch it only after the whole download.
                const auto range = head.header("Content-Range");
                const auto start = range ? contentRangeStart(*range) : std::nullopt;
                // With 1000 bytes on disk, "bytes 1000-4999/5000" is accepted and "bytes
                // 0-4999/5000" is refused, as is an answer without a readable Content-Range.
                if (start && *start == existingBytes_) return true;
                return refuseRange();
            }
            case 416:
                // A part that already holds all 5000 of 5000 bytes asks for "bytes=5000-", which
                // lies past the end, so 416 means there is nothing left to fetch. With 3000 bytes
                // on disk the same status is a refusal.
                if (existingBytes_ == transfer_.expectedTotalBytes) {
                    treatAsComplete_ = true;
                    return false;
                }
                return refuseRange();
            default:
                return fail(ModelTransferError::httpStatus(head.status));
        }
    }

    bool onData(std::span<const char> chunk) override {
        // Called before the lock is taken, because keepGoing() locks the same non-recursive mutex.
        if (!keepGoing()) return false;
        std::int64_t fileBytes = 0;
        {
            std::lock_guard lock(stateLock_);
            if (fd_ < 0) return fail(ModelTransferError::fileSystem(std::strerror(EBADF)));
            std::size_t written = 0;
            // write() can accept only part of the chunk; the loop offers the remainder until all
            // of it is in the file.
            while (written < chunk.size()) {
                const ssize_t count = ::write(fd_, chunk.data() + written, chunk.size() - written);
                if (count < 0) {
                    if (errno == EINTR) continue;
                    return fail(ModelTransferError::fileSystem(std::strerror(errno)));
                }
                written += static_cast<std::size_t>(count);
            }
            sessionBytes_ += static_cast<std::int64_t>(chunk.size());
            fileBytes = existingBytes_ + sessionBytes_;
        }
        // Published after the lock is released, with the size of the whole file so far: 1000 bytes
        // kept plus 500 received gives 1500.
        transfer_.bridge->publish({transfer_.completedBytesBefore, fileBytes, transfer_.modelTotalBytes});
        // A server that sends more than the catalog size would otherwise fill the disk.
        if (fileBytes > transfer_.expectedTotalBytes) {
            std::lock_guard lock(stateLock_);
            return fail(ModelTransferError::sizeMismatch(transfer_.expectedTotalBytes, fileBytes));
        }
        return true;
    }

    bool keepGoing() override {
        if (transfer_.stop->intent() == TransferStopSignal::Intent::none) return true;
        std::lock_guard lock(stateLock_);
        // An outcome that is already settled wins over a later pause or cancel, so the stop is not
        // recorded then.
        if (!responseError_ && !treatAsComplete_) stopRequested_ = true;
        return false;
    }

    // The outcome once the transfer has ended, in the order that decides it.
    void finish(std::exception_ptr transportError) {
        std::lock_guard lock(stateLock_);
        closeFile();
        if (treatAsComplete_) return;
        if (responseError_) throw *responseError_;
        if (stopRequested_) throw std::system_error(asio::error::make_error_code(asio::error::operation_aborted));
        // Reached only when the writer recorded no cause of its own, so a transport error cannot
        // hide a bad status, a failed write or a requested stop.
        if (transportError) std::rethrow_exception(transportError);
        const std::int64_t fileBytes = existingBytes_ + sessionBytes_;
        // Catches a response that ended early: 1000 kept plus 3500 received is 4500 of 5000. The
        // part is left as it is, so the next attempt resumes at 4500.
        if (fileBytes != transfer_.expectedTotalBytes) {
            throw ModelTransferError::sizeMismatch(transfer_.expectedTotalBytes, fileBytes);
        }
    }

private:
    // Every retry would ask for the same range and be refused the same way:
    // the part is emptied so the next one fetches the whole file.
    bool refuseRange() {
        if (::ftruncate(fd_, 0) != 0) return fail(ModelTransferError::fileSystem(std::strerror(errno)));
        return fail(ModelTransferError::rangeUnsupported());
    }
    // Keeps the first error and drops later ones. The caller must hold stateLock_; the false
    // result is passed straight on as the callback's answer.
    bool fail(ModelTransferError error) {
        if (!responseError_) responseError_ = std::move(error);
        return false;
    }
    void closeFile() {
        if (fd_ >= 0) ::close(fd_);
        // Marks the file as closed, so finish() and the destructor can both call this without
        // closing a reused descriptor number.
        fd_ = -1;
    }

    ModelFileTransfer transfer_;
    std::mutex stateLock_;
    int fd_ = -1;
    // Bytes kept from earlier attempts; together with sessionBytes_ this is the size of the part
    // file. Both return to 0 when the server answers a resume with the full file.
    std::int64_t existingBytes_ = 0;
    std::int64_t sessionBytes_ = 0;
    std::optional<ModelTransferError> responseError_;
    bool stopRequested_ = false;
    bool treatAsComplete_ = false;
};

asio::awaitable<void> transferInto(ModelFileTransfer transfer, std::int64_t start) {
    auto writer = std::make_shared<PartFileWriter>(transfer, start);
    if (auto error = writer->open()) throw *error;
    // Shows the resumed position before the first chunk arrives.
    transfer.bridge->publish({transfer.completedBytesBefore, start, transfer.modelTotalBytes});

    http::HttpRequest request;
    request.url = transfer.url;
    // Left out at 0, so a fresh download is a plain request for the whole file.
    if (start > 0) request.headers.push_back({"Range", "bytes=" + std::to_string(start) + "-"});
    std::exception_ptr transportError;
    try {
        auto perform = http::performHttpTransfer(std::move(request), writer);
        co_await std::move(perform);
    } catch (const http::HttpTransportError&) {
        // Held back rather than thrown here, because finish() has to weigh it against what the
        // writer recorded.
        transportError = std::current_exception();
    }
    writer->finish(transportError);
}

}  // namespace

asio::awaitable<void> StreamingFileDownload::run(ModelFileTransfer transfer) {
    std::exception_ptr error;
    try {
        createPrivateDirectories(transfer.partPath.parent_path());
        std::int64_t start = 0;
        const auto existing = fileSize(transfer.partPath);
        if (!existing) {
            std::error_code ignored;
            // symlink_status() does not follow links, so a dangling symbolic link is seen and
            // removed too; otherwise O_NOFOLLOW would make opening the part fail.
            if (fs::exists(fs::symlink_status(transfer.partPath, ignored))) fs::remove(transfer.partPath);
        } else if (*existing > transfer.expectedTotalBytes) {
            fs::remove(transfer.partPath);
        } else {
            // A part of exactly the expected size is kept as well; its request is then settled by
            // the 416 case.
            start = *existing;
        }
        co_await transferInto(transfer, start);
    } catch (...) {
        // Stored so that the bridge is finished first, whichever step failed, and the caller still
        // gets the original exception.
        error = std::current_exception();
    }
    transfer.bridge->finish();
    if (error) std::rethrow_exception(error);
}

}  // namespace sorvane::workspace
