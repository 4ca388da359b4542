/*
 * Connects an editor::EditSession to one document window. The session decides what should happen,
 * and this class carries it out on the split view, preview, inspector, document and dialogs. Input
 * runs the other way: the edit button and the win.save action call into the session, while editor
 * events go to the session's callbacks or to the formatting and image helpers. Rendering,
 * returning to the preview and storing all write the window's currentMarkdown_, so it follows the
 * text last handed over. Alerts and save panels return at once and report through a callback
 * later.
 */
#include "document/DocumentWindowEditing.h"

#include "document/DocumentWindowController.h"
#include "document/DocumentWindowImages.h"
#include "document/NativeFileChooser.h"
#include "panels/core/DocumentMetadata.h"
#include "platform/l10n/Localization.h"
#include "platform/text/Utf8.h"

#include <giomm/simpleaction.h>
#include <glibmm/main.h>
#include <gtk/gtk.h>

namespace sorvane::document {
namespace {

// GtkMessageDialog and GtkFileChooserNative are the dialogs of GTK 4.8
// (GtkAlertDialog and GtkFileDialog came with 4.10).
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

struct AlertAnswer {
    // Moved out once used; the closure's cleanup takes one that is still set to mean the dialog
    // was never answered.
    std::function<void(std::size_t)> answer;
    std::size_t buttons = 0;
};

}  // namespace

// The worker is made in the initializer list because the session receives a reference to it here.
// The session must in turn exist before the image helper, which is given a reference to the
// session.
DocumentWindowEditing::DocumentWindowEditing(DocumentWindowController& window)
    : window_(window), worker_(std::make_unique<editor::StrandLiveRefreshWorker>()) {
    session_ = std::make_unique<editor::EditSession>(editor::EditSessionServices{
        *window.dependencies_.mainLoop, *this, *this, disk_, *worker_,
        [](const std::string& markdown, const std::optional<std::filesystem::path>& file, editor::LivePanels wanted) {
            // A panel that isn't wanted leaves its field empty, and refreshLiveMetadata then
            // leaves the inspector alone.
            editor::LiveMetadata live;
            // Runs on the refresh worker: the computation touches no shared state.
            if (wanted.metadata) live.metadata = panels::makeDocumentMetadata(file, markdown);
            return live;
        },
        {}});
    images_ = std::make_unique<DocumentWindowImages>(window, *session_, *this, *this);

    formatting_ = std::make_unique<DocumentWindowFormatting>(window);

    editButton_.set_icon_name("document-edit-symbolic");
    // The header bar shows the icon alone; the label is what assistive tools read.
    const std::string editLabel = SV_L10N("Edit", "Edit toolbar item label");
    gtk_accessible_update_property(GTK_ACCESSIBLE(editButton_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   editLabel.c_str(), -1);
    editButton_.set_tooltip_text(SV_L10N("Edit document", "Edit toolbar item tooltip"));
    // Stays insensitive until the session reports a state through setEditButton.
    editButton_.set_sensitive(false);
    // A click flips the button itself; the session sets its real state.
    editButton_.signal_clicked().connect([this] { session_->toggleEditAction(); });

    title_.add_css_class("title");
    subtitle_.add_css_class("subtitle");
    // A long name gives way to the bar's items, as a header bar's title
    // does, instead of widening the window when buttons come in.
    for (auto* label : {&title_, &subtitle_}) {
        label->set_single_line_mode(true);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        // An ellipsized label could otherwise shrink to little more than its dots; this keeps room
        // for about five characters.
        label->set_width_chars(5);
    }
    subtitle_.set_visible(false);
    titleBox_.set_valign(Gtk::Align::CENTER);
    titleBox_.append(title_);
    titleBox_.append(subtitle_);
    auto& gtkWindow = window.window();
    // The signal below reports later changes only, so the title the window already has is copied
    // once by hand.
    title_.set_text(gtkWindow.get_title());
    gtkWindow.property_title().signal_changed().connect([this] { title_.set_text(window_.window().get_title()); });

    auto saveAction = Gio::SimpleAction::create("save");
    saveAction->signal_activate().connect([this](const Glib::VariantBase&) { save(); });
    // Actions added to a window get the "win" prefix, hence "win.save" below. Without an
    // application the action still exists but has no shortcut.
    gtkWindow.add_action(saveAction);
    if (auto* application = window.dependencies_.application) {
        application->set_accels_for_action("win.save", {"<Control>s"});
    }
}

// Teardown order matters. The alive_ token handed to save panels goes first, then the helpers, and
// the session after images_, which was given a reference to it. Doing this in the body also ends
// the session before the worker_ and disk_ members it was given are destroyed.
DocumentWindowEditing::~DocumentWindowEditing() {
    alive_.reset();
    formatting_.reset();
    images_.reset();
    session_.reset();
}

void DocumentWindowEditing::save() {
    if (!session_->canSave()) {
        beep();
        return;
    }
    session_->requestEditorCommit(false, {});
}

bool DocumentWindowEditing::isEditing() { return window_.splitViewController().isEditing(); }

// Null outside edit mode, even if the split view still has an editor cached.
editor::EditSessionEditorPort* DocumentWindowEditing::activeEditor() {
    auto& split = window_.splitViewController();
    return split.isEditing() ? split.cachedEditorViewController() : nullptr;
}

editor::EditSessionEditorPort& DocumentWindowEditing::enterEditMode(const std::string& markdown,
                                                                    const std::optional<std::filesystem::path>& folder,
                                                                    bool autofocus) {
    return window_.splitViewController().enterEditMode(markdown, folder, autofocus);
}

void DocumentWindowEditing::exitEditMode(bool renderWanted, editor::EditorExitSteps steps) {
    window_.splitViewController().exitEditMode(renderWanted, std::move(steps));
}

// Works on the split view's cached editor, not on the port passed in, because the events belong to
// the concrete controller. Without a cached editor nothing is installed, the live metadata hook
// included. detachEditorCallbacks must clear whatever is set here, so a new event needs a line in
// both.
void DocumentWindowEditing::installEditorCallbacks(editor::EditSessionEditorPort&, editor::EditorCallbacks callbacks) {
    auto& split = window_.splitViewController();
    auto* editor = split.cachedEditorViewController();
    if (!editor) return;
    editor->events.contentDidChange = std::move(callbacks.contentDidChange);
    editor->events.cancelRequested = std::move(callbacks.cancelRequested);
    editor->events.formattingDidChange = formatting_->formattingReportHandler();
    editor->events.pasteImageRequested = [this](std::int64_t from, std::int64_t to) {
        images_->pasteImageFromClipboard(from, to);
    };
    editor->events.imageClicked = [this](const std::filesystem::path& image) {
        images_->handleImageRenameRequest(image);
    };
    split.onLiveMetadataNeedsRefresh = std::move(callbacks.liveMetadataNeedsRefresh);
}

void DocumentWindowEditing::detachEditorCallbacks() {
    auto& split = window_.splitViewController();
    if (auto* editor = split.cachedEditorViewController()) {
        editor->events.contentDidChange = {};
        editor->events.cancelRequested = {};
        editor->events.formattingDidChange = {};
        editor->events.pasteImageRequested = {};
        editor->events.imageClicked = {};
    }
    // Cleared, like the focus, even when no editor is cached.
    split.onLiveMetadataNeedsRefresh = {};
    window_.window().unset_focus();
}

void DocumentWindowEditing::render(const std::string& markdown, const std::optional<std::filesystem::path>& file) {
    window_.currentMarkdown_ = markdown;
    window_.renderDocument(markdown, file, false);
}

void DocumentWindowEditing::showInPreview(const std::string& markdown,
                                          const std::optional<std::filesystem::path>& file) {
    // The text the preview already shows (the editor changed nothing): the
    // same page again would only delay the preview's return.
    std::optional<std::filesystem::path> base;
    // For /notes/a.md the base is /notes. A document without a file has no base, and the check
    // below then gets an empty optional.
    if (file) base = file->parent_path();
    if (window_.previewViewController().webView().isShowing(markdown, base)) {
        // Recorded although nothing is rendered, so this path leaves the same text behind as
        // render does.
        window_.currentMarkdown_ = markdown;
        return;
    }
    render(markdown, file);
}

void DocumentWindowEditing::setSubtitle(const std::string& subtitle) {
    subtitle_.set_text(subtitle);
    subtitle_.set_visible(!subtitle.empty());
}

// In GTK 4 set_active emits "toggled" but not "clicked", so setting the state here doesn't run
// toggleEditAction again.
void DocumentWindowEditing::setEditButton(const editor::EditButtonState& state) {
    editButton_.set_active(state.on);
    editButton_.set_sensitive(state.enabled);
    editButton_.set_tooltip_text(state.tooltip);
}

editor::LivePanels DocumentWindowEditing::livePanels() {
    const auto& state = window_.splitViewController().state();
    // The outline panel is not in the sidebar yet, so only the inspector counts.
    return {false, !state.inspectorCollapsed};
}

void DocumentWindowEditing::refreshLiveMetadata(const editor::LiveMetadata& live,
                                                const std::optional<std::filesystem::path>&) {
    // The pointer form of any_cast gives null for an empty value or another type. In that case
    // neither the counter nor the inspector changes.
    if (const auto* metadata = std::any_cast<panels::DocumentMetadata>(&live.metadata)) {
        // Newer than any computation of a render still on its way.
        ++window_.inspectorComputation_;
        window_.inspector().update(*metadata);
    }
}

void DocumentWindowEditing::storeInDocument(const std::string& markdown,
                                            const std::optional<std::filesystem::path>& file) {
    // Updated before the check, so the window has the current text even when it has no document.
    window_.currentMarkdown_ = markdown;
    if (!window_.document_) return;
    if (file) {
        window_.document_->replaceContents(markdown, *file);
    } else {
        window_.document_->replaceMarkdown(markdown);
    }
}

void DocumentWindowEditing::followRenamedFile(const std::filesystem::path& file) { window_.followRenamedFile(file); }

// File names on Linux may hold any bytes, while GTK wants valid UTF-8. The header bar's label
// follows through the title signal connected in the constructor.
void DocumentWindowEditing::setTitle(const std::string& title) { window_.window().set_title(platform::sanitizeUtf8(title)); }

void DocumentWindowEditing::updateDocumentURL(const std::filesystem::path& file, const std::string&) {
    window_.currentFileURL_ = file;
    window_.splitViewController().updateDocumentURL(file);
    window_.updateInspectorForMovedFile(file);
}

void DocumentWindowEditing::startFileWatcher(const std::filesystem::path& file) { window_.startFileWatcher(file); }

void DocumentWindowEditing::addRecentDocument(const std::filesystem::path& file) {
    if (window_.dependencies_.noteRecentDocument) window_.dependencies_.noteRecentDocument(file);
}

// Shows a modal warning and returns without waiting. The answer comes either from the response
// handler or, if the dialog goes away unanswered, from an idle callback, but not from both.
void DocumentWindowEditing::presentAlert(editor::EditSessionAlert alert, std::function<void(std::size_t)> answer) {
    // The text goes in as an argument to "%s", so a name such as "50%.md" is shown as it is and
    // not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(
        GTK_WINDOW(window_.presentingWindow().gobj()), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", alert.messageText.c_str());
    if (!alert.informativeText.empty()) {
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.informativeText.c_str());
    }
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        // The button's position doubles as its response id: the second button responds with 1.
        // GTK's own responses, such as the one for closing the dialog, are negative and can't
        // collide.
        gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[i].c_str(), static_cast<int>(i));
    }
    if (!alert.buttons.empty()) gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    gtk_widget_add_css_class(dialog, "edit-session-alert");
    // Owned by the signal connection from here on; the destroy notify below frees it on both
    // paths.
    auto* pending = new AlertAnswer{std::move(answer), alert.buttons.size()};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
            auto* pending = static_cast<AlertAnswer*>(data);
            // Closed without a choice: the last, cancelling button.
            const std::size_t index =
                response >= 0 && std::size_t(response) < pending->buttons ? std::size_t(response) : pending->buttons;
            // Taken out before the dialog is destroyed, so the cleanup finds nothing left to
            // report. Nothing reads pending after the destroy, which can release it.
            auto answer = std::move(pending->answer);
            gtk_window_destroy(GTK_WINDOW(dialog));
            // The session's answers look after themselves when it is gone:
            // a caller waiting on the question must still hear the outcome.
            if (answer) answer(index);
        }),
        pending,
        [](gpointer data, GClosure*) {
            std::unique_ptr<AlertAnswer> pending(static_cast<AlertAnswer*>(data));
            // Gone with its window, unanswered: it was cancelled. Told on a
            // later turn, away from the window's teardown.
            if (pending->answer)
                Glib::signal_idle().connect_once(
                    [answer = std::move(pending->answer), cancel = pending->buttons] { answer(cancel); });
        },
        GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

