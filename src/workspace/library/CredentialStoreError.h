#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace sorvane::workspace {

/// A failed credential operation, with the text the settings panes show.
struct CredentialStoreError {
    enum class Kind {
        /// The secret service refused or failed: the operation ("save", "load"
        /// or "delete") and the service's status code.
        keychainFailure,
        /// A stored secret that is not UTF-8 text.
        unexpectedData,
    };

    Kind kind = Kind::unexpectedData;
    std::string operation;
    std::int32_t status = 0;

    static CredentialStoreError keychainFailure(std::string operation, std::int32_t status)
    {
        return CredentialStoreError{Kind::keychainFailure, std::move(operation), status};
    }
    static CredentialStoreError unexpectedData() { return CredentialStoreError{}; }

    /// "系统密钥环<operation>操作失败（状态码 <status>）。可以改为仅本次会话保存，或稍后重试。"
    /// or "系统密钥环中的凭据数据无法读取。".
    std::string description() const;

    /// Same kind and, for keychain failures, the same operation and status.
    bool operator==(const CredentialStoreError& other) const;
};

/// A credential operation's value or its error.
template <class T>
class CredentialResult {
public:
    CredentialResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    CredentialResult(CredentialStoreError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { assert(ok()); return std::get<0>(state_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
    const CredentialStoreError& error() const { assert(!ok()); return std::get<1>(state_); }

private:
    std::variant<T, CredentialStoreError> state_;
};

/// Success or the error.
template <>
class CredentialResult<void> {
public:
    CredentialResult() = default;
    CredentialResult(CredentialStoreError error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const CredentialStoreError& error() const { assert(!ok()); return *error_; }

private:
    std::optional<CredentialStoreError> error_;
};

using CredentialStatus = CredentialResult<void>;
/// The stored text, or nothing when no secret is stored.
using CredentialLoad = CredentialResult<std::optional<std::string>>;

}  // namespace sorvane::workspace
