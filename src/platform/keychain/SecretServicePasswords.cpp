/*
 * Stores, looks up and clears passwords through libsecret's blocking calls, with one schema built
 * in the constructor and shared by all three. Each method copies its text arguments, makes the
 * call and turns a GError into a SecretServiceError, while smart pointers free what libsecret
 * hands back. Secrets travel as bytes with a length, not as C strings.
 */
#include "platform/keychain/SecretServicePasswords.h"

#include <libsecret/secret.h>

#include <memory>

namespace sorvane::platform {

// Defined here so that the header needs no libsecret types.
struct SecretServicePasswords::Schema {
    SecretSchema schema;
};

namespace {

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// error must not be null; the message is copied, so the result outlives the GError.
SecretServiceError errorOf(const ErrorPtr& error)
{
    return SecretServiceError{static_cast<std::int32_t>(error->code), error->message ? error->message : ""};
}

}  // namespace

// The schema borrows schemaName_'s characters, so that string must not change while the object
// lives.
SecretServicePasswords::SecretServicePasswords(std::string schemaName)
    : schemaName_(std::move(schemaName)), schema_(std::make_unique<Schema>())
{
    // SECRET_SCHEMA_NONE: items carry the schema name, and lookups match
    // it, so our items never mix with another program's "service" items.
    schema_->schema.name = schemaName_.c_str();
    schema_->schema.flags = SECRET_SCHEMA_NONE;
    schema_->schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema_->schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    // The entry with a null name marks the end of the attribute list.
    schema_->schema.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
}

// Defaulted here, where Schema is complete, because unique_ptr needs the full type to delete it.
SecretServicePasswords::~SecretServicePasswords() = default;

std::optional<SecretServiceError> SecretServicePasswords::store(std::string_view label, std::string_view service,
                                                                std::string_view account,
                                                                std::string_view secret) const
{
    // A string_view need not end in NUL, which the C calls below rely on.
    const std::string labelText(label), serviceText(service), accountText(account);
    // The explicit size keeps NUL bytes inside the secret.
    ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GError* raw = nullptr;
    // The attributes are name and value pairs, and the closing nullptr ends them.
    const gboolean stored = secret_password_store_binary_sync(&schema_->schema, SECRET_COLLECTION_DEFAULT,
                                                              labelText.c_str(), value.get(), nullptr, &raw, "service",
                                                              serviceText.c_str(), "account", accountText.c_str(),
                                                              nullptr);
    ErrorPtr error(raw);
    if (error) return errorOf(error);
    // Covers a refusal that came without a GError, so success is never reported for it.
    if (!stored) return SecretServiceError{-1, "the secret service did not store the item"};
    return std::nullopt;
}

SecretServiceLookup SecretServicePasswords::lookup(std::string_view service, std::string_view account) const
{
    const std::string serviceText(service), accountText(account);
    GError* raw = nullptr;
    ValuePtr value(secret_password_lookup_binary_sync(&schema_->schema, nullptr, &raw, "service", serviceText.c_str(),
                                                      "account", accountText.c_str(), nullptr));
    ErrorPtr error(raw);
    if (error) return {errorOf(error)};
    // Null without an error means that no item matched.
    if (!value) return {std::monostate{}};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    // Built from the length, so a secret with NUL bytes comes back whole.
    return {std::string(bytes ? bytes : "", bytes ? length : 0)};
}

std::optional<SecretServiceError> SecretServicePasswords::clear(std::string_view service,
                                                                std::string_view account) const
{
    const std::string serviceText(service), accountText(account);
    GError* raw = nullptr;
    // The gboolean result is left aside: false without an error just means nothing was removed.
    secret_password_clear_sync(&schema_->schema, nullptr, &raw, "service", serviceText.c_str(), "account",
                               accountText.c_str(), nullptr);
    ErrorPtr error(raw);
    if (error) return errorOf(error);
    return std::nullopt;
}

}  // namespace sorvane::platform
