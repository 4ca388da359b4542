/*
 * Gives the image paste flow its access to the desktop: reading a picture from the clipboard,
 * placing a reference in the editor, and asking for a folder or a name. These calls report through
 * callbacks, and a weak copy of alive_ travels with each pending operation so that late results
 * don't reach a destroyed window object. State for the C callbacks lives on the heap and is freed
 * by the last callback or by the signal's destroy notify. Pictures reach the caller as PNG bytes,
 * whatever format the clipboard offered.
 */
#include "document/DocumentWindowImages.h"

#include "document/DocumentWindowController.h"
#include "document/NativeFileChooser.h"
#include "editor/core/EditorDecoders.h"
#include "editor/core/EditorPageCalls.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit/webkit.h>

#include <cstring>

namespace sorvane::document {
namespace {

// GtkMessageDialog and GtkFileChooserNative are the dialogs of GTK 4.8
// (GtkAlertDialog and GtkFileDialog came with 4.10).
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

using ClipboardImage = editor::ClipboardImage;

// One clipboard request, allocated in readClipboardImage() and handed from callback to callback as
// a plain pointer. Each path must end in exactly one call of the static finish(), which frees it.
struct ClipboardRead {
    std::weak_ptr<char> alive;
    std::function<void(ClipboardImage)> reply;

    void finish(ClipboardImage image) {
        if (!alive.expired() && reply) reply(std::move(image));
    }
    // Takes ownership of the request. Bytes are reported as a PNG; no bytes mean that a picture
    // was offered but could not be read, which differs from the clipboard having none.
    static void finish(ClipboardRead* read, std::optional<std::string> png) {
        std::unique_ptr<ClipboardRead> owned(read);
        owned->finish(png ? ClipboardImage{ClipboardImage::Kind::png, std::move(*png)}
                          : ClipboardImage{ClipboardImage::Kind::unreadable, {}});
    }
};

// Takes over the caller's reference and releases it. Empty data counts as no data. The copy is
// made with an explicit size, because picture bytes contain zeros.
std::optional<std::string> bytesOf(GBytes* bytes) {
    if (!bytes) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string copy(data ? data : "", data ? size : 0);
    g_bytes_unref(bytes);
    if (copy.empty()) return std::nullopt;
    return copy;
}

// Accepts a texture from within the application or any MIME type that starts with "image/":
// "image/jpeg" matches on its first six characters, "text/html" does not.
bool offersPicture(GdkContentFormats* formats) {
    if (gdk_content_formats_contain_gtype(formats, GDK_TYPE_TEXTURE)) return true;
    gsize count = 0;
    const char* const* types = gdk_content_formats_get_mime_types(formats, &count);
    for (gsize i = 0; i < count; ++i)
        if (std::strncmp(types[i], "image/", 6) == 0) return true;
    return false;
}

// Works in two asynchronous steps: the clipboard opens a stream, then the stream is copied into
// memory. The same request pointer goes through both.
void readPNGBytes(GdkClipboard* clipboard, ClipboardRead* read) {
    static const char* kTypes[] = {"image/png", nullptr};
    gdk_clipboard_read_async(
        clipboard, kTypes, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* read = static_cast<ClipboardRead*>(data);
            GInputStream* input = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
            if (!input) {
                ClipboardRead::finish(read, std::nullopt);
                return;
            }
            GOutputStream* output = g_memory_output_stream_new_resizable();
            // Both streams are closed at the end of the copy; the memory stream has to be closed
            // before its bytes can be stolen.
            g_output_stream_splice_async(
                output, input,
                static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                      G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                G_PRIORITY_DEFAULT, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    auto* output = G_OUTPUT_STREAM(source);
                    const gssize written = g_output_stream_splice_finish(output, result, nullptr);
                    std::optional<std::string> png;
                    // The splice returns -1 on failure and 0 for an empty stream; both leave png
                    // empty, which is reported as unreadable.
                    if (written > 0)
                        png = bytesOf(g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(output)));
                    g_object_unref(output);
                    ClipboardRead::finish(static_cast<ClipboardRead*>(data), std::move(png));
                },
                read);
            // The running splice holds its own reference to the input, so this one can be released
            // straight away.
            g_object_unref(input);
        },
        read);
}

