#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sorvane::platform {

/// A failed Secret Service call: the GError's code and message.
struct SecretServiceError {
    std::int32_t code = 0;
    std::string message;

    bool operator==(const SecretServiceError&) const = default;
};

/// What a lookup found: nothing, the stored bytes, or the failure.
struct SecretServiceLookup {
    std::variant<std::monostate, std::string, SecretServiceError> outcome;

    bool failed() const { return outcome.index() == 2; }
    bool found() const { return outcome.index() == 1; }
};

/// Passwords in the user's Secret Service (GNOME Keyring, KWallet) filed
/// under one schema with two string attributes, "service" and "account",
/// in the default collection. Every call is synchronous and blocks on the
/// session bus, so it belongs off the main thread; libsecret runs its own
/// context for them, which makes the calls safe from any thread.
class SecretServicePasswords {
public:
    /// `schemaName` is the schema's dotted name, e.g. "app.sorvane.Sorvane.Password".
    explicit SecretServicePasswords(std::string schemaName);
    ~SecretServicePasswords();
    SecretServicePasswords(const SecretServicePasswords&) = delete;
    SecretServicePasswords& operator=(const SecretServicePasswords&) = delete;

    /// Stores `secret` (any bytes, filed as text/plain) under the two
    /// attributes. An item with the same attributes is replaced in the same
    /// step, so a failure leaves the earlier secret as it was.
    std::optional<SecretServiceError> store(std::string_view label, std::string_view service,
                                            std::string_view account, std::string_view secret) const;

    /// The secret filed under the two attributes, nothing when no item
    /// matches, or the failure.
    SecretServiceLookup lookup(std::string_view service, std::string_view account) const;

    /// Removes every item with the two attributes; none matching is no error.
    std::optional<SecretServiceError> clear(std::string_view service, std::string_view account) const;

private:
    struct Schema;
    std::string schemaName_;
    std::unique_ptr<Schema> schema_;
};

}  // namespace sorvane::platform
