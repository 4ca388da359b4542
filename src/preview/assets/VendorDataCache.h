#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace sorvane::preview {

/// The bytes of page-library files, read once and kept for the process:
/// every page that needs a library gets it from memory. Thread-safe.
class VendorDataCache {
public:
    /// The one cache of the process, shared by every asset scheme.
    static VendorDataCache& shared();

    /// The file's bytes: from memory when read before, else read now and
    /// kept. Null when the file cannot be read (nothing is kept then).
    std::shared_ptr<const std::string> bytes(const std::filesystem::path& file);

private:
    std::mutex mutex_;
    std::map<std::filesystem::path, std::shared_ptr<const std::string>> entries_;
};

}  // namespace sorvane::preview
