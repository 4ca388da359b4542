/*
 * Shows a Markdown file as a web page with a Copy button on top. Preparing a file reads it, builds
 * the page with its local assets embedded, and starts a load; the button works only once that load
 * has finished and the widget is mapped. Load signals drive readiness, map signals drive
 * visibility, and both meet in the button's state. Clicked links never navigate the view: they
 * scroll to an anchor or leave through the link handler. The widget owns the controller, and a
 * weak handle protects the copy timer from outliving it.
 */
#include "glimpsa/ui/PreviewViewController.h"

#include "glimpsa/InlineLocalAssets.h"
#include "glimpsa/PreviewAnchors.h"
#include "glimpsa/PreviewFileReading.h"
#include "glimpsa/ui/QuickLookWebView.h"
#include "platform/l10n/Localization.h"
#include "preview/core/AppearanceMode.h"
#include "preview/interaction/ExternalLinkApprovalDialog.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace sorvane::glimpsa::ui {
namespace {

// create() stores the controller under this key and of() looks it up, so both must use the same
// one.
constexpr const char* kObjectKey = "sorvane-preview-view-controller";
constexpr auto kCopiedDuration = std::chrono::seconds(1);

std::string copyTitle()
{
    return std::string(SV_L10N("Copy", "Glimpsa copy button"));
}

// Links that leave the preview go through the application's link gate.
void openWithApproval(const std::shared_ptr<platform::UserDefaults>& suite,
                      const std::shared_ptr<preview::interaction::DesktopLauncher>& launcher, const std::string& url,
                      GtkWindow* window)
{
    using preview::interaction::ExternalLinkApprovalDialog;
    if (url.starts_with("file:")) {
        // Gives null for a malformed address, and such a link is then dropped without a dialog.
        if (char* path = g_filename_from_uri(url.c_str(), nullptr, nullptr)) {
            const std::filesystem::path file(path);
            g_free(path);
            ExternalLinkApprovalDialog::openLocalFileWithApproval(file, window, launcher);
        }
        return;
    }
    ExternalLinkApprovalDialog::openExternalLinkWithApproval(url, window, suite, launcher);
}

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    // FALSE leaves other decisions, such as those on responses, to WebKit's default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // The controller's own page load arrives here too and must be let through. A new window that
    // no click asked for is refused.
    if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Cancelled before the link is followed, so the preview page stays in place whatever the
    // handler does.
    webkit_policy_decision_ignore(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri && *uri) static_cast<PreviewViewController*>(data)->followLink(uri);
    return TRUE;
}

}  // namespace

PreviewViewController& PreviewViewController::create(Dependencies dependencies)
{
    auto* self = new PreviewViewController(std::move(dependencies));
    // Ties the lifetimes together: GTK runs this deleter when the widget is finalized, so nobody
    // else may delete the controller.
    g_object_set_data_full(G_OBJECT(self->container_), kObjectKey, self,
                           [](gpointer data) { delete static_cast<PreviewViewController*>(data); });
    return *self;
}

PreviewViewController* PreviewViewController::of(GtkWidget* widget)
{
    return widget ? static_cast<PreviewViewController*>(g_object_get_data(G_OBJECT(widget), kObjectKey)) : nullptr;
}