// Lets GDK decode the picture and encodes the texture as PNG again. A null texture means that
// decoding failed and ends as unreadable.
void readTextureAsPNG(GdkClipboard* clipboard, ClipboardRead* read) {
    gdk_clipboard_read_texture_async(
        clipboard, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            GdkTexture* texture = gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(source), result, nullptr);
            std::optional<std::string> png;
            if (texture) {
                png = bytesOf(gdk_texture_save_to_png_bytes(texture));
                g_object_unref(texture);
            }
            ClipboardRead::finish(static_cast<ClipboardRead*>(data), std::move(png));
        },
        read);
}

// State of an open rename dialog. The entry belongs to the dialog, so it may be read only until
// the dialog is destroyed.
struct DialogAnswer {
    std::weak_ptr<char> alive;
    std::function<void(std::optional<std::string>)> answer;
    GtkWidget* entry = nullptr;
};

}  // namespace

// Passes itself to the paste flow as the port for clipboard, editor and dialogs. The session and
// both ports are taken by reference and have to outlive this object.
DocumentWindowImages::DocumentWindowImages(DocumentWindowController& window, editor::EditSession& session,
                                           editor::EditSessionWindowPort& windowPort,
                                           editor::EditSessionPromptPort& prompts)
    : window_(window), images_({session, windowPort, prompts, *this}) {}

DocumentWindowImages::~DocumentWindowImages() { alive_.reset(); }

// Runs the job on a later turn of the main loop, or not at all if this object is gone by then.
void DocumentWindowImages::later(std::function<void()> job) {
    Glib::signal_idle().connect_once([alive = std::weak_ptr<char>(alive_), job = std::move(job)] {
        if (!alive.expired()) job();
    });
}

void DocumentWindowImages::readClipboardImage(std::function<void(ClipboardImage)> reply) {
    GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window_.window().gobj()));
    GdkContentFormats* formats = gdk_clipboard_get_formats(clipboard);
    if (!offersPicture(formats)) {
        // The answer is known already but still deferred, so that callers get their reply after
        // this method has returned, as with a real read.
        later([reply = std::move(reply)] { reply({ClipboardImage::Kind::none, {}}); });
        return;
    }
    auto* read = new ClipboardRead{alive_, std::move(reply)};
    // PNG data is taken as it is; any other picture is decoded and saved as PNG.
    if (gdk_content_formats_contain_mime_type(formats, "image/png")) {
        readPNGBytes(clipboard, read);
    } else {
        readTextureAsPNG(clipboard, read);
    }
}

void DocumentWindowImages::insertIntoEditor(const std::string& text, std::int64_t from, std::int64_t to,
                                            std::function<void(bool)> reply) {
    // A new picture can take the name of one the pages showed before (renamed
    // or deleted since), and the pages keep loaded files by address: they
    // drop what they loaded first, so that the reference shows the new file.
    struct Forgetting {
        std::weak_ptr<char> alive;
        DocumentWindowImages* images;
        std::string text;
        std::int64_t from, to;
        std::function<void(bool)> reply;
    };
    // Carries its own copy of the text, since the caller's reference may be gone when the cache
    // has been cleared. The callback below takes ownership and frees it on both paths.
    auto* forgetting = new Forgetting{alive_, this, text, from, to, std::move(reply)};
    WebKitWebsiteDataManager* data = webkit_network_session_get_website_data_manager(webkit_network_session_get_default());
    // A time span of 0 clears entries of any age; only the memory cache is touched.
    webkit_website_data_manager_clear(
        data, WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer pointer) {
            std::unique_ptr<Forgetting> forgetting(static_cast<Forgetting*>(pointer));
            // The result is not looked at: the insertion goes on even when clearing failed.
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            // Without the window no page takes the reference, and the file goes.
            if (forgetting->alive.expired()) {
                forgetting->reply(false);
            } else {
                forgetting->images->insertNow(forgetting->text, forgetting->from, forgetting->to,
                                              std::move(forgetting->reply));
            }
        },
        forgetting);
}

