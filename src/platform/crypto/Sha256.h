#pragma once

#include "platform/files/FileResult.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::platform {

/// A SHA-256 digest: 32 bytes in digest order.
using Sha256Digest = std::array<std::uint8_t, 32>;

/// Incremental SHA-256 (OpenSSL EVP). One hasher per thread at a time;
/// finish() ends it, after which it starts over as a fresh hasher.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    Sha256Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

/// The digest of `bytes`. Any thread; never fails.
Sha256Digest sha256(std::string_view bytes);
Sha256Digest sha256(std::span<const std::uint8_t> bytes);

/// The digest's bytes in order, each as two lower-case hexadecimal digits
/// ("%02x"): 32 texts that callers join without separator. Never fails.
std::vector<std::string> hexString(const Sha256Digest& digest);

/// The 64-character lower-case hexadecimal digest of `bytes`.
std::string sha256Hex(std::string_view bytes);

/// The 64-character digest of a file's contents, read in chunks of 1 MiB;
/// a failed open or read gives the file error, and anything but a regular
/// file (a FIFO, a device) notARegularFile at once. Any thread; blocking on
/// disk I/O only.
FileResult<std::string> sha256HexOfFile(const std::filesystem::path& path);

}  // namespace sorvane::platform