// The result arrives through the answer callback after this has returned. An empty message or
// prompt becomes null, which leaves the wording to GTK.
void DocumentWindowEditing::presentSavePanel(editor::EditSessionSavePanel panel,
                                             std::function<void(std::optional<std::filesystem::path>)> answer) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        panel.message.empty() ? nullptr : panel.message.c_str(), GTK_WINDOW(window_.presentingWindow().gobj()), GTK_FILE_CHOOSER_ACTION_SAVE,
        panel.prompt.empty() ? nullptr : panel.prompt.c_str(), nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    if (panel.directory) {
        GFile* folder = g_file_new_for_path(panel.directory->c_str());
        // The null error argument ignores a folder that can't be set; the panel still opens.
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder, nullptr);
        g_object_unref(folder);
    }
    if (!panel.nameField.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), panel.nameField.c_str());
    if (!panel.allowedExtensions.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        for (const auto& extension : panel.allowedExtensions) {
            // All extensions share one filter, so the user needn't switch between them. Suffixes
            // are given without the dot and match regardless of case: "md" also admits NOTE.MD.
            gtk_file_filter_add_suffix(filter, extension.c_str());
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        g_object_unref(filter);
    }
    // The token goes along because the panel can outlast this object; the destructor drops it
    // before anything else.
    showNativeFileChooser(chooser, alive_, std::move(answer));
}

void DocumentWindowEditing::beep() { window_.presentingWindow().error_bell(); }

G_GNUC_END_IGNORE_DEPRECATIONS

void DocumentWindowEditing::updateOpenItems() { window_.updateOpenTargetItems(); }

}  // namespace sorvane::document
