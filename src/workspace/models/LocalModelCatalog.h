#pragma once

#include "workspace/models/LocalModelDescriptor.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sorvane::workspace {

/// Why a catalog could not be used; the message names the file and the entry.
struct LocalModelCatalogError {
    std::string message;
    bool operator==(const LocalModelCatalogError&) const = default;
};

/// The models the application can install, in role order.
class LocalModelCatalog {
public:
    LocalModelCatalog() = default;
    explicit LocalModelCatalog(std::vector<LocalModelDescriptor> descriptors) : descriptors_(std::move(descriptors)) {}

    const std::vector<LocalModelDescriptor>& descriptors() const { return descriptors_; }
    /// The first entry for `role`, or nothing.
    const LocalModelDescriptor* descriptor(LocalModelRole role) const;

    bool operator==(const LocalModelCatalog&) const = default;

private:
    std::vector<LocalModelDescriptor> descriptors_;
};

using LocalModelCatalogResult = std::variant<LocalModelCatalog, LocalModelCatalogError>;

/// Decodes and checks a catalog's JSON text (a list of descriptors). `origin`
/// names the source in error messages.
LocalModelCatalogResult parseLocalModelCatalog(std::string_view json, std::string_view origin);
/// Reads and checks a catalog file.
LocalModelCatalogResult loadLocalModelCatalog(const std::filesystem::path& path);

/// The catalog file in effect: $SORVANE_MODEL_CATALOG (an absolute path, for
/// tests and the self test) or the built-in resource "models/catalog.json".
/// A relative override is an error rather than a silent fall-back.
std::variant<std::filesystem::path, LocalModelCatalogError> localModelCatalogPath();

/// The catalog in effect, loaded and checked once per process.
const LocalModelCatalogResult& sharedLocalModelCatalog();

/// JSON of one descriptor with the keys of its fields; "downloadBaseURL" and a
/// file's "sha256" are left out when absent.
std::string encodeLocalModelDescriptor(const LocalModelDescriptor& descriptor);
/// Decodes one descriptor without the catalog checks; nothing when a required
/// key is missing or has the wrong type, or the role is unknown.
std::optional<LocalModelDescriptor> decodeLocalModelDescriptor(std::string_view json);

/// The plain-file-name rule shared by catalogs and seed lookups: not empty,
/// none of "/", "\" and "..".
bool isPlainModelFileName(std::string_view name);
/// Split at "/", empty pieces dropped: exactly two, neither "." nor "..".
bool isTwoPieceRepository(std::string_view repository);

}  // namespace sorvane::workspace