// self_ holds a plain pointer to this object and does not own it. Its use is to expire with the
// controller, so that late callbacks can tell it is gone.
PreviewViewController::PreviewViewController(Dependencies dependencies)
    : dependencies_(std::move(dependencies)), self_(std::make_shared<PreviewViewController*>(this))
{
    if (!dependencies_.clock) dependencies_.clock = &concurrency::steadyClock();
    if (!dependencies_.launcher) dependencies_.launcher = preview::interaction::makeGioDesktopLauncher();
    container_ = gtk_overlay_new();
    gtk_widget_set_size_request(container_, 200, 200);
    webView_ = &QuickLookWebView::create();
    gtk_widget_set_hexpand(webView_->widget(), TRUE);
    gtk_widget_set_vexpand(webView_->widget(), TRUE);
    gtk_overlay_set_child(GTK_OVERLAY(container_), webView_->widget());
    g_signal_connect(webView_->widget(), "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(webView_->widget(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_FINISHED) static_cast<PreviewViewController*>(data)->loadFinished();
                     }),
                     this);
    g_signal_connect(webView_->widget(), "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer data) {
                         static_cast<PreviewViewController*>(data)->loadFailed();
                         // FALSE lets WebKit go on with its own handling of the error.
                         return FALSE;
                     }),
                     this);

    copyButton_ = gtk_button_new();
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_append(GTK_BOX(content), gtk_image_new_from_icon_name("edit-copy-symbolic"));
    gtk_box_append(GTK_BOX(content), gtk_label_new(copyTitle().c_str()));
    gtk_button_set_child(GTK_BUTTON(copyButton_), content);
    gtk_widget_set_name(copyButton_, "QuickLookCopyMarkdown");
    gtk_widget_add_css_class(copyButton_, "osd");
    gtk_widget_set_halign(copyButton_, GTK_ALIGN_END);
    gtk_widget_set_valign(copyButton_, GTK_ALIGN_END);
    gtk_widget_set_margin_end(copyButton_, 12);
    gtk_widget_set_margin_bottom(copyButton_, 10);
    gtk_widget_set_size_request(copyButton_, 70, 26);
    const std::string help(SV_L10N("Copy Markdown source to clipboard", "Glimpsa copy-all accessibility help"));
    gtk_widget_set_tooltip_text(copyButton_, help.c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(copyButton_), GTK_ACCESSIBLE_PROPERTY_LABEL, copyTitle().c_str(),
                                   GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, help.c_str(), -1);
    // Nothing can be copied until a page is ready and visible; updateButton() turns it on.
    gtk_widget_set_sensitive(copyButton_, FALSE);
    g_signal_connect(copyButton_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         static_cast<PreviewViewController*>(data)->copyMarkdownSource();
                     }),
                     this);
    gtk_overlay_add_overlay(GTK_OVERLAY(container_), copyButton_);

    // Mapping stands for visibility, so a preview that is loaded but not shown cannot be copied
    // from.
    g_signal_connect(container_, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         static_cast<PreviewViewController*>(data)->viewWillAppear();
                     }),
                     this);
    g_signal_connect(container_, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         static_cast<PreviewViewController*>(data)->viewWillDisappear();
                     }),
                     this);
}

platform::FileStatus PreviewViewController::preparePreview(const std::filesystem::path& file)
{
    // Reading comes before any member changes, so a failed read leaves the earlier page, source
    // and button as they were.
    auto text = readPreviewText(file);
    if (!text) return text.error();
    const bool dark =
        isDarkAppearance(preview::currentAppearanceMode(dependencies_.suite.get()), dependencies_.systemPrefersDark);
    const std::string page = withBottomSpacing(buildQuickLookPage(text.value(), dark, dependencies_.suite.get()));
    // Relative asset paths start from the file's own folder: "notes/a.md" opened from /work uses
    // /work/notes.
    const auto inlined = InlineLocalAssets::inline_(page, std::filesystem::absolute(file).parent_path(),
                                                    InlineLocalAssets::kMaxFileBytes, InlineLocalAssets::kMaxTotalBytes);

    // Moved only now, because building the page above still needed the text.
    markdownSource_ = std::move(text.value());
    resetCopyButton();
    // Closes copying until the new page is in, since the stored source already belongs to the new
    // file.
    setReady(false);
    webView_->clearCursorRegions();

    const std::string html = InlineLocalAssets::embedAsDataURIs(inlined.html, inlined.attachments);
    // A load still running is replaced: WebKit reports its end as a failure
    // followed by a finish, and that finish must not count as this page's.
    loadPending_ = true;
    // With no base address the page cannot resolve relative paths itself, which is why the assets
    // were embedded first.
    webkit_web_view_load_html(webView_->webView(), html.c_str(), nullptr);
    return {};
}

void PreviewViewController::loadFailed()
{
    ignoreNextFinish_ = true;
}

void PreviewViewController::loadFinished()
{
    // If page B replaces a running page A, A's failure sets the flag, A's finish clears it and
    // returns, and B's finish then makes the preview ready. A page that fails by itself stays not
    // ready.
    if (ignoreNextFinish_) {
        ignoreNextFinish_ = false;
        return;
    }
    // A finish that no prepared page is waiting for changes nothing.
    if (!loadPending_) return;
    loadPending_ = false;
    setReady(true);
}

