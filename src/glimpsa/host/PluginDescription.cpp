/*
 * Finds the plug-in for a file by comparing the file's content type with the types listed in
 * ".plugin" key files. pluginFolders says where to look, and pluginForFile reads each description
 * there through readPluginDescription until one fits. No library is loaded here; a description
 * only yields the path to it.
 */
#include "glimpsa/host/PluginDescription.h"

#include "platform/files/UniqueFd.h"

#include <gio/gio.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <system_error>

namespace sorvane::glimpsa::host {
namespace {

constexpr const char* kGroup = "Glimpsa Plugin";

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};

// Takes over a GLib string and frees it. Null, as GLib returns for a missing key, becomes an empty
// string.
std::string takeString(gchar* text)
{
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// The content type of a file by its name and first bytes. Only a regular
// file is sniffed: opening a FIFO would wait for a writer for good, and
// reading a device might never end; others go by their name alone.
std::string contentTypeOf(const std::filesystem::path& file)
{
    std::string head(4096, '\0');
    std::size_t length = 0;
    // The kind of file is known only after opening, so the flags must suit any kind: O_NONBLOCK
    // keeps a FIFO from blocking the open, and O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info {};
    // Asks the open descriptor rather than the path, so the file checked is the file read.
    if (fd.valid() && ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
        ssize_t count = 0;
        do count = ::read(fd.get(), head.data(), head.size());
        while (count < 0 && errno == EINTR);
        if (count > 0) length = static_cast<std::size_t>(count);
    }
    return takeString(g_content_type_guess(file.filename().c_str(), reinterpret_cast<const guchar*>(head.data()),
                                           length, nullptr));
}

}  // namespace

// Missing keys are not errors at first: they come out as empty strings or 0, and one check further
// down refuses those that are required. AbiVersion and AppGroup may be absent.
std::optional<PluginDescription> readPluginDescription(const std::filesystem::path& keyFile, std::string& error)
{
    std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
    GError* failure = nullptr;
    if (!g_key_file_load_from_file(file.get(), keyFile.c_str(), G_KEY_FILE_NONE, &failure)) {
        error = "Could not read the plug-in description “" + keyFile.string() + "”: " + failure->message;
        g_error_free(failure);
        return std::nullopt;
    }
    PluginDescription description;
    description.id = takeString(g_key_file_get_string(file.get(), kGroup, "Id", nullptr));
    const std::string library = takeString(g_key_file_get_string(file.get(), kGroup, "Library", nullptr));
    description.abiVersion =
        static_cast<unsigned>(g_key_file_get_uint64(file.get(), kGroup, "AbiVersion", nullptr));
    description.appGroup = takeString(g_key_file_get_string(file.get(), kGroup, "AppGroup", nullptr));
    gsize count = 0;
    if (gchar** types = g_key_file_get_string_list(file.get(), kGroup, "MimeType", &count, nullptr)) {
        // Empty entries are dropped, so a list with nothing but separators counts as lacking its
        // MimeType.
        for (gsize i = 0; i < count; ++i)
            if (*types[i]) description.mimeTypes.emplace_back(types[i]);
        g_strfreev(types);
    }
    if (description.id.empty() || library.empty() || description.mimeTypes.empty()) {
        error = "The plug-in description “" + keyFile.string() + "” lacks its Id, Library or MimeType.";
        return std::nullopt;
    }
    // front() needs the emptiness check above. With "/p/a.plugin", the name "libx.so" becomes
    // "/p/libx.so", while "../libx.so" and ".." are refused.
    if (library.find('/') != std::string::npos || library.front() == '.') {
        error = "The plug-in description “" + keyFile.string() + "” names a library outside its folder.";
        return std::nullopt;
    }
    description.library = keyFile.parent_path() / library;
    return description;
}

std::vector<std::filesystem::path> pluginFolders()
{
    std::vector<std::filesystem::path> folders;
    // A variable that is set but empty gives no folders at all; the defaults apply only when it is
    // unset.
    if (const char* path = std::getenv("GLIMPSA_PLUGIN_PATH")) {
        std::string_view rest = path;
        // "/a::/b" gives "/a" and "/b": the empty entry between the colons is skipped, and the
        // last entry ends the loop because no colon follows.
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (!entry.empty()) folders.emplace_back(entry);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        return folders;
    }
    std::error_code failed;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", failed);
    // A host at "/opt/x/bin/host" looks in "/opt/x/lib/sorvane/glimpsa".
    if (!failed) folders.push_back(self.parent_path().parent_path() / "lib" / "sorvane" / "glimpsa");
#ifdef GLIMPSA_INSTALLED_PLUGIN_DIR
    // An installed host may already have arrived at this folder, which is then not searched twice.
    if (folders.empty() || folders.front() != GLIMPSA_INSTALLED_PLUGIN_DIR) folders.emplace_back(GLIMPSA_INSTALLED_PLUGIN_DIR);
#endif
    return folders;
}

// Earlier folders win. Within one folder the directory's own order decides, and that order is
// unspecified.
std::optional<PluginDescription> pluginForFile(const std::filesystem::path& file,
                                               const std::vector<std::filesystem::path>& folders, std::string& error)
{
    const std::string type = contentTypeOf(file);
    std::string firstProblem;
    for (const auto& folder : folders) {
        std::error_code failed;
        // With an error code, a folder that cannot be opened gives an empty range and is passed
        // over.
        for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
            if (entry.path().extension() != ".plugin") continue;
            std::string problem;
            auto description = readPluginDescription(entry.path(), problem);
            if (!description) {
                // A bad description doesn't stop the search. The first problem is kept and
                // reported only if no plug-in fits.
                if (firstProblem.empty()) firstProblem = problem;
                continue;
            }
            // Subtypes match too, so a plug-in listing "text/plain" also takes a "text/markdown"
            // file.
            for (const auto& mime : description->mimeTypes)
                if (g_content_type_is_mime_type(type.c_str(), mime.c_str())) return description;
        }
    }
    error = firstProblem.empty() ? "No preview plug-in shows files of type “" + type + "” (" + file.string() + ")."
                                 : firstProblem;
    return std::nullopt;
}

}  // namespace sorvane::glimpsa::host
