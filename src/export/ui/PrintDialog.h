#pragma once

#include "export/core/FileExportSource.h"
#include "export/core/PaperLayout.h"
#include "platform/defaults/UserDefaults.h"

#include <functional>
#include <memory>
#include <optional>

typedef struct _GtkPrintUnixDialog GtkPrintUnixDialog;
typedef struct _GtkPageSetup GtkPageSetup;
typedef struct _WebKitWebView WebKitWebView;

namespace Gtk {
class SpinButton;
class Window;
}

namespace sorvane::exporting {

class DocumentExportSession;

/// The paper print dialog of a document window: GTK's print dialog with the
/// paper choice on its own page and a "Sorvane" tab holding the body font
/// size (6 to 48 pt, remembered) and the scale (50 to 200 %). Every change
/// there lays the session's paper page out again; confirming lays it out
/// once more for the final paper, then prints it. A layout that fails while
/// the dialog is open is shown over the document window and the dialog
/// stays; one that fails on confirming cancels the print. The dialog keeps
/// itself alive until it ends; ending closes its export session. Main thread.
class PrintDialog : public std::enable_shared_from_this<PrintDialog> {
public:
    /// `session` has its paper page laid out already.
    static std::shared_ptr<PrintDialog> present(Gtk::Window& parent, std::shared_ptr<DocumentExportSession> session,
                                                std::shared_ptr<platform::UserDefaults> defaults,
                                                std::function<void()> ended = {});
    ~PrintDialog();
    PrintDialog(const PrintDialog&) = delete;
    PrintDialog& operator=(const PrintDialog&) = delete;

    GtkPrintUnixDialog* dialog() const { return dialog_; }
    DocumentExportSession& session() const { return *session_; }
    int pointSize() const { return pointSize_; }
    int scalePercent() const { return scalePercent_; }
    /// What the two rows do when the user changes them (values clamped).
    void setPointSize(int pointSize);
    void setScalePercent(int percent);
    /// The layout a refresh or the final print asks for now.
    PaperLayout currentLayout() const;
    /// How many layouts the dialog asked of the session; for tests.
    int layoutRequests() const { return layoutRequests_; }
    bool hasEnded() const { return ended_; }

private:
    PrintDialog(Gtk::Window& parent, std::shared_ptr<DocumentExportSession> session,
                std::shared_ptr<platform::UserDefaults> defaults, std::function<void()> ended);
    void build();
    void refresh();
    void confirm();
    void print(WebKitWebView* view, GtkPageSetup* pageSetup);
    void end();

    Gtk::Window* parent_ = nullptr;
    std::shared_ptr<DocumentExportSession> session_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::function<void()> endedCallback_;
    GtkPrintUnixDialog* dialog_ = nullptr;
    Gtk::SpinButton* pointSizeField_ = nullptr;
    Gtk::SpinButton* scaleField_ = nullptr;
    int pointSize_ = 12;
    int scalePercent_ = 100;
    int layoutRequests_ = 0;
    bool ended_ = false;
    bool printing_ = false;
    std::shared_ptr<PrintDialog> self_;
};

}  // namespace sorvane::exporting
