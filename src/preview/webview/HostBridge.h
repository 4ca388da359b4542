#pragma once

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace sorvane::preview {

class MarkdownWebView;

/// The script message handler "velmoraHost" of one web view: forwards each
/// message body to its owner's dispatch. The content manager keeps the
/// bridge; the bridge does not keep its owner, which clears `owner` when it
/// goes, so later messages are dropped. Main thread.
class HostBridge {
public:
    /// Registers the handler "velmoraHost" on `manager` and ties the bridge's
    /// life to the manager's. The owner starts unset.
    static HostBridge* install(WebKitUserContentManager* manager);

    MarkdownWebView* owner = nullptr;

    /// Dispatches one message of handler `name` to the owner; other names
    /// and messages without an owner are ignored.
    void didReceiveScriptMessage(const char* name, const char* bodyJSON);
};

}  // namespace sorvane::preview
