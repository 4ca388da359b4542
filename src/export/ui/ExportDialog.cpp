/*
 * Runs one export from the choice of format to the written file. Save marks the state as saving,
 * asks for a destination and hands the path to the writer of the chosen format. A successful write
 * ends the dialog; a cancel or failure makes it ready for another try. The chooser and writer
 * callbacks hold weak pointers, and an ended dialog ignores their answers. The dialog owns itself
 * from being presented until it is closed.
 */
#include "export/ui/ExportDialog.h"

#include "export/ui/DocumentExportSession.h"
#include "export/ui/ExportErrorAlert.h"
#include "export/ui/SharedPrintSetup.h"
#include "platform/l10n/Localization.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/stringlist.h>

#include <gtk/gtk.h>

#include <algorithm>

namespace sorvane::exporting {
namespace {

std::optional<std::filesystem::path> folderOfBaseURL(const std::optional<std::string>& baseURL)
{
    if (!baseURL) return std::nullopt;
    gchar* path = g_filename_from_uri(baseURL->c_str(), nullptr, nullptr);
    if (!path) return std::nullopt;
    std::filesystem::path folder(path);
    g_free(path);
    return folder;
}

guint positionOf(DocumentExportFormat format)
{
    // The index in this list is also the row in the drop-down; a format that is not listed falls
    // back to row 0.
    auto found = std::find(kAllDocumentExportFormats.begin(), kAllDocumentExportFormats.end(), format);
    return found == kAllDocumentExportFormats.end() ? 0 : guint(found - kAllDocumentExportFormats.begin());
}

}  // namespace

std::shared_ptr<ExportDialog> ExportDialog::present(Gtk::Window& parent, Dependencies dependencies,
                                                    std::function<void()> ended)
{
    std::shared_ptr<ExportDialog> dialog(new ExportDialog(parent, std::move(dependencies), std::move(ended)));
    // From here the dialog stays alive even if the caller drops the returned pointer; close()
    // gives this reference up.
    dialog->self_ = dialog;
    dialog->build();
    dialog->window_.present();
    return dialog;
}

ExportDialog::ExportDialog(Gtk::Window& parent, Dependencies dependencies, std::function<void()> ended)
    : dependencies_(std::move(dependencies)),
      ended_callback_(std::move(ended)),
      state_(dependencies_.preselected, dependencies_.defaults.get()),
      parent_(&parent)
{
    if (!dependencies_.chooseDestination) dependencies_.chooseDestination = nativeExportDestinationChooser();
}

ExportDialog::~ExportDialog()
{
    // The alert's callback can no longer lock its weak pointer at this point, so destroying the
    // alert does not reach back into the dying dialog.
    if (alert_) gtk_window_destroy(alert_->gobj());
}

void ExportDialog::build()
{
    window_.set_title(SV_L10N("Export", "Export panel title"));
    window_.set_transient_for(*parent_);
    window_.set_modal(true);
    window_.set_destroy_with_parent(true);
    window_.set_resizable(false);
    window_.set_default_size(440, -1);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    content->set_margin(20);

    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* label = Gtk::make_managed<Gtk::Label>(SV_L10N("Format:", "Export format field label"));
    label->set_xalign(0);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    std::vector<Glib::ustring> names;
    // Rows must keep the order of kAllDocumentExportFormats, because the handler below turns a row
    // number straight into an index there.
    for (DocumentExportFormat format : kAllDocumentExportFormats) names.emplace_back(displayName(format));
    formatPicker_ = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(names));
    formatPicker_->set_size_request(190, -1);
    formatPicker_->set_selected(positionOf(state_.selectedFormat()));
    label->set_mnemonic_widget(*formatPicker_);
    formatPicker_->property_selected().signal_changed().connect([this] {
        if (updatingPicker_) return;
        guint position = formatPicker_->get_selected();
        if (position < kAllDocumentExportFormats.size()) selectFormat(kAllDocumentExportFormats[position]);
    });
    row->append(*label);
    row->append(*spacer);
    row->append(*formatPicker_);
    content->append(*row);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::END);
    auto* cancel = Gtk::make_managed<Gtk::Button>(SV_L10N("Cancel", "Export panel cancel button"));
    cancel->set_size_request(110, -1);
    cancel->signal_clicked().connect([this] { close(); });
    saveButton_ = Gtk::make_managed<Gtk::Button>(SV_L10N("Save", "Export button title"));
    saveButton_->set_size_request(110, -1);
    saveButton_->add_css_class("suggested-action");
    saveButton_->signal_clicked().connect([this] { save(); });
    buttons->append(*cancel);
    buttons->append(*saveButton_);
    content->append(*buttons);

    window_.set_child(*content);
    window_.set_default_widget(*saveButton_);

    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Escape) return false;
            // Escape is swallowed while saving but does not close the dialog; Cancel and the
            // window's close request still do.
            if (!state_.isSaving()) close();
            return true;
        },
        false);
    window_.add_controller(keys);
    window_.signal_close_request().connect(
        [this] {
            close();
            // Stops GTK's own handling of the request: window_ is a member, hidden by close() and
            // destroyed with the dialog.
            return true;
        },
        false);
    updateSaveButton();
}