// Checks edit mode again, because it may have ended while the cache was being cleared. The reply
// is true only when the page confirms the insertion.
void DocumentWindowImages::insertNow(const std::string& text, std::int64_t from, std::int64_t to,
                                     std::function<void(bool)> reply) {
    auto& split = window_.splitViewController();
    auto* editor = split.isEditing() ? split.cachedEditorViewController() : nullptr;
    if (!editor) {
        later([reply = std::move(reply)] { reply(false); });
        return;
    }
    editor->evaluate(editor::insertTextAtCall(text, from, to), [reply = std::move(reply)](std::optional<std::string> json) {
        // Parses without exceptions: malformed JSON gives a discarded value, which is answered
        // with false, and so keeps an exception out of the page callback.
        const auto value = json ? nlohmann::json::parse(*json, nullptr, false) : nlohmann::json();
        reply(!value.is_discarded() && editor::decodeEditorBoolean(value));
    });
}

// Opens the chooser at the given folder. The GFile is needed only for that call and released right
// after; the chooser goes to showNativeFileChooser() with the token and the answer.
void DocumentWindowImages::presentFolderPanel(const std::filesystem::path& folder, const std::string& message,
                                              std::function<void(std::optional<std::filesystem::path>)> answer) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        message.c_str(), GTK_WINDOW(window_.presentingWindow().gobj()), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), FALSE);
    GFile* start = g_file_new_for_path(folder.c_str());
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start, nullptr);
    g_object_unref(start);
    showNativeFileChooser(chooser, alive_, std::move(answer));
}

void DocumentWindowImages::presentRenameAlert(editor::ImageRenameAlert alert,
                                              std::function<void(std::optional<std::string>)> answer) {
    // The text is passed through "%s" so that a percent sign in a file name is shown and not read
    // as a format.
    GtkWidget* dialog = gtk_message_dialog_new(
        GTK_WINDOW(window_.presentingWindow().gobj()), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", alert.messageText.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.informativeText.c_str());
    // The alert names its default button first; this desktop puts it last,
    // on the right, with the others before it.
    for (std::size_t i = alert.buttons.size(); i-- > 0;) {
        GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[i].c_str(), static_cast<int>(i));
        if (i == 0) gtk_widget_add_css_class(button, "suggested-action");
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    GtkWidget* entry = gtk_entry_new();
    gtk_editable_set_text(GTK_EDITABLE(entry), alert.name.c_str());
    // Enter in the entry activates the default response 0, the same as pressing the first button.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_widget_set_size_request(entry, 300, 24);
    gtk_box_append(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), entry);
    gtk_widget_add_css_class(dialog, "image-rename-alert");
    auto* pending = new DialogAnswer{alive_, std::move(answer), entry};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
            auto* pending = static_cast<DialogAnswer*>(data);
            std::optional<std::string> name;
            // Only response 0 takes the name. Other buttons, and closing the dialog, which gives a
            // negative response, answer with no name.
            if (response == 0) name = gtk_editable_get_text(GTK_EDITABLE(pending->entry));
            // Everything still needed is taken out of `pending` first: destroying the dialog drops
            // the signal connection, whose destroy notify deletes it. That notify also frees it
            // when the dialog goes with its parent and no response ever came.
            auto answer = std::move(pending->answer);
            const bool alive = !pending->alive.expired();
            gtk_window_destroy(GTK_WINDOW(dialog));
            if (alive && answer) answer(std::move(name));
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<DialogAnswer*>(data); }, GConnectFlags(0));
    gtk_window_set_focus(GTK_WINDOW(dialog), entry);
    gtk_window_present(GTK_WINDOW(dialog));
}

// Needs neither token nor state on the heap, since the handler touches only the dialog it is
// given.
void DocumentWindowImages::presentError(const std::string& message) {
    GtkWidget* dialog = gtk_message_dialog_new(
        GTK_WINDOW(window_.presentingWindow().gobj()), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", message.c_str());
    gtk_widget_add_css_class(dialog, "image-paste-error");
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int, gpointer) {
                         gtk_window_destroy(GTK_WINDOW(dialog));
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace sorvane::document
