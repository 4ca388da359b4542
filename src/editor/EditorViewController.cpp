#include "editor/EditorViewController.h"

#include "editor/core/EditorDecoders.h"
#include "editor/core/EditorPageCalls.h"
#include "editor/core/EditorPageConfiguration.h"
#include "preview/assets/MarkdownAssetSchemeHandler.h"
#include "preview/core/AssetURLs.h"
#include "preview/core/ThemeColorsSetting.h"
#include "preview/interaction/TableContextMenuPresenter.h"
#include "preview/webview/WebViewKeyboardFocus.h"
#include "platform/appearance/GtkAppearance.h"
#include "platform/paths/ResourcePaths.h"
#include "render/settings/SharedDefaults.h"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <glibmm/main.h>
#include <glib.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorvane::editor {
namespace {

constexpr const char* kHandlerName = "mdEditorHost";

using WeakController = std::weak_ptr<EditorViewController*>;

EditorViewController* lock(const WeakController& weak) {
    auto strong = weak.lock();
    return strong ? *strong : nullptr;
}

// What an evaluation hands back: the weak owner and the reply.
struct Evaluation {
    WeakController owner;
    std::function<void(std::optional<std::string>)> reply;
};

std::optional<std::string> resultJSON(GObject* source, GAsyncResult* result, bool callFunction) {
    GError* error = nullptr;
    JSCValue* value = callFunction
                          ? webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error)
                          : webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        if (error) g_error_free(error);
        return std::nullopt;
    }
    std::optional<std::string> json;
    if (jsc_value_is_undefined(value)) {
        json = "null";
    } else if (char* text = jsc_value_to_json(value, 0)) {
        json = text;
        g_free(text);
    } else {
        json = "null";
    }
    g_object_unref(value);
    return json;
}

nlohmann::json parsed(const std::optional<std::string>& json) {
    return json ? parseEditorJSON(*json) : nlohmann::json();
}

}  // namespace

struct EditorViewController::Callbacks {
    static void scriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer data) {
        auto* self = lock(*static_cast<WeakController*>(data));
        if (!self || !value) return;
        std::unique_ptr<char, decltype(&g_free)> json(jsc_value_to_json(value, 0), &g_free);
        if (!json) return;
        self->handleScriptMessage(parseEditorJSON(json.get()));
    }
    static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = lock(*static_cast<WeakController*>(data));
        if (self && event == WEBKIT_LOAD_COMMITTED) self->page_.pageCommitted();
    }
    static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        if (auto* self = lock(*static_cast<WeakController*>(data))) self->webProcessTerminated();
    }
};

EditorViewController::EditorViewController() : self_(std::make_shared<EditorViewController*>(this)) {
    assetScheme_ = std::make_shared<preview::MarkdownAssetScheme>(platform::resourcePath("Vendor"));
    WebKitWebContext* context = webkit_web_context_get_default();
    preview::MarkdownAssetSchemeHandler::registerFor(context);

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(manager, kHandlerName, nullptr);
    // The manager owns the weak owner, so a message after the controller is
    // gone finds nobody.
    auto* owner = new WeakController(self_);
    g_signal_connect_data(manager, "script-message-received::mdEditorHost", G_CALLBACK(Callbacks::scriptMessage),
                          owner, [](gpointer data, GClosure*) { delete static_cast<WeakController*>(data); },
                          GConnectFlags(0));
    webView_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager, nullptr));
    g_object_ref_sink(webView_);
    g_object_unref(manager);
    // Messages of the page being replaced arrive before the new one commits.
    g_signal_connect_data(webView_, "load-changed", G_CALLBACK(Callbacks::loadChanged), new WeakController(self_),
                          [](gpointer data, GClosure*) { delete static_cast<WeakController*>(data); },
                          GConnectFlags(0));
    g_signal_connect_data(webView_, "web-process-terminated", G_CALLBACK(Callbacks::processTerminated),
                          new WeakController(self_),
                          [](gpointer data, GClosure*) { delete static_cast<WeakController*>(data); },
                          GConnectFlags(0));
    preview::MarkdownAssetSchemeHandler::attach(webView_, assetScheme_);
    // Tab given up by the editor after Escape goes on to the window's controls.
    preview::keepHelpersOutOfFocusChain(webView_);
    GdkRGBA transparent{0, 0, 0, 0};
    webkit_web_view_set_background_color(webView_, &transparent);

    GtkWidget* widget = GTK_WIDGET(webView_);
    gtk_widget_set_hexpand(widget, TRUE);
    gtk_widget_set_vexpand(widget, TRUE);
    gtk_box_append(GTK_BOX(background_.gobj()), widget);
    background_.add_css_class("editor-background");
    background_.set_hexpand(true);
    background_.set_vexpand(true);
    backgroundStyle_ = Gtk::CssProvider::create();
    background_.get_style_context()->add_provider(backgroundStyle_, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    platform::watchGtkAppearance([weak = WeakController(self_)] {
        if (auto* self = lock(weak)) self->updateUnderPageBackground();
    });
    updateUnderPageBackground();
}

