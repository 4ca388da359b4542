/*
 * Streams bytes through one OpenSSL digest context that construction starts and finishHex closes,
 * restarts and turns into text, while a failed OpenSSL step aborts the process instead of reaching
 * the caller.
 */
#include "platform/crypto/Sha1.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

namespace sorvane::platform {

namespace {

void require(int ok, const char* what) {
    if (ok == 1) return;
    std::fprintf(stderr, "sorvane: OpenSSL %s failed for SHA-1\n", what);
    std::abort();
}

}  // namespace

struct Sha1::Context {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> handle{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
    void start() {
        // The comparison converts to 1 or 0, so a failed allocation stops here, before the null
        // handle reaches OpenSSL.
        require(handle != nullptr, "context allocation");
        require(EVP_DigestInit_ex(handle.get(), EVP_sha1(), nullptr), "init");
    }
};

Sha1::Sha1() : context_(std::make_unique<Context>()) { context_->start(); }
Sha1::~Sha1() = default;
Sha1::Sha1(Sha1&&) noexcept = default;
Sha1& Sha1::operator=(Sha1&&) noexcept = default;

void Sha1::update(std::span<const std::uint8_t> bytes) {
    require(EVP_DigestUpdate(context_->handle.get(), bytes.data(), bytes.size()), "update");
}

void Sha1::update(std::string_view bytes) {
    require(EVP_DigestUpdate(context_->handle.get(), bytes.data(), bytes.size()), "update");
}

std::string Sha1::finishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    require(EVP_DigestFinal_ex(context_->handle.get(), digest, &length), "final");
    // A finalised context takes no more input until it is initialised again; the result is already
    // in digest.
    context_->start();
    std::string text;
    // Two digits and the terminating NUL: byte 10 prints as "0a".
    char piece[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(piece, sizeof piece, "%02x", digest[i]);
        text += piece;
    }
    return text;
}

}  // namespace sorvane::platform
