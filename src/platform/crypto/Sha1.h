#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sorvane::platform {

/// Incremental SHA-1 (OpenSSL EVP), for identifiers that are defined as SHA-1
/// (git object ids), never for security decisions of its own.
class Sha1 {
public:
    Sha1();
    ~Sha1();
    Sha1(Sha1&&) noexcept;
    Sha1& operator=(Sha1&&) noexcept;

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);
    /// The 40-character lower-case hexadecimal digest; starts over afterwards.
    std::string finishHex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace sorvane::platform