EditorViewController::~EditorViewController() {
    *self_ = nullptr;
    // A bar that outlives the editor must not reach back into it.
    formattingBarGone_.disconnect();
    tableMenu_.reset();
    g_object_unref(webView_);
}

void EditorViewController::updateUnderPageBackground() {
    const bool dark = platform::gtkAppearanceIsDark();
    const auto scheme = dark ? preview::ThemeColorScheme::dark : preview::ThemeColorScheme::light;
    const auto colors = preview::loadThemeColors(preview::suiteOrStandardDefaults().get());
    auto hex = colors.validHex(preview::ThemeColorSlot::editorBackground, scheme);
    if (!hex) hex = colors.validHex(preview::ThemeColorSlot::windowBackground, scheme);
    // The dark window's own colour is painted here too: in a tab, what lies
    // behind the editor is the tabs' surface, not the window's background.
    if (!hex && dark)
        hex = preview::ThemeColorsSetting::hexString(preview::defaultColor(preview::ThemeColorSlot::windowBackground, true));
    // Only stored strings that match the hex pattern reach the style sheet.
    const std::string color = hex ? *hex : dark ? std::string() : std::string("#ffffff");
    backgroundStyle_->load_from_data(color.empty() ? std::string()
                                                   : ".editor-background { background-color: " + color + "; }");
}

void EditorViewController::handleScriptMessage(const nlohmann::json& body) {
    // The controller's own platform work, then whatever the window set.
    EditorPageEvents all = events;
    all.refreshChrome = [weak = WeakController(self_)] {
        if (auto* self = lock(weak)) self->updateUnderPageBackground();
    };
    all.logError = [](const std::string& line) { g_warning("%s", line.c_str()); };
    all.copyToPasteboard = [this](const std::string& text) { background_.get_clipboard()->set_text(text); };
    if (!all.presentTableContextMenu) {
        // On a later turn: the page's own event handling is still under way.
        all.presentTableContextMenu = [weak = WeakController(self_)](const TableContextMenuMessage& request) {
            Glib::signal_idle().connect_once([weak, request] {
                if (auto* self = lock(weak)) self->presentTableContextMenu(request);
            });
        };
    }
    if (!all.showTablePopup) {
        all.showTablePopup = [this](const std::string& markdown) {
            if (!popups) return;
            auto* root = gtk_widget_get_root(GTK_WIDGET(webView_));
            popups->showTable(markdown, std::nullopt, page_.currentAssetBaseURL(),
                              root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr);
        };
    }
    page_.handleMessage(body, all);
}

void EditorViewController::presentTableContextMenu(const TableContextMenuMessage& request) {
    preview::interaction::TableContextMenuPresenter::Context context;
    context.canInsertRowAbove = request.canInsertRowAbove;
    context.canDuplicateRow = request.canDuplicateRow;
    context.canDeleteRow = request.canDeleteRow;
    context.canDeleteColumn = request.canDeleteColumn;
    context.showsDuplicateRow = request.showsDuplicateRow;
    tableMenu_ = std::make_unique<preview::interaction::TableContextMenuPresenter>(
        context, [weak = WeakController(self_), token = request.token](const std::string& action) {
            if (auto* self = lock(weak)) self->performTableContextAction(token, action);
        });
    tableMenu_->present(GTK_WIDGET(webView_));
}