void ExportDialog::selectFormat(DocumentExportFormat format)
{
    state_.selectFormat(format, dependencies_.defaults.get());
    // When the user picks, the drop-down is already on this row and nothing is set. A call from
    // code moves it, and the flag keeps the change signal from calling selectFormat again.
    if (formatPicker_ && formatPicker_->get_selected() != positionOf(format)) {
        updatingPicker_ = true;
        formatPicker_->set_selected(positionOf(format));
        updatingPicker_ = false;
    }
    updateSaveButton();
}

void ExportDialog::updateSaveButton()
{
    if (saveButton_) saveButton_->set_sensitive(!ended_ && state_.saveEnabled());
}

void ExportDialog::save()
{
    // Once beginSaving succeeds, every way out has to call endSaving or close the dialog, or the
    // state would stay in saving.
    if (ended_ || !state_.beginSaving()) return;
    updateSaveButton();
    const DocumentExportFormat format = state_.selectedFormat();
    ExportDestinationRequest request;
    request.parent = &window_;
    request.folder = proposedExportFolder(dependencies_.source.sourceURL, folderOfBaseURL(dependencies_.source.assetBaseURL));
    request.proposedName = proposedExportFileName(dependencies_.source.sourceURL, dependencies_.windowTitle, format);
    request.mimeType = std::string(exportChooserMimeType(format));
    request.typeName = displayName(format);
    std::weak_ptr<ExportDialog> weak = weak_from_this();
    // The format is captured with the request, so the file written matches the proposed name and
    // type even if the selection changes meanwhile.
    dependencies_.chooseDestination(request, [weak, format](std::optional<std::filesystem::path> chosen) {
        auto self = weak.lock();
        if (!self || self->ended_) return;
        if (!chosen) {
            self->state_.endSaving();
            self->updateSaveButton();
            return;
        }
        self->write(format, *chosen);
    });
}

void ExportDialog::write(DocumentExportFormat format, const std::filesystem::path& destination)
{
    std::weak_ptr<ExportDialog> weak = weak_from_this();
    auto done = [weak](std::optional<ExportError> error) {
        if (auto self = weak.lock()) self->finishSaving(std::move(error));
    };
    switch (format) {
    case DocumentExportFormat::pdf:
        // A missing session or writer is reported as a cancellation, so saving ends without an
        // alert.
        if (!dependencies_.session) return finishSaving(ExportError{"", true});
        dependencies_.session->writePDF(destination, sharedPageSetup(), done);
        return;
    case DocumentExportFormat::html: {
        // HTML is written during this call, so finishSaving has run before write returns; the
        // other writers report through `done`.
        auto status = dependencies_.source.writeHTML(destination);
        finishSaving(status ? std::nullopt : std::optional<ExportError>(ExportError{status.error().message}));
        return;
    }
    case DocumentExportFormat::png:
        if (!dependencies_.source.writePNG) return finishSaving(ExportError{"", true});
        dependencies_.source.writePNG(destination, done);
        return;
    case DocumentExportFormat::epub:
        if (!dependencies_.source.writeEPUB) return finishSaving(ExportError{"", true});
        dependencies_.source.writeEPUB(destination, done);
        return;
    }
}

void ExportDialog::finishSaving(std::optional<ExportError> error)
{
    if (ended_) return;
    if (!error) {
        close();
        return;
    }
    state_.endSaving();
    updateSaveButton();
    if (!error->cancelled) showError(*error);
}

void ExportDialog::showError(const ExportError& error)
{
    // Destroying the old alert runs its callback at once, which clears alert_. Doing this after
    // storing the new alert would wipe the new pointer.
    if (alert_) gtk_window_destroy(alert_->gobj());
    alert_ = presentExportError(window_, error, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->alert_ = nullptr;
    });
}

void ExportDialog::close()
{
    if (ended_) return;
    // Set first, because closing the session below can end pending work with the cancellation
    // error, and finishSaving must then find the dialog ended. It also makes a second call return
    // early, so ended_callback_ runs once.
    ended_ = true;
    if (alert_) {
        gtk_window_destroy(alert_->gobj());
        alert_ = nullptr;
    }
    window_.set_visible(false);
    if (dependencies_.session) dependencies_.session->close();
    if (ended_callback_) ended_callback_();
    // Released once the signal that ended the dialog has returned.
    Glib::signal_idle().connect_once([keep = std::move(self_)] {});
}

}  // namespace sorvane::exporting
