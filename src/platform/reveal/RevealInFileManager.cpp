/*
 * Asks the file manager over the session bus to show a file, and opens the file's folder when that
 * fails. One heap-allocated RevealRequest travels through the chain: each asynchronous call
 * releases it to GIO as user data, and the callback takes it back into a unique_ptr, so it has one
 * owner at a time. Each path through the chain ends in one call of finish.
 */
#include "platform/reveal/RevealInFileManager.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace sorvane::platform {
namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
// A file manager that has to start first may take a while to answer.
constexpr int kCallTimeoutMs = 10000;

struct RevealRequest {
    std::string fileURI;
    std::string folderURI;
    std::function<void(RevealOutcome)> done;

    void finish(RevealOutcome outcome) {
        // Calling an empty std::function would throw, and callers may leave the callback out.
        if (done) done(outcome);
    }
};

// Gives an empty string when no URI can be made; the callers test for that instead of an error.
std::string uriOf(const std::filesystem::path& path) {
    GError* error = nullptr;
    char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return {};
    }
    std::string out = uri;
    g_free(uri);
    return out;
}

void folderOpened(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
    GError* error = nullptr;
    const bool opened = g_app_info_launch_default_for_uri_finish(result, &error);
    if (error) {
        g_warning("Could not open the folder %s: %s", request->folderURI.c_str(), error->message);
        g_clear_error(&error);
    }
    request->finish(opened ? RevealOutcome::folderOpened : RevealOutcome::failed);
}

void openFolder(std::unique_ptr<RevealRequest> request) {
    if (request->folderURI.empty()) {
        request->finish(RevealOutcome::failed);
        return;
    }
    // Copied beforehand because the order in which call arguments are evaluated is unspecified,
    // and request is null after release().
    const std::string uri = request->folderURI;
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, folderOpened, request.release());
}

void showItemsAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealRequest> request(static_cast<RevealRequest*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply) {
        g_variant_unref(reply);
        request->finish(RevealOutcome::shownInFileManager);
        return;
    }
    // Mostly "no file manager owns the name"; any other failure gets the
    // same fallback, so the user still sees the file's place.
    g_clear_error(&error);
    openFolder(std::move(request));
}

}  // namespace

void revealInFileManager(const std::filesystem::path& file, std::function<void(RevealOutcome)> done) {
    // A URI needs an absolute path. Normalizing also makes parent_path() the real folder name:
    // "/a/b/../c.txt" becomes "/a/c.txt" with the parent "/a".
    const auto absolute = std::filesystem::absolute(file).lexically_normal();
    auto request = std::make_unique<RevealRequest>(
        RevealRequest{uriOf(absolute), uriOf(absolute.parent_path()), std::move(done)});
    GError* error = nullptr;
    // Without a file URI the bus is skipped, but the folder may still be opened.
    GDBusConnection* bus = request->fileURI.empty() ? nullptr : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    if (!bus) {
        openFolder(std::move(request));
        return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", request->fileURI.c_str());
    // g_variant_new consumes the builder and the call takes the floating tuple, so neither is
    // freed here.
    g_dbus_connection_call(bus, kFileManagerName, kFileManagerPath, kFileManagerName, "ShowItems",
                           g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                           nullptr, showItemsAnswered, request.release());
    // Drops this function's reference only; the pending call holds its own.
    g_object_unref(bus);
}

}  // namespace sorvane::platform
