/*
 * Drives a print from GTK's dialog through to the finished WebKit print operation. Changes to
 * paper, font size or scale ask the session for a new layout; OK hides the dialog, asks for one
 * last layout and prints the view that comes back. Cancelling, a failed final layout and a
 * finished print all lead to the same ending, which destroys the window, closes the session and
 * tells the caller. Two flags steer this: `printing_` blocks new layouts and a second
 * confirmation, `ended_` makes late callbacks do nothing.
 */
#include "export/ui/PrintDialog.h"

#include "export/core/PrintSizeRules.h"
#include "export/ui/DocumentExportSession.h"
#include "export/ui/ExportErrorAlert.h"
#include "export/ui/SharedPrintSetup.h"
#include "platform/l10n/Localization.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/spinbutton.h>
#include <gtkmm/window.h>

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit/webkit.h>

#include <algorithm>

namespace sorvane::exporting {
namespace {

// These limits bound both the spin button and the setter, so a value set from code obeys the same
// range as a typed one.
constexpr int kMinimumScalePercent = 50;
constexpr int kMaximumScalePercent = 200;

// Adds one row of title, whole-number field and unit to the grid. The widgets are managed, so the
// grid owns them and the returned pointer is good only as long as they live. Arrow keys step by 1,
// page keys by 10.
Gtk::SpinButton* numberRow(Gtk::Grid& grid, int row, const std::string& title, int value, int lower, int upper,
                           const std::string& unit)
{
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0);
    auto* field = Gtk::make_managed<Gtk::SpinButton>(Gtk::Adjustment::create(value, lower, upper, 1, 10), 1, 0);
    field->set_numeric(true);
    field->set_width_chars(5);
    label->set_mnemonic_widget(*field);
    auto* unitLabel = Gtk::make_managed<Gtk::Label>(unit);
    unitLabel->set_xalign(0);
    grid.attach(*label, 0, row);
    grid.attach(*field, 1, row);
    grid.attach(*unitLabel, 2, row);
    return field;
}

}  // namespace

std::shared_ptr<PrintDialog> PrintDialog::present(Gtk::Window& parent, std::shared_ptr<DocumentExportSession> session,
                                                  std::shared_ptr<platform::UserDefaults> defaults,
                                                  std::function<void()> ended)
{
    std::shared_ptr<PrintDialog> dialog(
        new PrintDialog(parent, std::move(session), std::move(defaults), std::move(ended)));
    // The object holds itself from here until end() lets go, so the caller may drop the returned
    // pointer while the dialog is open.
    dialog->self_ = dialog;
    // Building waits until a shared_ptr owns the object, because refresh() and confirm() depend on
    // weak_from_this(), which yields nothing inside the constructor.
    dialog->build();
    gtk_window_present(GTK_WINDOW(dialog->dialog_));
    return dialog;
}

PrintDialog::PrintDialog(Gtk::Window& parent, std::shared_ptr<DocumentExportSession> session,
                         std::shared_ptr<platform::UserDefaults> defaults, std::function<void()> ended)
    : parent_(&parent),
      session_(std::move(session)),
      defaults_(std::move(defaults)),
      endedCallback_(std::move(ended)),
      pointSize_(storedPrintBodyPointSize(defaults_.get())),
      scalePercent_(printScalePercent(1))
{
}

PrintDialog::~PrintDialog()
{
    // end() clears `dialog_` after destroying the window, so it is not destroyed a second time
    // here.
    if (dialog_) gtk_window_destroy(GTK_WINDOW(dialog_));
}

