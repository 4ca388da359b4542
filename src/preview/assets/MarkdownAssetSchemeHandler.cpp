/*
 * Connects WebKit's URI scheme callbacks to MarkdownAssetScheme. onRequest() finds the scheme
 * stored on the view, packs the request and a snapshot into a PendingRequest and hands it to a
 * GTask; serveInThread() fills in the reply on a worker, and finishOnMain() turns it into a WebKit
 * response. The GTask owns the PendingRequest throughout, so the steps pass it along without
 * locking. registerFor() has to run on a context before its pages can use the scheme, and attach()
 * on each view that is to get files.
 */
#include "preview/assets/MarkdownAssetSchemeHandler.h"

#include <gio/gunixinputstream.h>
#include <webkit/webkit.h>

#include <string>

namespace sorvane::preview::MarkdownAssetSchemeHandler {
namespace {

constexpr const char* kSchemeName = "md-asset";
constexpr const char* kRegisteredKey = "sorvane-md-asset-registered";
constexpr const char* kSchemeKey = "sorvane-md-asset-scheme";

// One request on its way: taken on the main thread, answered on a worker,
// finished back on the main thread.
struct PendingRequest {
    WebKitURISchemeRequest* request = nullptr;  // owned reference
    GWeakRef view;
    std::string uri;
    MarkdownAssetScheme::Snapshot snapshot;
    AssetReply reply = AssetRequestError::badURL;

    // Expects `view` to be initialised and `request` to be set; onRequest() does both before the
    // task takes ownership.
    ~PendingRequest() {
        g_weak_ref_clear(&view);
        g_object_unref(request);
    }
};

void deletePending(gpointer data) { delete static_cast<PendingRequest*>(data); }

void deleteScheme(gpointer data) { delete static_cast<std::shared_ptr<MarkdownAssetScheme>*>(data); }

// Frees one heap-held reference, not the bytes; the string goes when its last owner does.
void releaseBytes(gpointer data) { delete static_cast<std::shared_ptr<const std::string>*>(data); }

void finishWithError(WebKitURISchemeRequest* request, AssetRequestError error) {
    // Codes of GIO's own errors, so WebKit reports a load failure of the
    // matching kind.
    int code = G_IO_ERROR_INVALID_ARGUMENT;
    if (error == AssetRequestError::fileDoesNotExist) code = G_IO_ERROR_NOT_FOUND;
    if (error == AssetRequestError::notPermitted) code = G_IO_ERROR_PERMISSION_DENIED;
    // GError copies the message, so the temporary string may end with this statement.
    GError* gerror = g_error_new_literal(G_IO_ERROR, code, message(error).c_str());
    webkit_uri_scheme_request_finish_error(request, gerror);
    g_error_free(gerror);
}

// Borrows `stream`: the response takes its own reference, and the caller still releases the one it
// holds.
void finishWithStream(WebKitURISchemeRequest* request, GInputStream* stream, std::uint64_t length,
                      const std::string& mimeType) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, mimeType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mimeType.c_str());
    soup_message_headers_append(headers, "Content-Length", std::to_string(length).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// Runs on a worker thread, so it touches only the plain data in `pending`, never the request or
// the view. The TRUE result merely signals completion; success or failure is in `reply`.
void serveInThread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* pending = static_cast<PendingRequest*>(data);
    pending->reply = MarkdownAssetScheme::serve(pending->uri, pending->snapshot);
    g_task_return_boolean(task, TRUE);
}

void finishOnMain(GObject*, GAsyncResult* result, gpointer) {
    auto* pending = static_cast<PendingRequest*>(g_task_get_task_data(G_TASK(result)));
    GObject* view = static_cast<GObject*>(g_weak_ref_get(&pending->view));
    // A view that is gone no longer wants the answer.
    if (!view) return;
    // g_weak_ref_get() returned a strong reference, which would keep the view alive if it were not
    // dropped.
    g_object_unref(view);
    WebKitURISchemeRequest* request = pending->request;
    if (auto* error = std::get_if<AssetRequestError>(&pending->reply)) {
        finishWithError(request, *error);
    } else if (auto* vendor = std::get_if<VendorAsset>(&pending->reply)) {
        // The GBytes points straight into the cached string instead of copying it. This heap-held
        // shared_ptr keeps that string alive until the stream is done, when releaseBytes() deletes
        // it.
        auto* keep = new std::shared_ptr<const std::string>(vendor->bytes);
        GBytes* bytes = g_bytes_new_with_free_func((*keep)->data(), (*keep)->size(), releaseBytes, keep);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        finishWithStream(request, stream, vendor->bytes->size(), vendor->mimeType);
        g_object_unref(stream);
        g_bytes_unref(bytes);
    } else {
        auto& document = std::get<DocumentAsset>(pending->reply);
        // release() gives up the descriptor and TRUE makes the stream close it, so it has exactly
        // one owner.
        GInputStream* stream = g_unix_input_stream_new(document.file.fd.release(), TRUE);
        finishWithStream(request, stream, document.file.size, document.mimeType);
        g_object_unref(stream);
    }
}

void onRequest(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* scheme = view ? static_cast<std::shared_ptr<MarkdownAssetScheme>*>(g_object_get_data(G_OBJECT(view), kSchemeKey))
                        : nullptr;
    if (!scheme || !*scheme) {
        finishWithError(request, AssetRequestError::badURL);
        return;
    }
    auto* pending = new PendingRequest;
    pending->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    // GLib tracks a GWeakRef by its address, so a PendingRequest must stay where it was allocated
    // and never be copied or moved.
    g_weak_ref_init(&pending->view, view);
    pending->uri = webkit_uri_scheme_request_get_uri(request);
    // Taken now, on the main thread: if the owner changes folders while the worker runs, this
    // request still uses the old ones.
    pending->snapshot = (*scheme)->snapshot();
    GTask* task = g_task_new(nullptr, nullptr, finishOnMain, nullptr);
    g_task_set_task_data(task, pending, deletePending);
    g_task_run_in_thread(task, serveInThread);
    // The running task holds its own reference, so this one can go.
    g_object_unref(task);
}

}  // namespace

void registerFor(WebKitWebContext* context) {
    // The mark sits on the context itself, so each context is registered separately.
    if (g_object_get_data(G_OBJECT(context), kRegisteredKey)) return;
    webkit_web_context_register_uri_scheme(context, kSchemeName, onRequest, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kSchemeName);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kSchemeName);
    g_object_set_data(G_OBJECT(context), kRegisteredKey, GINT_TO_POINTER(1));
}

void attach(WebKitWebView* webView, std::shared_ptr<MarkdownAssetScheme> scheme) {
    // Object data stores a bare pointer, so the shared_ptr is boxed on the heap. GLib calls
    // deleteScheme() on the old box when a new one replaces it or the view is finalized.
    g_object_set_data_full(G_OBJECT(webView), kSchemeKey, new std::shared_ptr<MarkdownAssetScheme>(std::move(scheme)),
                           deleteScheme);
}

}  // namespace sorvane::preview::MarkdownAssetSchemeHandler