void EditorViewController::evaluate(const std::string& script, std::function<void(std::optional<std::string>)> reply) {
    auto* pending = new Evaluation{WeakController(self_), std::move(reply)};
    webkit_web_view_evaluate_javascript(
        webView_, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Evaluation> pending(static_cast<Evaluation*>(data));
            auto json = resultJSON(source, result, false);
            if (pending->reply && lock(pending->owner)) pending->reply(std::move(json));
        },
        pending);
}

bool EditorViewController::answerWithLoadedText(std::function<void(std::optional<std::string>)>& reply) {
    if (!page_.awaitingNewPage()) return false;
    Glib::signal_idle().connect_once([weak = WeakController(self_), text = knownMarkdown_, reply = std::move(reply)] {
        if (lock(weak) && reply) reply(text);
    });
    return true;
}

void EditorViewController::getMarkdown(std::function<void(std::optional<std::string>)> reply) {
    if (answerWithLoadedText(reply)) return;
    evaluate(getMarkdownCall(), [weak = WeakController(self_), loads = loads_,
                                 reply = std::move(reply)](std::optional<std::string> json) {
        auto markdown = decodeEditorString(parsed(json));
        if (auto* self = lock(weak); self && markdown && self->loads_ == loads) self->latestMarkdown_ = markdown;
        if (reply) reply(std::move(markdown));
    });
}

void EditorViewController::getMarkdownForExit(std::function<void(std::optional<std::string>)> reply) {
    if (answerWithLoadedText(reply)) return;
    // A page still being built may answer from the page it replaces; only a
    // page that reported ready since is known to hold the text it was given.
    const std::int64_t known = knownMarkdown_ && page_.hasLoadedEditorPage() ? knownChanges_ : -1;
    // The text a "no change" answer stands for: the one known when asking.
    std::optional<std::string> knownText = known >= 0 ? knownMarkdown_ : std::nullopt;
    evaluate(exitFetchCall(known), [weak = WeakController(self_), known, loads = loads_, knownText = std::move(knownText),
                                    reply = std::move(reply)](std::optional<std::string> json) {
        auto* self = lock(weak);
        if (!self || !reply) return;
        // After a later load the page answered for is gone: what the host
        // knows is of the page that load made.
        const bool current = self->loads_ == loads;
        const auto answer = parsed(json);
        std::optional<std::string> markdown;
        std::optional<nlohmann::json> anchor;
        if (answer.is_object()) {
            const auto changes = answer.value("changes", nlohmann::json());
            if (answer.contains("anchor")) anchor = answer["anchor"];
            if (const auto text = answer.find("markdown"); text != answer.end() && text->is_string()) {
                markdown = text->get<std::string>();
                if (current) self->latestMarkdown_ = markdown;
                if (current && changes.is_number_integer() && changes.get<std::int64_t>() >= 0) {
                    self->knownMarkdown_ = markdown;
                    self->knownChanges_ = changes.get<std::int64_t>();
                } else if (current) {
                    self->knownMarkdown_.reset();
                }
            } else if (known >= 0 && changes == nlohmann::json(known) && knownText) {
                markdown = knownText;
            }
        }
        self->fetchedScrollAnchor_ = markdown ? anchor : std::nullopt;
        reply(std::move(markdown));
        self->fetchedScrollAnchor_.reset();
    });
}

std::optional<nlohmann::json> EditorViewController::takeFetchedScrollAnchor() {
    return std::exchange(fetchedScrollAnchor_, std::nullopt);
}

void EditorViewController::load(const std::string& markdown, const std::optional<std::filesystem::path>& folder) {
    // Every load starts the page's count of typed changes at 0 (a new editor,
    // or the one that holds this text already, started afresh).
    knownMarkdown_ = markdown;
    knownChanges_ = 0;
    ++loads_;
    latestMarkdown_ = markdown;
    rebuiltAfterTermination_ = false;
    const auto decided = page_.load(markdown, folder);
    const auto& base = page_.currentAssetBaseURL();
    assetScheme_->setBaseURL(base ? std::optional<std::string>(preview::assetBaseURLString(*base)) : std::nullopt);
    if (decided.kind == EditorLoadKind::rebuild) {
        loadPage(decided.pageNeedsMermaid, markdown);
        return;
    }
    evaluate(decided.script, [weak = WeakController(self_), markdown](std::optional<std::string> json) {
        auto* self = lock(weak);
        if (!self || json) return;
        const auto fallback = self->page_.inPlaceLoadFailed(markdown);
        self->loadPage(fallback.pageNeedsMermaid, markdown);
    });
}

