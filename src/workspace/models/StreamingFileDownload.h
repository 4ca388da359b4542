#pragma once

#include "workspace/models/TransferProgress.h"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace sorvane::workspace {

/// One model file to fetch into its part file.
struct ModelFileTransfer {
    std::string url;
    std::filesystem::path partPath;
    std::int64_t expectedTotalBytes = 0;  // the file's catalog size
    std::int64_t modelTotalBytes = 0;     // every snapshot's totalBytes
    std::int64_t completedBytesBefore = 0;
    std::shared_ptr<TransferStopSignal> stop;
    std::shared_ptr<TransferProgressBridge> bridge;
};

/// Fetches one file into its part file, resuming from the bytes already
/// there ("Range: bytes=<n>-"), publishing a snapshot per chunk and honouring
/// the stop signal. Returns when the part file holds the whole file.
///
/// Throws ModelTransferError (HTTP status, size, a refused or misplaced range,
/// writing), operation_aborted for a pause or cancel (the stop signal tells
/// which), platform::http::HttpTransportError, or a filesystem_error from
/// preparing the folder. Whatever was written stays for the next attempt,
/// except that a refused range or a partial answer from the wrong place
/// empties the part and a part file larger than the catalog size is started
/// over.
class StreamingFileDownload {
public:
    static asio::awaitable<void> run(ModelFileTransfer transfer);
};

}  // namespace sorvane::workspace
