#pragma once

#include "platform/defaults/UserDefaults.h"
#include "preview/interaction/DesktopLauncher.h"

#include <filesystem>
#include <memory>
#include <string>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace sorvane::preview::interaction {

/// The one gate for links that leave the document. Refused schemes do
/// nothing; the web and mail schemes open at once; every other scheme asks
/// "Allow this document to open “App”?" with "Cancel" (Return), "Allow" and
/// "Always Allow", the last storing a lasting approval of the scheme in
/// `approvals` (the suite shared with the preview plug-in; null stores
/// nothing). Dialogs are modal and transient for `window` (free-standing
/// without one); while the window already shows a modal dialog the request
/// is dropped. Main thread.
class ExternalLinkApprovalDialog {
public:
    static void openExternalLinkWithApproval(const std::string& url, GtkWindow* window,
                                             std::shared_ptr<platform::UserDefaults> approvals,
                                             std::shared_ptr<DesktopLauncher> launcher);

    /// A local file that is not Markdown: asks with "Cancel" and "Allow"
    /// (approvals are per scheme, so there is nothing to keep), naming the
    /// file, before it opens in its default application.
    static void openLocalFileWithApproval(const std::filesystem::path& file, GtkWindow* window,
                                          std::shared_ptr<DesktopLauncher> launcher);

    /// The dialog these functions show now, or null: lets tests read and
    /// answer it (gtk_dialog_response with a LinkApprovalResponse value).
    static GtkWidget* current();

    /// True when a visible modal window is transient for `window`.
    static bool windowShowsSheet(GtkWindow* window);
};

}  // namespace sorvane::preview::interaction
