#pragma once

#include "editor/core/EditSessionEditorPort.h"
#include "editor/core/EditorPageSession.h"
#include "preview/assets/MarkdownAssetScheme.h"
#include "preview/webview/PreviewPopupService.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace sorvane::preview::interaction {
class TableContextMenuPresenter;
}

namespace sorvane::editor {

/// The source editor of one document window: a web view showing the editor
/// page over a background painted in the theme's editor colour, its own
/// message handler "mdEditorHost" and md-asset scheme. The window creates it
/// on first use and keeps it for every later document and visit. Main thread.
class EditorViewController final : public EditSessionEditorPort {
public:
    EditorViewController();
    ~EditorViewController() override;
    EditorViewController(const EditorViewController&) = delete;
    EditorViewController& operator=(const EditorViewController&) = delete;

    /// The widget to place in the window: the background with the web view.
    Gtk::Widget& view() { return background_; }
    WebKitWebView* webView() const { return webView_; }

    /// The page's messages go here; the controller fills in the platform
    /// work (chrome refresh, log, pasteboard) itself, and the table menu and
    /// table window where the window installs none.
    EditorPageEvents events;
    /// Where a table the page pops out is shown; none: nowhere.
    std::shared_ptr<preview::PreviewPopupService> popups;

    // ---- EditSessionEditorPort ----------------------------------------------

    void getMarkdown(std::function<void(std::optional<std::string>)> reply) override;
    /// Asks the page for its reading position in the same call; the text
    /// crosses only when it is not the one this controller last put into the
    /// page or fetched (the page counts the changes typed since its load).
    void getMarkdownForExit(std::function<void(std::optional<std::string>)> reply) override;
    /// The reading position the page gave with getMarkdownForExit's text,
    /// for a caller within that reply (nothing otherwise, and nothing twice).
    std::optional<nlohmann::json> takeFetchedScrollAnchor();
    /// In place on a ready page that can show the text, else a new page.
    void load(const std::string& markdown, const std::optional<std::filesystem::path>& folder) override;
    void replaceMarkdown(const std::string& markdown) override;

    // ---- Page calls -------------------------------------------------------

    void exec(const std::string& command);
    void setListStyle(const std::string& style);
    void setBlockStyle(const std::string& style, const std::string& language);
    void scrollToSourceLine(std::int64_t line);
    /// `progress` is clamped to 0...1; without an anchor the source position
    /// is null and the gap 0. `completion` gets true when the page scrolled.
    void setScrollPosition(double progress, std::optional<std::pair<double, double>> anchor,
                           std::function<void(bool)> completion);
    void focusEditor();
    void performTableContextAction(const std::string& token, const std::string& action);
    /// Evaluates `script`; `reply` (when set) gets the result as JSON text,
    /// or nothing when the evaluation failed.
    void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> reply = {});

    /// Paints the background in the theme's editor (else window) colour for
    /// the current scheme, white in light and nothing in dark without one.
    void updateUnderPageBackground();

    // ---- Chrome ---------------------------------------------------------------

    /// The height the shown bars laid over the editor cover: 0 outside a
    /// window. The bars stand above the page here, which therefore never
    /// needs an obscured inset.
    int topObscuredInset() const;
    /// Would hand the covered height to the web view as an obscured inset;
    /// WebKitGTK has none, and the bars push the page down instead.
    void updateObscuredInsets() {}
    /// Remembers the formatting bar (not owned; forgotten when it is
    /// destroyed); the insets are refreshed only when the bar changes.
    void setFormattingBar(Gtk::Widget* bar);
    Gtk::Widget* formattingBar() const { return formattingBar_; }
    /// The find bar laid over the editor, set by the window (not owned).
    void setFindOverlay(Gtk::Widget* bar) { findOverlay_ = bar; }
    /// The theme's colours again: the background behind the page and the
    /// page's override style element, replaced in place without a reload.
    void applyThemeOverrides();

    const EditorPageSession& pageSession() const { return page_; }
    /// Delivers one message body as the bridge would (also for tests).
    void handleScriptMessage(const nlohmann::json& body);

private:
    struct Callbacks;
    void loadPage(bool needsMermaid, const std::string& markdown);
    /// The page's process ended (a crash, the system taking its memory): a
    /// new page with the text last known to be in the old one, unless the
    /// page built after the last such end ended before it was ready.
    void webProcessTerminated();
    /// While a new page is on its way, answers on a later turn with the text
    /// it was built with (nothing typed into it yet) instead of asking the
    /// page being replaced. False when the page can be asked.
    bool answerWithLoadedText(std::function<void(std::optional<std::string>)>& reply);
    /// The "Table" menu at the pointer; its choice acts on the table of `request.token`.
    void presentTableContextMenu(const TableContextMenuMessage& request);

    Gtk::Box background_;
    Glib::RefPtr<Gtk::CssProvider> backgroundStyle_;
    WebKitWebView* webView_ = nullptr;
    std::shared_ptr<preview::MarkdownAssetScheme> assetScheme_;
    EditorPageSession page_;
    Gtk::Widget* formattingBar_ = nullptr;
    sigc::connection formattingBarGone_;
    Gtk::Widget* findOverlay_ = nullptr;
    std::unique_ptr<preview::interaction::TableContextMenuPresenter> tableMenu_;
    /// The page's text as this controller last knew it, and the page's count
    /// of typed changes then.
    std::optional<std::string> knownMarkdown_;
    std::int64_t knownChanges_ = 0;
    /// Counts loads, so that an answer of the page a later load replaced
    /// leaves what is known of the page alone.
    std::uint64_t loads_ = 0;
    std::optional<nlohmann::json> fetchedScrollAnchor_;
    /// The newest text known to be in the page: given to it, or read from it
    /// by any fetch of the current load.
    std::optional<std::string> latestMarkdown_;
    bool rebuiltAfterTermination_ = false;
    std::shared_ptr<EditorViewController*> self_;
};

}  // namespace sorvane::editor
