/*
 * Hashes memory or a whole file with SHA-256 through OpenSSL. The one-shot functions and the file
 * reader all drive the same incremental hasher: construct, update in byte order, then finish,
 * which also readies the context for the next message. Hex text is built from the finished digest,
 * and file problems come back as error results while OpenSSL failures abort.
 */
#include "platform/crypto/Sha256.h"
#include "platform/files/UniqueFd.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::platform {
namespace {

// SHA-256 is always available in libcrypto; a failure here means a broken
// installation, which no caller could recover from.
void require(int ok, const char* what) {
    if (ok == 1) return;
    std::fprintf(stderr, "sorvane: OpenSSL %s failed for SHA-256\n", what);
    std::abort();
}

std::string joined(const Sha256Digest& digest) {
    std::string text;
    text.reserve(64);
    // Each of the 32 pieces has two characters, which gives the 64 reserved above.
    for (const auto& piece : hexString(digest)) text += piece;
    return text;
}

}  // namespace

struct Sha256::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> handle{EVP_MD_CTX_new(), &EVP_MD_CTX_free};

    void start() {
        require(handle != nullptr, "context allocation");
        require(EVP_DigestInit_ex(handle.get(), EVP_sha256(), nullptr), "init");
    }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) { context_->start(); }
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
    require(EVP_DigestUpdate(context_->handle.get(), bytes.data(), bytes.size()), "update");
}

void Sha256::update(std::string_view bytes) {
    require(EVP_DigestUpdate(context_->handle.get(), bytes.data(), bytes.size()), "update");
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    require(EVP_DigestFinal_ex(context_->handle.get(), digest.data(), &length), "final");
    // The digest array is exactly 32 bytes, so another length would mean the result does not match
    // the type.
    require(length == digest.size(), "digest length");
    // Finalising ends the context's current message; without this restart a later update would
    // fail and abort.
    context_->start();
    return digest;
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::vector<std::string> hexString(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::vector<std::string> pieces;
    pieces.reserve(digest.size());
    // The high four bits come first: byte 0xa7 gives digits 10 and 7, so the piece is "a7".
    for (std::uint8_t byte : digest) pieces.push_back({kDigits[byte >> 4], kDigits[byte & 0x0f]});
    return pieces;
}

std::string sha256Hex(std::string_view bytes) { return joined(sha256(bytes)); }

FileResult<std::string> sha256HexOfFile(const std::filesystem::path& path) {
    // Non-blocking, so a FIFO in the file's place does not wait for a writer.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) return fileErrorFromErrno(errno, "read", path);
    struct stat info {};
    // Checks the opened descriptor rather than the path, so the type tested belongs to the very
    // file that is read, even if the path is replaced meanwhile.
    if (::fstat(fd.get(), &info) != 0) return fileErrorFromErrno(errno, "read", path);
    // A directory can be opened read-only, so it has to be caught here; it gets its own error
    // instead of the general one below.
    if (S_ISDIR(info.st_mode)) return fileErrorFromErrno(EISDIR, "read", path);
    if (!S_ISREG(info.st_mode)) return fileError(FileErrorKind::notARegularFile, "read", path);
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<std::uint8_t> buffer(kChunk);
    Sha256 hasher;
    for (;;) {
        ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
        if (count < 0) {
            // A signal interrupted the read before it delivered data, so repeating it skips
            // nothing.
            if (errno == EINTR) continue;
            return fileErrorFromErrno(errno, "read", path);
        }
        if (count == 0) break;
        // A read may return less than a full chunk, so only the first count bytes are hashed; the
        // rest of the buffer may be left over from an earlier pass.
        hasher.update(std::span(buffer.data(), static_cast<std::size_t>(count)));
    }
    return joined(hasher.finish());
}

}  // namespace sorvane::platform
