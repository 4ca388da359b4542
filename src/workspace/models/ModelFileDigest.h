#pragma once

#include "workspace/models/LocalModelDescriptor.h"
#include "workspace/models/TransferProgress.h"

#include <asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace sorvane::workspace {

/// What a model file's bytes must hash to.
struct ExpectedDigest {
    enum class Kind {
        sha256,      // SHA-256 of the bytes (the catalog's, or the hub's large-file id)
        gitBlobSha1  // SHA-1 of "blob <size>\0" + bytes (the hub's id of a small file kept in git)
    };
    Kind kind = Kind::sha256;
    std::string hex;  // lower-case
    bool operator==(const ExpectedDigest&) const = default;
};

/// The expected digest of `file`: the catalog's when it has one; otherwise
/// what the hub reports for the file's URL at the pinned revision, read from a
/// HEAD that is not redirected: "X-Linked-Etag" (large files), else "ETag"
/// when it is a git blob id. Throws ModelTransferError::digestUnavailable
/// when there is none, httpStatus for an error answer, and transport errors.
/// A pause or cancel asked of `stop` ends a lookup still waiting for its
/// answer with operation_aborted.
asio::awaitable<ExpectedDigest> resolveExpectedDigest(LocalModelDescriptor descriptor, LocalModelFile file,
                                                      std::shared_ptr<TransferStopSignal> stop = nullptr);

/// The digest of the file at `path` in the form `kind` asks for, read in
/// 1 MiB pieces. Blocking; throws std::filesystem::filesystem_error.
std::string fileDigestHex(const std::filesystem::path& path, ExpectedDigest::Kind kind);

/// Checks the part file's size and digest, then moves it to `finalPath`
/// (replacing an older file). A wrong size or digest deletes the part file and
/// throws ModelTransferError; a missing part file is a fileSystem error.
/// Hashing, flushing the part file to disk and renaming it run on the worker
/// pool. Nothing is moved into place unverified.
asio::awaitable<void> verifyAndMoveIntoPlace(std::filesystem::path partPath, std::filesystem::path finalPath,
                                             LocalModelFile file, ExpectedDigest expected);

}  // namespace sorvane::workspace
