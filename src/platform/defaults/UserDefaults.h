#pragma once

#include <nlohmann/json.hpp>
#include <sigc++/signal.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::platform {

/// A key-value store of settings, one per domain, in the manner of the
/// other desktop's user defaults: values are JSON values (booleans, numbers,
/// strings, arrays, objects; binary data is kept as a tagged Base64 object).
/// A removed key reads as absent. Reads and writes are safe from any thread
/// and never fail: a store whose file cannot be written keeps the change in
/// memory for this process and logs the failure.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;

    /// The raw stored value, or nothing when the key is absent.
    virtual std::optional<nlohmann::json> object(std::string_view key) const = 0;
    /// Stores `value` under `key` (a null JSON value removes the key). Texts
    /// that are not valid UTF-8 are stored with U+FFFD in place of bad bytes;
    /// JSON has no NaN or infinity, so such a number is stored as null, which
    /// removes the key.
    virtual void set(std::string_view key, nlohmann::json value) = 0;
    /// Removes `key`; nothing happens when it is absent.
    virtual void remove(std::string_view key) = 0;
    /// Every key and value, as one JSON object.
    virtual nlohmann::json dictionaryRepresentation() const = 0;

    /// Typed reads: nothing when the key is absent or holds another type.
    /// Numbers convert between integer and floating point (a fraction is cut
    /// off towards zero; a value outside the 64-bit range reads as absent);
    /// booleans are not numbers. Data is the object {"$data": "<Base64>"} that
    /// setData writes; a string array needs every element to be a string.
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int64_t> integerValue(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const;
    std::optional<std::string> stringValue(std::string_view key) const;
    std::optional<std::vector<std::uint8_t>> dataValue(std::string_view key) const;
    std::optional<std::vector<std::string>> stringArrayValue(std::string_view key) const;

    void setBool(std::string_view key, bool value) { set(key, value); }
    void setInteger(std::string_view key, std::int64_t value) { set(key, value); }
    void setDouble(std::string_view key, double value) { set(key, value); }
    void setString(std::string_view key, std::string_view value) { set(key, std::string(value)); }
    /// Stores bytes as {"$data": "<Base64>"}.
    void setData(std::string_view key, const std::vector<std::uint8_t>& bytes);

    /// Emitted with the key after a change through this object, and with an
    /// empty key when a change made by another process has been picked up.
    /// Emitted on the thread that made the change (or that noticed the
    /// outside change); connect from the main thread only.
    sigc::signal<void(const std::string& key)>& changed() { return changed_; }

protected:
    // Mutable: a read may be the one that notices another process's change.
    mutable sigc::signal<void(const std::string& key)> changed_;
};

/// Opens the named domain ("sorvane" for the application's own settings, the
/// shared suite's name for the settings shared with the preview plug-in):
/// one JSON document at $XDG_CONFIG_HOME/sorvane/<domain>.json. Every process
/// that opens the same domain sees the others' writes; writes are atomic and
/// merge per key, so two processes writing different keys lose neither.
/// One instance per domain per process (later calls return the same object).
/// A file that is not a JSON object is renamed aside ("<domain>.json.corrupt-
/// <UTC time>") at the first read or write and the domain starts empty.
/// `domain` must be a plain file name (no "/", not starting with ".").
std::shared_ptr<UserDefaults> openDefaultsDomain(std::string_view domain);

/// The same store over an explicit file, for tests and tools (one instance
/// per path per process; missing folders are created 0700 at the first write).
std::shared_ptr<UserDefaults> openDefaultsFile(const std::filesystem::path& file);

/// A store that lives only in memory, for tests.
std::shared_ptr<UserDefaults> makeInMemoryDefaults();

/// Domain names.
inline constexpr std::string_view kApplicationDefaultsDomain = "sorvane";
inline constexpr std::string_view kSharedSuiteDomain = "sorvane-shared";

}  // namespace sorvane::platform
