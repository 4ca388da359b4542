/*
 * Turns link clicks and link menu choices of one web view into actions. WebKit's policy signal and
 * the menu's "open" action both end in handleActivatedLink, which has classifyActivatedLink judge
 * the URL and then calls a view callback or an approval dialog. The menu reaches its actions by
 * name through the group that the constructor installs on the widget, so names in both places must
 * agree. Signal handlers hold a plain pointer to the handler object, so the destructor disconnects
 * them before it gives up its references.
 */
#include "preview/interaction/PreviewLinkHandler.h"

#include "platform/l10n/Localization.h"
#include "render/settings/SharedDefaults.h"
#include "preview/interaction/ExternalLinkApprovalDialog.h"
#include "preview/interaction/LinkedDocumentOpener.h"
#include "preview/interaction/core/PreviewLinkRules.h"
#include "preview/interaction/detail/PopoverPlacement.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace sorvane::preview::interaction {
namespace {

// Used both to install the group and to build the items' action names, as in "preview-link.open";
// if the two differed, the menu items would find no action.
constexpr const char* kActionGroup = "preview-link";

// Null while the widget has no root or its root is not a window. The menu is then not shown,
// whereas the approval calls are handed the null as it is.
GtkWindow* windowOf(GtkWidget* widget) {
    GtkRoot* root = gtk_widget_get_root(widget);
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// The callee comes in as an empty function object type, because a lambda that converts to a C
// callback cannot capture anything; the one data pointer is already taken by the handler.
template <class Member>
void addAction(GSimpleActionGroup* group, const char* name, PreviewLinkHandler* handler) {
    GSimpleAction* action = g_simple_action_new(name, G_VARIANT_TYPE_STRING);
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* parameter, gpointer data) {
                         if (parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING))
                             Member{}(*static_cast<PreviewLinkHandler*>(data), g_variant_get_string(parameter, nullptr));
                     }),
                     handler);
    g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action));
    // The group holds its own reference from here on.
    g_object_unref(action);
}

// The URL travels as the item's target and comes back as the action's parameter, so one action
// serves links of different menus. The caller owns the returned item.
GMenuItem* menuItem(const std::string& label, const char* action, const std::string& url) {
    GMenuItem* item = g_menu_item_new(label.c_str(), nullptr);
    g_menu_item_set_action_and_target_value(item, (std::string(kActionGroup) + "." + action).c_str(),
                                            g_variant_new_string(url.c_str()));
    return item;
}

}  // namespace

struct OpenLink {
    void operator()(PreviewLinkHandler& handler, const std::string& url) const { handler.handleActivatedLink(url); }
};

PreviewLinkHandler::PreviewLinkHandler(MarkdownWebView& view, Dependencies dependencies)
    : view_(view),
      launcher_(dependencies.launcher ? std::move(dependencies.launcher) : makeGioDesktopLauncher()),
      approvals_(dependencies.approvals ? *dependencies.approvals : sharedDefaultsSuite()) {
    g_signal_connect(view_.webView(), "decide-policy", G_CALLBACK(decidePolicy), this);
    view_.linkContextMenuRequested = [this](const std::string& url) { showLinkContextMenu(url); };

    actions_ = g_simple_action_group_new();
    // Declared inside the constructor because a local class shares its access rights:
    // openInNewWindow and copyLink are private, while OpenLink needs just a public method.
    struct OpenInNewWindow {
        void operator()(PreviewLinkHandler& handler, const std::string& url) const { handler.openInNewWindow(url); }
    };
    struct Copy {
        void operator()(PreviewLinkHandler& handler, const std::string& url) const { handler.copyLink(url); }
    };
    addAction<OpenLink>(actions_, "open", this);
    addAction<OpenInNewWindow>(actions_, "open-in-new-window", this);
    addAction<Copy>(actions_, "copy", this);
    // The widget takes its own reference to the group; actions_ keeps the one from creation until
    // the destructor.
    gtk_widget_insert_action_group(view_.widget(), kActionGroup, G_ACTION_GROUP(actions_));
}

