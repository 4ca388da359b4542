#pragma once

#include "platform/defaults/UserDefaults.h"
#include "preview/interaction/DesktopLauncher.h"
#include "preview/webview/MarkdownWebView.h"

#include <memory>
#include <string>

typedef struct _GMenu GMenu;
typedef struct _GSimpleActionGroup GSimpleActionGroup;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace sorvane::preview::interaction {

/// Link handling of one MarkdownWebView. The page never follows a link: each
/// activated link is cancelled and decided here. A link into the current
/// document goes to the view's fragmentLinkActivated, one to a local
/// Markdown file to its localMarkdownLinkActivated (a file URL that may
/// carry the link's fragment), a local file of another kind opens in its
/// default application once the user agreed, the page's own library files
/// are ignored, and every other link goes through the external-link
/// approval. Takes over the view's linkContextMenuRequested for the link
/// menu ("Open Link", "Open Link in New Window" for Markdown files through
/// the window's LinkedDocumentOpener, "Copy Link"). Main thread; the view
/// must outlive this object.
class PreviewLinkHandler {
public:
    struct Dependencies {
        /// GIO's default applications when null.
        std::shared_ptr<DesktopLauncher> launcher;
        /// Where lasting link approvals are kept: the suite shared with the
        /// preview plug-in when unset; an explicit null keeps none.
        std::optional<std::shared_ptr<platform::UserDefaults>> approvals;
    };

    PreviewLinkHandler(MarkdownWebView& view, Dependencies dependencies = {});
    ~PreviewLinkHandler();
    PreviewLinkHandler(const PreviewLinkHandler&) = delete;
    PreviewLinkHandler& operator=(const PreviewLinkHandler&) = delete;

    /// What an activated link does (see the class comment).
    void handleActivatedLink(const std::string& url);

    /// Pops up the link menu for `url` at the pointer; nothing for links
    /// that get no menu or when the view is in no window.
    void showLinkContextMenu(const std::string& url);

    /// The menu shown last, or null (for tests).
    GMenu* lastLinkMenu() const { return lastMenu_; }
    /// The actions of the link menu ("open", "open-in-new-window", "copy",
    /// each taking a URL string), installed on the web view as "preview-link".
    GSimpleActionGroup* actions() const { return actions_; }

private:
    static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, int type, gpointer data);
    void openInNewWindow(const std::string& url);
    void copyLink(const std::string& url);

    MarkdownWebView& view_;
    std::shared_ptr<DesktopLauncher> launcher_;
    std::shared_ptr<platform::UserDefaults> approvals_;
    GSimpleActionGroup* actions_ = nullptr;
    GMenu* lastMenu_ = nullptr;
};

}  // namespace sorvane::preview::interaction
