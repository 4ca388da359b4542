#pragma once

#include "platform/text/RegularExpression.h"
#include "workspace/sync/SyncCredentialProviding.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::workspace {

/// Hides the secrets of one remote, and credentials written into http and
/// https addresses, in every text that leaves the git layer.
class SyncRedactor {
public:
    /// No secrets; the credential-address pattern only (local git calls).
    SyncRedactor();
    /// The credential's password, then the password and "user:password" of
    /// the address itself; empty strings are dropped.
    SyncRedactor(std::string_view remoteURL, const std::optional<SyncCredential>& credential);

    const std::vector<std::string>& secrets() const { return secrets_; }

    /// Each secret replaced by "«redacted»", then whatever stands between
    /// "http(s)://" and "@".
    std::string redact(std::string_view text) const;
    /// Each argument redacted with line feeds shown as "\n", joined by spaces.
    std::string redactCommand(const std::vector<std::string>& arguments) const;
    /// Raw output as UTF-8, redacted, cut to `limit` characters plus "…" when
    /// longer, trimmed of white space at both ends.
    std::string redactOutput(std::string_view bytes, std::size_t limit) const;

private:
    std::vector<std::string> secrets_;
    std::optional<platform::RegularExpression> credentialPattern_;
};

}  // namespace sorvane::workspace
