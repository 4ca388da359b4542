/*
 * Plays the org.gnome.SessionManager service on the session bus from a thread of its own and
 * records what applications ask of it. The constructor waits until that thread has tried to take
 * the bus name, and isServing tells whether it succeeded. Calls arrive through the thread's main
 * loop and are recorded under the mutex; the accessors return copies taken under the same mutex,
 * so a test can read them from its own thread. sendToClient goes the other way and emits a signal
 * from a registered client's object.
 */
#include "FakeSessionManager.h"

#include <string>

namespace sorvane::app::test {

namespace {

// The order of the interfaces matters: serve registers the first for the manager object, and
// RegisterClient registers the second for each client's object. GDBus checks the argument types of
// incoming calls against this description, so the format strings in onMethodCall must agree with
// it.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="UnregisterClient"><arg type="o" direction="in"/></method>
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="u" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="Uninhibit"><arg type="u" direction="in"/></method>
    <method name="IsInhibited"><arg type="u" direction="in"/><arg type="b" direction="out"/></method>
  </interface>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse"><arg type="b" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="Stop"/>
    <signal name="QueryEndSession"><arg type="u"/></signal>
    <signal name="EndSession"><arg type="u"/></signal>
    <signal name="CancelEndSession"/>
  </interface>
</node>)";

}  // namespace

// One table serves the manager and the client objects. It has no property handlers because neither
// interface declares a property.
const GDBusInterfaceVTable FakeSessionManager::kVTable{&FakeSessionManager::onMethodCall, nullptr, nullptr, {}};

FakeSessionManager::FakeSessionManager() {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    // hasStarted_ is set even when the bus or the name could not be had, so a failed start ends
    // this wait too and shows up in isServing.
    started_.wait(lock, [this] { return hasStarted_; });
}

FakeSessionManager::~FakeSessionManager() {
    {
        std::lock_guard lock(mutex_);
        if (loop_) g_main_loop_quit(loop_);
    }
    thread_.join();
}

