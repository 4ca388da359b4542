/*
 * Turns catalog JSON into checked model descriptors and back. Reading has two stages: decode()
 * checks that keys exist and have the right types, then problemOf() checks the values and words
 * the first fault it meets. A catalog is accepted as a whole or not at all, so one bad entry
 * yields an error instead of a shorter list. The shared catalog chains path lookup, file reading
 * and parsing, and keeps the outcome for the life of the process. Decoding a single descriptor
 * stops after the first stage.
 */
#include "workspace/models/LocalModelCatalog.h"

#include "platform/paths/ResourcePaths.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sorvane::workspace {

namespace {

using nlohmann::json;

bool isLowerHex(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

std::optional<LocalModelFile> decodeFile(const json& value) {
    if (!value.is_object()) return std::nullopt;
    const auto name = value.find("name");
    const auto size = value.find("sizeBytes");
    // Types are checked before get(), which would throw on a mismatch. A size written as 12.0 is a
    // floating-point number to the parser and is refused.
    if (name == value.end() || !name->is_string() || size == value.end() || !size->is_number_integer()) {
        return std::nullopt;
    }
    LocalModelFile file{name->get<std::string>(), size->get<std::int64_t>(), std::nullopt};
    // A missing digest is fine, but a present one that is not a string, null included, rejects the
    // file.
    if (const auto digest = value.find("sha256"); digest != value.end()) {
        if (!digest->is_string()) return std::nullopt;
        file.sha256 = digest->get<std::string>();
    }
    return file;
}

std::optional<LocalModelDescriptor> decode(const json& value) {
    if (!value.is_object()) return std::nullopt;
    // Must run before the value[...] reads below: on a const json object, operator[] requires the
    // key to exist.
    for (const char* key : {"role", "repository", "revision", "license"}) {
        const auto found = value.find(key);
        if (found == value.end() || !found->is_string()) return std::nullopt;
    }
    const auto files = value.find("files");
    const auto optional = value.find("isOptional");
    if (files == value.end() || !files->is_array() || optional == value.end() || !optional->is_boolean()) {
        return std::nullopt;
    }
    const auto role = localModelRoleFromRaw(value["role"].get<std::string>());
    if (!role) return std::nullopt;
    LocalModelDescriptor descriptor;
    descriptor.role = *role;
    descriptor.repository = value["repository"].get<std::string>();
    descriptor.revision = value["revision"].get<std::string>();
    descriptor.license = value["license"].get<std::string>();
    descriptor.isOptional = optional->get<bool>();
    for (const auto& entry : *files) {
        auto file = decodeFile(entry);
        // One undecodable file rejects the whole descriptor, so a model is never returned with
        // part of its file list.
        if (!file) return std::nullopt;
        descriptor.files.push_back(std::move(*file));
    }
    if (const auto base = value.find("downloadBaseURL"); base != value.end()) {
        if (!base->is_string()) return std::nullopt;
        descriptor.downloadBaseURL = base->get<std::string>();
    }
    return descriptor;
}

json encode(const LocalModelDescriptor& descriptor) {
    // Made an array explicitly, so a model without files is written as [] and not as null, which
    // decode() would refuse.
    json files = json::array();
    for (const auto& file : descriptor.files) {
        json entry = {{"name", file.name}, {"sizeBytes", file.sizeBytes}};
        if (file.sha256) entry["sha256"] = *file.sha256;
        files.push_back(std::move(entry));
    }
    json value = {{"role", std::string(rawValue(descriptor.role))},
                  {"repository", descriptor.repository},
                  {"revision", descriptor.revision},
                  {"license", descriptor.license},
                  {"files", std::move(files)},
                  {"isOptional", descriptor.isOptional}};
    if (descriptor.downloadBaseURL) value["downloadBaseURL"] = *descriptor.downloadBaseURL;
    return value;
}

// The reason an entry cannot be used, or nothing.
std::optional<std::string> problemOf(const LocalModelDescriptor& descriptor) {
    // Checks run from the repository down to the single files and stop at the first problem; the
    // role's raw name tells the reader which entry is meant.
    const std::string entry = std::string(rawValue(descriptor.role));
    if (!isTwoPieceRepository(descriptor.repository)) {
        return "repository \"" + descriptor.repository + "\" of " + entry + " is not owner/name";
    }
    if (!isLowerHex(descriptor.revision, 40)) {
        return "revision \"" + descriptor.revision + "\" of " + entry + " is not 40 lower-case hexadecimal digits";
    }
    // rfind with position 0 matches at the start only. The comparison is case-sensitive, so a base
    // beginning with "HTTPS:" is refused.
    if (descriptor.downloadBaseURL && descriptor.downloadBaseURL->rfind("https://", 0) != 0 &&
        descriptor.downloadBaseURL->rfind("http://", 0) != 0) {
        return "download base \"" + *descriptor.downloadBaseURL + "\" of " + entry + " is not an http(s) URL";
    }
    for (const auto& file : descriptor.files) {
        if (!isPlainModelFileName(file.name)) {
            return "file name \"" + file.name + "\" of " + entry + " is not a plain file name";
        }
        if (file.sizeBytes < 0) return "file \"" + file.name + "\" of " + entry + " has a negative size";
        if (file.sha256 && !isLowerHex(*file.sha256, 64)) {
            return "digest of \"" + file.name + "\" of " + entry + " is not 64 lower-case hexadecimal digits";
        }
    }
    return std::nullopt;
}

}  // namespace

// ".." is refused anywhere in the name, so "a..b" fails while "model.bin" passes.
bool isPlainModelFileName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

bool isTwoPieceRepository(std::string_view repository) {
    int pieces = 0;
    std::size_t start = 0;
    // The bound includes size(), so text ending in "/" gets a last, empty piece. "a//b" gives "a",
    // "" and "b", which counts as two; "a/b/c" counts three and fails. hubFileURL() drops empty
    // pieces in the same way.
    while (start <= repository.size()) {
        const auto slash = repository.find('/', start);
        const auto piece = repository.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!piece.empty()) {
            if (piece == "." || piece == "..") return false;
            ++pieces;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return pieces == 2;
}

// The pointer refers into descriptors_, so it is valid only while this catalog lives and is not
// assigned to.
const LocalModelDescriptor* LocalModelCatalog::descriptor(LocalModelRole role) const {
    for (const auto& entry : descriptors_) {
        if (entry.role == role) return &entry;
    }
    return nullptr;
}

LocalModelCatalogResult parseLocalModelCatalog(std::string_view text, std::string_view origin) {
    const auto fail = [&](const std::string& why) {
        return LocalModelCatalogError{"Model catalog " + std::string(origin) + " is invalid: " + why};
    };
    // The false argument turns off exceptions: bad JSON comes back as a discarded value, which has
    // to be tested before anything else.
    const json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) return fail("not JSON");
    if (!value.is_array()) return fail("not a list of models");
    std::vector<LocalModelDescriptor> descriptors;
    for (std::size_t index = 0; index < value.size(); ++index) {
        auto descriptor = decode(value[index]);
        // Entries are numbered from 1 in the message, so index 0 is reported as "entry 1".
        if (!descriptor) return fail("entry " + std::to_string(index + 1) + " lacks a field or has an unknown role");
        if (auto problem = problemOf(*descriptor)) return fail(*problem);
        descriptors.push_back(std::move(*descriptor));
    }
    return LocalModelCatalog(std::move(descriptors));
}

LocalModelCatalogResult loadLocalModelCatalog(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return LocalModelCatalogError{"Model catalog " + path.string() + " cannot be read"};
    std::ostringstream text;
    // An empty file adds no text and so ends in the "not JSON" error of the parser step.
    text << in.rdbuf();
    return parseLocalModelCatalog(text.str(), path.string());
}

std::variant<std::filesystem::path, LocalModelCatalogError> localModelCatalogPath() {
    // A variable that is set but empty counts as unset and leads to the built-in resource.
    if (const char* override = std::getenv("SORVANE_MODEL_CATALOG"); override && *override) {
        std::filesystem::path path(override);
        if (!path.is_absolute()) {
            return LocalModelCatalogError{"SORVANE_MODEL_CATALOG must be an absolute path, not " + path.string()};
        }
        return path;
    }
    return platform::resourcePath("models/catalog.json");
}

const LocalModelCatalogResult& sharedLocalModelCatalog() {
    // The static is initialised once, even with concurrent first callers. An error is kept just
    // like a catalog, so correcting the file or the variable takes effect only in a new process.
    static const LocalModelCatalogResult catalog = [] {
        auto path = localModelCatalogPath();
        if (auto* error = std::get_if<LocalModelCatalogError>(&path)) return LocalModelCatalogResult(*error);
        return loadLocalModelCatalog(std::get<std::filesystem::path>(path));
    }();
    return catalog;
}

// nlohmann's default object sorts its keys, so the text is in alphabetical key order, not field
// order. dump() throws if a string is not valid UTF-8.
std::string encodeLocalModelDescriptor(const LocalModelDescriptor& descriptor) { return encode(descriptor).dump(); }

std::optional<LocalModelDescriptor> decodeLocalModelDescriptor(std::string_view text) {
    const json value = json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    // problemOf() is not run here, so a negative size or a malformed revision still decodes.
    return decode(value);
}

}  // namespace sorvane::workspace
