/*
 * Decides whether a link or local file from a document may be opened, asking the user in a modal
 * dialog where needed. A request first passes the checks that can end it early, then a dialog is
 * built and shown, and the response handler closes it before acting on the answer. What the
 * handler needs travels with the dialog in a heap object owned by the signal connection. One
 * file-wide pointer tracks the dialog shown last, and it is cleared when that dialog goes away.
 */
#include "preview/interaction/ExternalLinkApprovalDialog.h"

#include "platform/l10n/Localization.h"
#include "render/links/LinkApproval.h"

#include <gtk/gtk.h>

namespace sorvane::preview::interaction {
namespace {

// GtkMessageDialog is the standard alert of GTK 4.8 (GtkAlertDialog came
// with 4.10).
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

GtkWidget* gCurrent = nullptr;

// Replaces the first "%@" only and leaves a format without one unchanged. With the value "tel",
// "Allow all %@: links" becomes "Allow all tel: links".
std::string replacingPlaceholder(std::string format, const std::string& value) {
    if (auto at = format.find("%@"); at != std::string::npos) format.replace(at, 2, value);
    return format;
}

constexpr int response(render::LinkApprovalResponse value) { return static_cast<int>(value); }

// What a response handler needs after the opening call has returned. A link request leaves `file`
// empty, a file request leaves `url` empty and `approvals` null, and the notice about a missing
// application fills in nothing.
struct Pending {
    std::string url;
    std::filesystem::path file;
    std::shared_ptr<platform::UserDefaults> approvals;
    std::shared_ptr<DesktopLauncher> launcher;
};

// The message goes through "%s" because GTK reads this argument as a printf format, and an
// application name may contain a percent sign.
GtkWidget* makeDialog(GtkWindow* window, GtkMessageType type, const std::string& message) {
    GtkWidget* dialog = gtk_message_dialog_new(window, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               type, GTK_BUTTONS_NONE, "%s", message.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    return dialog;
}

// Takes ownership of `pending`: GObject runs the deleter when the signal connection is released,
// so it is freed even if the dialog is destroyed without an answer.
void show(GtkWidget* dialog, GCallback onResponse, Pending* pending) {
    gCurrent = dialog;
    g_signal_connect_data(dialog, "response", onResponse, pending,
                          [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
    // Covers a dialog that goes away without a response, such as one destroyed with its parent
    // window. The comparison keeps an old dialog from clearing the pointer to a newer one.
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                         if (gCurrent == widget) gCurrent = nullptr;
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

void close(GtkDialog* dialog) {
    if (gCurrent == GTK_WIDGET(dialog)) gCurrent = nullptr;
    gtk_window_destroy(GTK_WINDOW(dialog));
}

void onLinkResponse(GtkDialog* dialog, int answer, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    // Copies are taken before closing, because destroying the dialog can release the signal
    // connection and `pending` with it.
    const auto url = pending->url;
    auto approvals = pending->approvals;
    auto launcher = pending->launcher;
    close(dialog);
    // Closing the window by other means yields one of GTK's own response codes, so everything but
    // the two approving answers stops here. The cast below relies on this filter.
    if (answer != response(render::LinkApprovalResponse::allow) &&
        answer != response(render::LinkApprovalResponse::alwaysAllow))
        return;
    // The lambda borrows `launcher` by reference, so it must not be called after this function
    // returns.
    render::handleLinkApprovalResponse(static_cast<render::LinkApprovalResponse>(answer), url, approvals.get(),
                                       [&](std::string_view allowed) { launcher->openURI(std::string(allowed)); });
}

// Follows the same copy, close, act order as onLinkResponse, but has just one approving answer and
// stores nothing.
void onFileResponse(GtkDialog* dialog, int answer, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    const auto file = pending->file;
    auto launcher = pending->launcher;
    close(dialog);
    if (answer == response(render::LinkApprovalResponse::allow)) launcher->openFile(file);
}

void showNoApplication(GtkWindow* window, const std::string& url) {
    GtkWidget* dialog = makeDialog(window, GTK_MESSAGE_WARNING, SV_L10N("No application can open this link", "External link"));
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", url.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), SV_L10N("OK", "External link").c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // The handler ignores which response arrived, so pressing OK and closing the window end the
    // same way. The empty Pending merely satisfies show, which deletes what it is given.
    show(dialog, G_CALLBACK(+[](GtkDialog* d, int, gpointer) { close(d); }), new Pending{});
}

// Builds the part shared by link and file questions; the caller adds the secondary text and any
// further button, then calls show. Cancel is the default response, so pressing Return does not
// open anything by accident.
GtkWidget* makeQuestion(GtkWindow* window, const std::string& application) {
    GtkWidget* dialog = makeDialog(
        window, GTK_MESSAGE_QUESTION,
        replacingPlaceholder(SV_L10N("Allow this document to open “%@”?", "External link"), application));
    gtk_dialog_add_button(GTK_DIALOG(dialog), SV_L10N("Cancel", "External link").c_str(),
                          response(render::LinkApprovalResponse::cancel));
    gtk_dialog_add_button(GTK_DIALOG(dialog), SV_L10N("Allow", "External link").c_str(),
                          response(render::LinkApprovalResponse::allow));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), response(render::LinkApprovalResponse::cancel));
    return dialog;
}

}  // namespace

bool ExternalLinkApprovalDialog::windowShowsSheet(GtkWindow* window) {
    if (!window) return false;
    GListModel* toplevels = gtk_window_get_toplevels();
    const guint count = g_list_model_get_n_items(toplevels);
    for (guint i = 0; i < count; ++i) {
        // The list model returns a new reference, which is dropped before either way out of the
        // loop body.
        auto* other = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        // A modal window that is hidden does not count, nor does a visible transient window that
        // is not modal.
        const bool sheet = other != window && gtk_window_get_transient_for(other) == window &&
                           gtk_window_get_modal(other) && gtk_widget_get_visible(GTK_WIDGET(other));
        g_object_unref(other);
        if (sheet) return true;
    }
    return false;
}

void ExternalLinkApprovalDialog::openExternalLinkWithApproval(const std::string& url, GtkWindow* window,
                                                              std::shared_ptr<platform::UserDefaults> approvals,
                                                              std::shared_ptr<DesktopLauncher> launcher) {
    // The scheme decision comes before the check for an open dialog, so a link that needs no
    // question opens even while the window shows one.
    switch (render::linkSchemeDecision(url, approvals.get())) {
    case render::LinkSchemeDecision::blocked: return;
    case render::LinkSchemeDecision::open: launcher->openURI(url); return;
    case render::LinkSchemeDecision::ask: break;
    }
    if (windowShowsSheet(window)) return;
    // The application is looked up before asking, since the question names it and would be
    // pointless without one.
    auto application = launcher->applicationNameForURI(url);
    if (!application) {
        showNoApplication(window, url);
        return;
    }
    GtkWidget* dialog = makeQuestion(window, *application);
    // The address shows what the document is about to hand over.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", url.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), SV_L10N("Always Allow", "External link").c_str(),
                          response(render::LinkApprovalResponse::alwaysAllow));
    GtkWidget* always = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog),
                                                           response(render::LinkApprovalResponse::alwaysAllow));
    const std::string tip = replacingPlaceholder(
        SV_L10N("Allow all %@: links in documents and Glimpsa.", "External link"), render::linkScheme(url));
    gtk_widget_set_tooltip_text(always, tip.c_str());
    // `launcher` is moved only here, after its last use for the name lookup.
    show(dialog, G_CALLBACK(onLinkResponse), new Pending{url, {}, std::move(approvals), std::move(launcher)});
}

// No stored decision is consulted, so a file is asked about on each request.
void ExternalLinkApprovalDialog::openLocalFileWithApproval(const std::filesystem::path& file, GtkWindow* window,
                                                           std::shared_ptr<DesktopLauncher> launcher) {
    if (windowShowsSheet(window)) return;
    auto application = launcher->applicationNameForFile(file);
    if (!application) {
        gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
        // A path without a URI form, such as a relative one, is shown as it is. The text is copied
        // into a std::string for the call, so `uri` can be freed right after.
        showNoApplication(window, uri ? uri : file.string());
        g_free(uri);
        return;
    }
    GtkWidget* dialog = makeQuestion(window, *application);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", file.c_str());
    show(dialog, G_CALLBACK(onFileResponse), new Pending{{}, file, nullptr, std::move(launcher)});
}

GtkWidget* ExternalLinkApprovalDialog::current() { return gCurrent; }

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace sorvane::preview::interaction