void PrintDialog::build()
{
    dialog_ = GTK_PRINT_UNIX_DIALOG(
        gtk_print_unix_dialog_new(SV_L10N("Print", "Print dialog title").c_str(), parent_->gobj()));
    gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_), TRUE);
    // Works on a copy, so resetting the scale leaves the shared settings alone.
    GtkPrintSettings* settings = gtk_print_settings_copy(sharedPrintSettings());
    gtk_print_settings_set_scale(settings, 100);
    gtk_print_unix_dialog_set_settings(dialog_, settings);
    g_object_unref(settings);
    gtk_print_unix_dialog_set_page_setup(dialog_, sharedPageSetup());
    gtk_print_unix_dialog_set_embed_page_setup(dialog_, TRUE);
    // The scale lives on our own tab: it lays the page out, rather than
    // shrinking what was laid out for another width.
    gtk_print_unix_dialog_set_manual_capabilities(
        dialog_, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                      GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                                      GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));

    auto* grid = Gtk::make_managed<Gtk::Grid>();
    grid->set_row_spacing(8);
    grid->set_column_spacing(8);
    grid->set_margin(16);
    pointSizeField_ = numberRow(*grid, 0, SV_L10N("Font Size:", "Print font size field label"), pointSize_,
                                kMinimumPrintPointSize, kMaximumPrintPointSize,
                                SV_L10N("pt", "Abbreviation for typographic points"));
    scaleField_ = numberRow(*grid, 1, SV_L10N("Scale:", "Print scale field label"), scalePercent_,
                            kMinimumScalePercent, kMaximumScalePercent, "%");
    // The fields are connected once they hold their starting values, so building the dialog asks
    // for no layout; the session already has one.
    pointSizeField_->signal_value_changed().connect(
        [this] { setPointSize(int(pointSizeField_->get_value_as_int())); });
    scaleField_->signal_value_changed().connect([this] { setScalePercent(int(scaleField_->get_value_as_int())); });
    gtk_print_unix_dialog_add_custom_tab(
        dialog_, GTK_WIDGET(grid->gobj()),
        gtk_label_new(SV_L10N("Sorvane", "Print panel accessory pane title").c_str()));

    // Connected after the shared paper was set above, so that only later changes of paper trigger
    // a layout.
    g_signal_connect(dialog_, "notify::page-setup", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                         static_cast<PrintDialog*>(data)->refresh();
                     }),
                     this);
    g_signal_connect(dialog_, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                         auto* self = static_cast<PrintDialog*>(data);
                         // Every response other than OK, closing the window included, ends the
                         // dialog without printing.
                         if (response == GTK_RESPONSE_OK)
                             self->confirm();
                         else
                             self->end();
                     }),
                     this);
}

void PrintDialog::setPointSize(int pointSize)
{
    pointSize = std::clamp(pointSize, kMinimumPrintPointSize, kMaximumPrintPointSize);
    // Changing the field fires its signal, which enters this method again. With 12 stored and 60
    // passed in, the value is clamped to 48 and the field set to 48; the inner call stores it and
    // refreshes, and the outer one then finds nothing changed and returns. One change thus gives
    // one layout.
    if (pointSizeField_ && pointSizeField_->get_value_as_int() != pointSize) pointSizeField_->set_value(pointSize);
    if (pointSize == pointSize_) return;
    pointSize_ = pointSize;
    storePrintBodyPointSize(pointSize, defaults_.get());
    refresh();
}

// Works like setPointSize(), the nested call included, but the scale is not written to the
// defaults.
void PrintDialog::setScalePercent(int percent)
{
    percent = std::clamp(percent, kMinimumScalePercent, kMaximumScalePercent);
    if (scaleField_ && scaleField_->get_value_as_int() != percent) scaleField_->set_value(percent);
    if (percent == scalePercent_) return;
    scalePercent_ = percent;
    refresh();
}

PaperLayout PrintDialog::currentLayout() const
{
    GtkPageSetup* pageSetup = dialog_ ? gtk_print_unix_dialog_get_page_setup(dialog_) : nullptr;
    // The shared paper stands in when there is no dialog, before it is built or after it has
    // ended.
    if (!pageSetup) pageSetup = sharedPageSetup();
    // The width is in points and the scale a factor: 125 percent is passed as 1.25.
    return PaperLayout::make(gtk_page_setup_get_paper_width(pageSetup, GTK_UNIT_POINTS), scalePercent_ / 100.0,
                             pointSize_);
}

