#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace sorvane::workspace {

/// Names one stored secret: the service and the account it is filed under in
/// the credential store. Equal and hashed by both texts, byte for byte.
struct CredentialKey {
    std::string service;
    std::string account;

    bool operator==(const CredentialKey&) const = default;
};

/// The JSON form {"account": ..., "service": ...}; both keys are required.
inline void to_json(nlohmann::json& out, const CredentialKey& key)
{
    out = nlohmann::json{{"service", key.service}, {"account", key.account}};
}

inline void from_json(const nlohmann::json& in, CredentialKey& key)
{
    in.at("service").get_to(key.service);
    in.at("account").get_to(key.account);
}

}  // namespace sorvane::workspace

template <>
struct std::hash<sorvane::workspace::CredentialKey> {
    std::size_t operator()(const sorvane::workspace::CredentialKey& key) const noexcept
    {
        std::size_t seed = std::hash<std::string>{}(key.service);
        return seed ^ (std::hash<std::string>{}(key.account) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    }
};