PreviewLinkHandler::~PreviewLinkHandler() {
    g_signal_handlers_disconnect_by_data(view_.webView(), this);
    view_.linkContextMenuRequested = nullptr;
    gtk_widget_insert_action_group(view_.widget(), kActionGroup, nullptr);
    // Actions still referenced by an open menu must not reach this object.
    for (const char* name : {"open", "open-in-new-window", "copy"}) {
        // This list must name each action added in the constructor. One that is left out would
        // keep a pointer to the destroyed handler.
        if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(actions_), name))
            g_signal_handlers_disconnect_by_data(action, this);
    }
    g_object_unref(actions_);
    if (lastMenu_) g_object_unref(lastMenu_);
}

// TRUE tells WebKit that the decision was made here, FALSE leaves it to the default handling.
gboolean PreviewLinkHandler::decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, int type, gpointer data) {
    // Other decision types, such as responses, are not navigation decisions, and the cast below
    // would not fit them.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* self = static_cast<PreviewLinkHandler*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    const std::string url = uri ? uri : "";
    // The exemption covers navigations in the view itself; a new-window request for the same URL
    // goes on and is cancelled.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && self->view_.isOwnPageLoad(url)) return FALSE;
    // The preview never leaves its page: a link is decided here, anything
    // else (a form, a meta refresh, a script, a history move) is dropped.
    webkit_policy_decision_ignore(decision);
    if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED && !url.empty())
        self->handleActivatedLink(url);
    return TRUE;
}

// The link is judged against the asset base at the time of the call. A URL picked from the menu is
// therefore classified when it is chosen, not when the menu opened. An alternative without a
// branch here, such as IgnoreLink, does nothing, and the compiler will not point out a newly added
// one.
void PreviewLinkHandler::handleActivatedLink(const std::string& url) {
    std::visit(
        [this](const auto& action) {
            using A = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<A, ScrollToFragment>) {
                if (view_.fragmentLinkActivated) view_.fragmentLinkActivated(action.fragment);
            } else if constexpr (std::is_same_v<A, OpenMarkdownDocument>) {
                if (view_.localMarkdownLinkActivated) view_.localMarkdownLinkActivated(action.fileURL);
            } else if constexpr (std::is_same_v<A, OpenLocalFile>) {
                // Local files are approved without the approvals_ store, which is passed on for
                // external links alone.
                ExternalLinkApprovalDialog::openLocalFileWithApproval(action.file, windowOf(view_.widget()), launcher_);
            } else if constexpr (std::is_same_v<A, OpenExternalLink>) {
                ExternalLinkApprovalDialog::openExternalLinkWithApproval(action.url, windowOf(view_.widget()),
                                                                        approvals_, launcher_);
            }
        },
        classifyActivatedLink(url, view_.currentAssetBase()));
}

void PreviewLinkHandler::showLinkContextMenu(const std::string& url) {
    auto menu = linkMenu(url, view_.currentAssetBase());
    if (!menu || !windowOf(view_.widget())) return;
    GMenu* model = g_menu_new();
    auto append = [model](GMenuItem* item) {
        g_menu_append_item(model, item);
        g_object_unref(item);
    };
    append(menuItem(SV_L10N("Open Link", "Link context menu"), "open", menu->openURL));
    if (menu->newWindowURL)
        append(menuItem(SV_L10N("Open Link in New Window", "Link context menu"), "open-in-new-window",
                        *menu->newWindowURL));
    append(menuItem(SV_L10N("Copy Link", "Link context menu"), "copy", menu->copyURL));
    // lastMenu_ takes over the reference from g_menu_new, so the previous model has to be released
    // first.
    if (lastMenu_) g_object_unref(lastMenu_);
    lastMenu_ = model;
    detail::popUpMenuAtPointer(view_.widget(), G_MENU_MODEL(model));
}

void PreviewLinkHandler::openInNewWindow(const std::string& url) {
    auto opener = LinkedDocumentOpener::forWindow(windowOf(view_.widget()));
    if (!opener) return;
    // The flag is cleared in the callback and not after the call, so it stays set until the opener
    // reports back. The callback captures just the opener and does not depend on this handler
    // still existing.
    opener->setOpensNextWindowSeparately(true);
    opener->openLinkedMarkdownDocument(url, [opener] { opener->setOpensNextWindowSeparately(false); });
}

void PreviewLinkHandler::copyLink(const std::string& url) {
    gdk_clipboard_set_text(gtk_widget_get_clipboard(view_.widget()), url.c_str());
}

}  // namespace sorvane::preview::interaction