void PreviewViewController::setReady(bool ready)
{
    isPreviewReady_ = ready;
    updateButton();
    // Called last, so the listener sees the new flag and button state. It also runs when the value
    // is the same as before.
    if (onReadyChanged) onReadyChanged(ready);
}

void PreviewViewController::updateButton()
{
    gtk_widget_set_sensitive(copyButton_, isPreviewReady_ && isPreviewVisible_);
}

void PreviewViewController::viewWillAppear()
{
    isPreviewVisible_ = true;
    updateButton();
}

void PreviewViewController::viewWillDisappear()
{
    isPreviewVisible_ = false;
    updateButton();
    // Ends a running confirmation, so the button says "Copy" when the preview is shown again.
    resetCopyButton();
}

void PreviewViewController::copyMarkdownSource()
{
    // Checked here as well as through the button's state, because this method is public. An empty
    // file still counts as a source.
    if (isPreviewVisible_ && isPreviewReady_ && markdownSource_) {
        gdk_clipboard_set_text(gtk_widget_get_clipboard(container_), markdownSource_->c_str());
        showCopiedFeedback();
        return;
    }
    if (dependencies_.bell)
        dependencies_.bell();
    else
        gtk_widget_error_bell(container_);
}

namespace {

GtkLabel* buttonLabel(GtkWidget* button)
{
    GtkWidget* box = gtk_button_get_child(GTK_BUTTON(button));
    // Relies on the constructor adding the label after the icon.
    return GTK_LABEL(gtk_widget_get_last_child(box));
}

}  // namespace

void PreviewViewController::showCopiedFeedback()
{
    // A second copy restarts the full second: clicks at 0.0 and 0.6 reset the label at 1.6, not at
    // 1.0.
    if (copyFeedbackWork_) dependencies_.clock->cancel(*copyFeedbackWork_);
    const std::string copied(SV_L10N("Copied", "Glimpsa copy confirmation"));
    gtk_label_set_text(buttonLabel(copyButton_), copied.c_str());
    gtk_widget_queue_draw(copyButton_);
    // GTK 4.8 has no accessibility announcement; the label change is what
    // assistive technology sees.
    std::weak_ptr<PreviewViewController*> weak = self_;
    copyFeedbackWork_ = dependencies_.clock->schedule(dependencies_.clock->now() + kCopiedDuration, [weak] {
        // Timers may fire on another thread; the reset runs on the main one.
        auto* box = new std::weak_ptr<PreviewViewController*>(weak);
        g_main_context_invoke_full(
            nullptr, G_PRIORITY_DEFAULT,
            [](gpointer data) {
                // Locking fails once the controller is gone, and the reset is then skipped.
                if (auto alive = static_cast<std::weak_ptr<PreviewViewController*>*>(data)->lock())
                    (*alive)->resetCopyButton();
                return G_SOURCE_REMOVE;
            },
            box, [](gpointer data) { delete static_cast<std::weak_ptr<PreviewViewController*>*>(data); });
    });
}

void PreviewViewController::resetCopyButton()
{
    if (copyFeedbackWork_) dependencies_.clock->cancel(*copyFeedbackWork_);
    // Forgets the timer, so a later call does not cancel it again.
    copyFeedbackWork_.reset();
    gtk_label_set_text(buttonLabel(copyButton_), copyTitle().c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(copyButton_), GTK_ACCESSIBLE_PROPERTY_LABEL, copyTitle().c_str(),
                                   -1);
}

bool PreviewViewController::followLink(const std::string& url)
{
    // Anchors are scrolled to by script, since the policy handler has already cancelled the click.
    if (const auto fragment = anchorFragment(url)) {
        const std::string script = anchorScrollScript(*fragment);
        webkit_web_view_evaluate_javascript(webView_->webView(), script.c_str(), -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        return true;
    }
    // Null while the widget is not yet in a window.
    GtkWindow* window = GTK_WINDOW(gtk_widget_get_root(container_) ? gtk_widget_get_root(container_) : nullptr);
    if (dependencies_.openExternalLink)
        dependencies_.openExternalLink(url, window);
    else
        openWithApproval(dependencies_.suite, dependencies_.launcher, url, window);
    return false;
}

}  // namespace sorvane::glimpsa::ui