void PrintDialog::refresh()
{
    if (ended_ || printing_ || !session_) return;
    ++layoutRequests_;
    std::weak_ptr<PrintDialog> weak = weak_from_this();
    // A successful layout needs no action here, since confirm() asks for its own. The weak pointer
    // keeps a pending layout from prolonging the dialog's life.
    session_->preparePaper(currentLayout(), [weak](std::variant<WebKitWebView*, ExportError> result) {
        auto self = weak.lock();
        if (!self || self->ended_ || !std::holds_alternative<ExportError>(result)) return;
        presentExportError(*self->parent_, std::get<ExportError>(result));
    });
}

void PrintDialog::confirm()
{
    if (ended_ || printing_) return;
    printing_ = true;
    // The copy fixes the paper for the whole print, however long the layout takes. The callback
    // owns it and releases it on each of its three ways out.
    GtkPageSetup* pageSetup = gtk_page_setup_copy(gtk_print_unix_dialog_get_page_setup(dialog_));
    const PaperLayout layout = currentLayout();
    // Hidden rather than destroyed, because print() still reads the settings and the chosen
    // printer from it.
    gtk_widget_set_visible(GTK_WIDGET(dialog_), FALSE);
    ++layoutRequests_;
    std::weak_ptr<PrintDialog> weak = weak_from_this();
    session_->preparePaper(layout, [weak, pageSetup](std::variant<WebKitWebView*, ExportError> result) {
        auto self = weak.lock();
        if (!self || self->ended_) {
            g_object_unref(pageSetup);
            return;
        }
        if (auto* error = std::get_if<ExportError>(&result)) {
            presentExportError(*self->parent_, *error);
            g_object_unref(pageSetup);
            self->end();
            return;
        }
        self->print(std::get<WebKitWebView*>(result), pageSetup);
        g_object_unref(pageSetup);
    });
}

void PrintDialog::print(WebKitWebView* view, GtkPageSetup* pageSetup)
{
    if (!view) return end();
    GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog_);
    // The operation prints without a dialog of its own, so the chosen printer has to be named in
    // the settings.
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog_))
        gtk_print_settings_set_printer(settings, gtk_printer_get_name(printer));
    // The layout already contains the scale; any other value here would apply scaling a second
    // time. It is set before storing, so the shared settings carry 100 too.
    gtk_print_settings_set_scale(settings, 100);
    storeSharedPrintSetup(settings, pageSetup);

    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_set_page_setup(operation, pageSetup);
    g_object_unref(settings);
    // Lives on the heap until "finished" and refers to the dialog weakly, so the operation can
    // complete even if the dialog has gone.
    struct Job {
        std::weak_ptr<PrintDialog> dialog;
        std::optional<ExportError> failure;
    };
    auto* job = new Job{weak_from_this(), std::nullopt};
    // The failure is only noted here; the "finished" handler shows it and cleans up.
    g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer data) {
                         static_cast<Job*>(data)->failure = ExportError{error ? error->message : ""};
                     }),
                     job);
    g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* operation, gpointer data) {
                         // A failed operation may finish twice: the job ends at the first.
                         g_signal_handlers_disconnect_by_data(operation, data);
                         std::unique_ptr<Job> job(static_cast<Job*>(data));
                         if (auto self = job->dialog.lock()) {
                             if (job->failure) presentExportError(*self->parent_, *job->failure);
                             self->end();
                         }
                         g_object_unref(operation);
                     }),
                     job);
    webkit_print_operation_print(operation);
}

void PrintDialog::end()
{
    if (ended_) return;
    // Set before anything else, so that a call arriving during the teardown, for instance from the
    // ended callback, returns at once.
    ended_ = true;
    if (dialog_) {
        gtk_window_destroy(GTK_WINDOW(dialog_));
        dialog_ = nullptr;
    }
    if (session_) session_->close();
    if (endedCallback_) endedCallback_();
    // Dropping the last reference here could delete the object while one of its own methods or
    // signal handlers is still running. The idle callback carries it to a later turn of the main
    // loop.
    Glib::signal_idle().connect_once([keep = std::move(self_)] {});
}

}  // namespace sorvane::exporting
