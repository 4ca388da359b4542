#pragma once

#include "glimpsa/ExtensionPage.h"
#include "platform/concurrency/Clock.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/FileResult.h"
#include "preview/interaction/DesktopLauncher.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace sorvane::glimpsa::ui {

class QuickLookWebView;

/// The view preview: the page in a QuickLookWebView with a small Copy
/// button over it that puts the whole Markdown file on the clipboard. Links
/// into the page scroll to their anchor; every other link is cancelled and
/// handed to `openExternalLink`. Main thread; owned by its widget (freed
/// with it), which the caller places in a window.
class PreviewViewController {
public:
    struct Dependencies {
        /// The shared suite; null reads every setting at its default.
        std::shared_ptr<platform::UserDefaults> suite;
        /// The desktop's dark preference for the automatic appearance.
        SystemPrefersDark systemPrefersDark;
        /// How a followed link leaves the preview; the link approval when
        /// unset (the application's own scheme and local files ask first).
        std::function<void(const std::string& url, GtkWindow* window)> openExternalLink;
        /// Times the "Copied" confirmation; the steady clock when null.
        concurrency::Clock* clock = nullptr;
        /// Who opens approved links; the desktop's default applications when
        /// null.
        std::shared_ptr<preview::interaction::DesktopLauncher> launcher;
        /// The error bell; gtk_widget_error_bell when unset.
        std::function<void()> bell;
    };

    static PreviewViewController& create(Dependencies dependencies);
    /// The controller of a widget made by create(), or null.
    static PreviewViewController* of(GtkWidget* widget);

    GtkWidget* widget() const { return container_; }
    QuickLookWebView& webView() const { return *webView_; }
    GtkWidget* copyButton() const { return copyButton_; }

    /// Reads the file, builds its page with the pictures embedded and starts
    /// loading it: success once the load has started, the reading error
    /// (and nothing changed) when the file cannot be read as UTF-8.
    platform::FileStatus preparePreview(const std::filesystem::path& file);

    /// The Copy button's action: copies the whole file when the preview is
    /// visible and ready, else sounds the bell.
    void copyMarkdownSource();

    /// What a link activation does: true when it was an in-page anchor.
    bool followLink(const std::string& url);

    bool isPreviewReady() const { return isPreviewReady_; }
    bool isPreviewVisible() const { return isPreviewVisible_; }
    const std::optional<std::string>& markdownSource() const { return markdownSource_; }
    /// Called after every change of readiness (for tests and hosts).
    std::function<void(bool ready)> onReadyChanged;

private:
    explicit PreviewViewController(Dependencies dependencies);
    void viewWillAppear();
    void viewWillDisappear();
    void loadFinished();
    void loadFailed();
    void showCopiedFeedback();
    void resetCopyButton();
    void updateButton();
    void setReady(bool ready);

    Dependencies dependencies_;
    std::shared_ptr<PreviewViewController*> self_;
    GtkWidget* container_ = nullptr;
    QuickLookWebView* webView_ = nullptr;
    GtkWidget* copyButton_ = nullptr;
    std::optional<concurrency::Clock::TimerId> copyFeedbackWork_;
    bool loadPending_ = false;
    bool ignoreNextFinish_ = false;
    std::optional<std::string> markdownSource_;
    bool isPreviewReady_ = false;
    bool isPreviewVisible_ = false;
};

}  // namespace sorvane::glimpsa::ui
