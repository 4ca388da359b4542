/*
 * Converts between file URLs and local paths through GLib, handling the fragment separately so
 * that the path and the fragment are each decoded or escaped on their own.
 */
#include "document/core/FileURLFragment.h"

#include "platform/text/PercentDecoding.h"

#include <glib.h>

#include <memory>

namespace sorvane::document {

namespace {

using GString = std::unique_ptr<gchar, decltype(&g_free)>;

}  // namespace

std::optional<FileURLTarget> fileURLTarget(std::string_view url) {
    const auto hash = url.find('#');
    const std::string withoutFragment(url.substr(0, hash));
    GError* error = nullptr;
    gchar* host = nullptr;
    GString file(g_filename_from_uri(withoutFragment.c_str(), &host, &error), &g_free);
    GString hostName(host, &g_free);
    if (error) g_error_free(error);
    if (!file) return std::nullopt;
    if (hostName && std::string_view(hostName.get()) != "localhost") return std::nullopt;
    FileURLTarget target{std::filesystem::path(file.get()), std::nullopt};
    if (hash != std::string_view::npos) {
        auto fragment = platform::percentDecodedUtf8(url.substr(hash + 1));
        if (fragment && !fragment->empty()) target.fragment = std::move(*fragment);
    }
    return target;
}

std::string fileURLString(const std::filesystem::path& file, const std::optional<std::string>& fragment) {
    GString uri(g_filename_to_uri(file.c_str(), nullptr, nullptr), &g_free);
    std::string text = uri ? uri.get() : "file://" + file.string();
    if (fragment) {
        // TRUE leaves valid UTF-8 letters unescaped, so "é b" becomes "é%20b".
        GString escaped(g_uri_escape_string(fragment->c_str(), nullptr, TRUE), &g_free);
        text += "#";
        text += escaped.get();
    }
    return text;
}

}  // namespace sorvane::document