void FakeSessionManager::serve() {
    context_ = g_main_context_new();
    // GDBus delivers method calls in the context that was the thread's default when the object was
    // registered, so this must come before any registration.
    g_main_context_push_thread_default(context_);
    node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // A private connection, not the process's shared one, so that closing it at the end affects
    // nobody else. The message bus flag makes it introduce itself to the bus, without which it
    // could not own a name.
    connection_ = address ? g_dbus_connection_new_for_address_sync(
                                address,
                                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                nullptr, nullptr, nullptr)
                          : nullptr;
    g_free(address);
    bool serving = false;
    if (connection_ && node_) {
        // The object is registered before the name is requested, so a client that sees the name
        // appear finds the object behind it.
        const guint manager = g_dbus_connection_register_object(connection_, "/org/gnome/SessionManager",
                                                                node_->interfaces[0], &kVTable, this, nullptr, nullptr);
        // DBUS_NAME_FLAG_DO_NOT_QUEUE; 1: the primary owner.
        GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                      "org.freedesktop.DBus", "RequestName",
                                                      g_variant_new("(su)", "org.gnome.SessionManager", 4u),
                                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (reply) {
            guint32 result = 0;
            g_variant_get(reply, "(u)", &result);
            g_variant_unref(reply);
            // Both steps must have worked. If another process already owns the name, the reply is
            // 3 rather than 1 and serving stays false.
            serving = manager != 0 && result == 1;
        }
    }
    {
        std::lock_guard lock(mutex_);
        // The loop is made on the failure path as well, so the thread stays until the destructor
        // ends it.
        loop_ = g_main_loop_new(context_, FALSE);
        isServing_ = serving;
        hasStarted_ = true;
    }
    started_.notify_all();
    g_main_loop_run(loop_);
    if (connection_) {
        // Closing the connection makes the bus release the name, so a later instance can take it.
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    if (node_) g_dbus_node_info_unref(node_);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
}

void FakeSessionManager::onMethodCall(GDBusConnection*, const char*, const char* path, const char*, const char* method,
                                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeSessionManager*>(data);
    // Held for the whole call, since each branch may touch the shared records and clientAt expects
    // its caller to hold it.
    std::lock_guard lock(self->mutex_);
    const std::string name = method;
    if (name == "RegisterClient") {
        const char* applicationID = nullptr;
        // The & formats borrow the strings from parameters, so there is nothing to free; the null
        // skips the second argument.
        g_variant_get(parameters, "(&s&s)", &applicationID, nullptr);
        // Each client has an object of its own, for the signals meant for it.
        const std::string clientPath = "/org/gnome/SessionManager/Client" + std::to_string(self->clients_.size() + 1);
        // Runs on the serving thread, so calls to the new object arrive in the same context as
        // those to the manager.
        g_dbus_connection_register_object(self->connection_, clientPath.c_str(), self->node_->interfaces[1], &kVTable,
                                          self, nullptr, nullptr);
        self->clients_.push_back({applicationID, clientPath, {}});
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", clientPath.c_str()));
    } else if (name == "Inhibit") {
        const char* applicationID = nullptr;
        const char* reason = nullptr;
        guint32 window = 0;
        guint32 flags = 0;
        g_variant_get(parameters, "(&su&su)", &applicationID, &window, &reason, &flags);
        const unsigned cookie = self->nextCookie_++;
        self->inhibitors_.push_back({applicationID, flags, reason, cookie});
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", cookie));
    } else if (name == "Uninhibit") {
        guint32 cookie = 0;
        g_variant_get(parameters, "(u)", &cookie);
        // The entry in inhibitors_ stays, so a test can still see a request that has since been
        // withdrawn.
        self->uninhibited_.push_back(cookie);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "IsInhibited") {
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(b)", self->inhibitors_.size() > self->uninhibited_.size()));
    } else if (name == "EndSessionResponse") {
        gboolean isOK = FALSE;
        g_variant_get(parameters, "(b&s)", &isOK, nullptr);
        // The object path tells which client is answering. An unknown path records nothing, but
        // the caller still gets its reply.
        if (Client* client = self->clientAt(path)) client->responses.push_back(isOK);
        g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
        // UnregisterClient ends here: it is acknowledged and the client stays in the list, which
        // keeps the numbers in the client paths unique.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

bool FakeSessionManager::isServing() const {
    std::lock_guard lock(mutex_);
    return isServing_;
}

// The caller must hold the mutex and use the pointer only while holding it.
FakeSessionManager::Client* FakeSessionManager::clientAt(const std::string& path) {
    for (auto& client : clients_) {
        if (client.path == path) return &client;
    }
    return nullptr;
}

const FakeSessionManager::Client* FakeSessionManager::clientOf(const std::string& applicationID) const {
    for (const auto& client : clients_) {
        // If an application registered twice, the first registration is the one found, for its
        // responses as well as for signals.
        if (client.applicationID == applicationID) return &client;
    }
    return nullptr;
}

std::vector<std::string> FakeSessionManager::registeredClients() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& client : clients_) names.push_back(client.applicationID);
    return names;
}

std::vector<FakeSessionManager::Inhibitor> FakeSessionManager::inhibitors() const {
    std::lock_guard lock(mutex_);
    return inhibitors_;
}

std::vector<unsigned> FakeSessionManager::uninhibitedCookies() const {
    std::lock_guard lock(mutex_);
    return uninhibited_;
}

std::vector<bool> FakeSessionManager::endSessionResponses(const std::string& applicationID) const {
    std::lock_guard lock(mutex_);
    const Client* client = clientOf(applicationID);
    // An empty list can mean either that the application never registered or that it has not
    // responded yet.
    return client ? client->responses : std::vector<bool>{};
}

void FakeSessionManager::sendToClient(const std::string& applicationID, const char* signal) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        const Client* client = clientOf(applicationID);
        if (!client) return;
        // The path is copied so that the lock can be released before the signal is emitted.
        path = client->path;
    }
    const std::string name = signal;
    GVariant* parameters = name == "Stop" ? nullptr : g_variant_new("(u)", 0u);
    // No destination bus name is given; the object path alone says which client the signal is for.
    g_dbus_connection_emit_signal(connection_, nullptr, path.c_str(), "org.gnome.SessionManager.ClientPrivate", signal,
                                  parameters, nullptr);
}

}  // namespace sorvane::app::test
