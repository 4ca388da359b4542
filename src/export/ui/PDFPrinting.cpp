#include "export/ui/PDFPrinting.h"

#include "platform/files/AtomicFile.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <memory>
#include <random>
#include <system_error>

#include <sys/stat.h>

namespace sorvane::exporting {

namespace {

// GTK's file printer: it prints without a dialog and without a print server.
// GTK names it in the user's language.
const char* filePrinterName()
{
    return g_dgettext("gtk40", "Print to File");
}

struct Job {
    std::filesystem::path temporary;
    std::filesystem::path destination;
    std::function<void(std::optional<ExportError>)> done;
    std::optional<ExportError> failure;
};

std::filesystem::path temporaryBeside(const std::filesystem::path& destination)
{
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", random());
    return platform::temporaryPathBeside(destination, suffix);
}

// A PDF put in place of an existing file keeps that file's permissions, as
// the other writers' files do.
void keepModeOf(const std::filesystem::path& existing, const std::filesystem::path& replacement)
{
    struct stat info {};
    if (::stat(existing.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::chmod(replacement.c_str(), info.st_mode & 07777);
}

// GTK's file printer lists each file it wrote among the desktop's recent
// files, once it has looked up the file's type in the background, some time
// after the print has finished. The hidden file the PDF is printed into
// first is nothing to reopen: it is taken out again as soon as it is listed.
// Where GTK lists nothing (recent files switched off) the watch gives up.
class RecentTemporaryRemoval {
public:
    static void start(const std::filesystem::path& temporary)
    {
        gchar* uri = g_filename_to_uri(temporary.c_str(), nullptr, nullptr);
        if (!uri) return;
        auto* removal = new RecentTemporaryRemoval(uri);
        g_free(uri);
        removal->changed_ = g_signal_connect(removal->manager_, "changed", G_CALLBACK(&RecentTemporaryRemoval::onChanged),
                                             removal);
        removal->timeout_ = g_timeout_add_seconds(120, &RecentTemporaryRemoval::onTimeout, removal);
    }

private:
    explicit RecentTemporaryRemoval(std::string uri)
        : manager_(GTK_RECENT_MANAGER(g_object_ref(gtk_recent_manager_get_default()))), uri_(std::move(uri))
    {
    }

    ~RecentTemporaryRemoval()
    {
        g_signal_handler_disconnect(manager_, changed_);
        if (timeout_) g_source_remove(timeout_);
        g_object_unref(manager_);
    }

    static void onChanged(GtkRecentManager* manager, gpointer data)
    {
        auto* removal = static_cast<RecentTemporaryRemoval*>(data);
        if (!gtk_recent_manager_has_item(manager, removal->uri_.c_str())) return;
        gtk_recent_manager_remove_item(manager, removal->uri_.c_str(), nullptr);
        delete removal;
    }

    static gboolean onTimeout(gpointer data)
    {
        auto* removal = static_cast<RecentTemporaryRemoval*>(data);
        removal->timeout_ = 0;
        delete removal;
        return G_SOURCE_REMOVE;
    }

    GtkRecentManager* manager_;
    std::string uri_;
    gulong changed_ = 0;
    guint timeout_ = 0;
};

}  // namespace

void printToPDF(WebKitWebView* view, GtkPageSetup* pageSetup, const std::filesystem::path& destination,
                std::function<void(std::optional<ExportError>)> done)
{
    // A symbolic link at the destination stays and names the new PDF.
    const auto target = platform::writeTargetOf(destination);
    auto* job = new Job{temporaryBeside(target), target, std::move(done), std::nullopt};
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, filePrinterName());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gchar* uri = g_filename_to_uri(job->temporary.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(settings);
    GtkPageSetup* setup = pageSetup ? gtk_page_setup_copy(pageSetup) : gtk_page_setup_new();
    webkit_print_operation_set_page_setup(operation, setup);
    g_object_unref(setup);

    g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                         static_cast<Job*>(data)->failure = ExportError{error ? error->message : ""};
                     }),
                     job);
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
                         // A failed operation may finish twice: the job ends at the first.
                         g_signal_handlers_disconnect_by_data(operation, data);
                         std::unique_ptr<Job> job(static_cast<Job*>(data));
                         std::error_code error;
                         if (!job->failure) {
                             keepModeOf(job->destination, job->temporary);
                             std::filesystem::rename(job->temporary, job->destination, error);
                             if (error) job->failure = ExportError{error.message()};
                         }
                         if (job->failure) std::filesystem::remove(job->temporary, error);
                         RecentTemporaryRemoval::start(job->temporary);
                         auto done = std::move(job->done);
                         auto failure = job->failure;
                         job.reset();
                         g_object_unref(operation);
                         done(failure);
                     }),
                     job);
    webkit_print_operation_print(operation);
}

}  // namespace sorvane::exporting