void EditorViewController::loadPage(bool needsMermaid, const std::string& markdown) {
    const auto& base = page_.currentAssetBaseURL();
    const auto html = makeEditorPage(markdown, needsMermaid, base);
    // The same base as the page's own base element gives it the scheme's
    // origin; without a folder WebKit loads it as about:blank.
    const std::string baseURI = base ? preview::assetBaseURLString(*base) : std::string();
    webkit_web_view_load_html(webView_, html.c_str(), baseURI.empty() ? nullptr : baseURI.c_str());
}

void EditorViewController::webProcessTerminated() {
    // Without a text nothing was shown; a page that ends again before it is
    // ready would only end again.
    if (!latestMarkdown_ || (rebuiltAfterTermination_ && !page_.hasLoadedEditorPage())) return;
    rebuiltAfterTermination_ = true;
    const std::string markdown = *latestMarkdown_;
    // A new page, as for a first load, in the same folder; its count of typed
    // changes starts at 0 with this text.
    knownMarkdown_ = markdown;
    knownChanges_ = 0;
    ++loads_;
    const auto rebuilt = page_.inPlaceLoadFailed(markdown);
    loadPage(rebuilt.pageNeedsMermaid, markdown);
}

void EditorViewController::replaceMarkdown(const std::string& markdown) {
    // The page counts no change of the host's own: with no typing since, the
    // count stays the known one and the text is this.
    knownMarkdown_ = markdown;
    latestMarkdown_ = markdown;
    evaluate(replaceMarkdownCall(markdown));
}
void EditorViewController::exec(const std::string& command) { evaluate(execCall(command)); }
void EditorViewController::setListStyle(const std::string& style) { evaluate(setListStyleCall(style)); }
void EditorViewController::setBlockStyle(const std::string& style, const std::string& language) {
    evaluate(setBlockStyleCall(style, language));
}
void EditorViewController::scrollToSourceLine(std::int64_t line) {
    if (auto call = scrollToSourceLineCall(line)) evaluate(*call);
}
void EditorViewController::performTableContextAction(const std::string& token, const std::string& action) {
    evaluate(performTableContextActionCall(token, action));
}

void EditorViewController::focusEditor() {
    gtk_widget_grab_focus(GTK_WIDGET(webView_));
    evaluate(focusCall());
}

void EditorViewController::setScrollPosition(double progress, std::optional<std::pair<double, double>> anchor,
                                             std::function<void(bool)> completion) {
    // Numbers only, as arguments: nothing of the page's text goes into the body.
    const double clamped = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "progress", g_variant_new_double(clamped));
    if (anchor) {
        g_variant_builder_add(&arguments, "{sv}", "sourcePosition", g_variant_new_double(anchor->first));
        g_variant_builder_add(&arguments, "{sv}", "sourceGap", g_variant_new_double(anchor->second));
    } else {
        // A GVariant cannot be null; the body reads a missing name as null.
        g_variant_builder_add(&arguments, "{sv}", "sourceGap", g_variant_new_double(0));
    }
    const std::string body = anchor ? std::string(kSetScrollPositionBody)
                                    : "var sourcePosition = null;\n" + std::string(kSetScrollPositionBody);
    auto* pending = new Evaluation{WeakController(self_), [completion = std::move(completion)](
                                                              std::optional<std::string> json) {
                                       if (completion) completion(decodeEditorBoolean(parsed(json)));
                                   }};
    webkit_web_view_call_async_javascript_function(
        webView_, body.c_str(), -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Evaluation> pending(static_cast<Evaluation*>(data));
            auto json = resultJSON(source, result, true);
            if (lock(pending->owner)) pending->reply(std::move(json));
        },
        pending);
}

}  // namespace sorvane::editor
