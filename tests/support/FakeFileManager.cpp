/*
 * Registers an object with a FileManager1 interface on the session bus, claims the matching name,
 * and keeps the URIs of incoming ShowItems calls. GLib delivers the name-acquired notice and the
 * method calls as callbacks on the main context, so nothing changes here until somebody pumps it;
 * the constructor and roundTrip() do so themselves. Both callbacks get the object's own address as
 * user data. Without a session bus the object stays inert: the name is not owned and roundTrip()
 * fails at once.
 */
#include "support/FakeFileManager.h"

#include "support/MainContextPump.h"

namespace sorvane::test {
namespace {

constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startupId" direction="in"/>
    </method>
    <method name="ShowFolders">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startupId" direction="in"/>
    </method>
  </interface>
</node>)";

}  // namespace

FakeFileManager::FakeFileManager() {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) return;
    node_ = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{&FakeFileManager::methodCall, nullptr, nullptr, {}};
    object_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1", node_->interfaces[0], &vtable,
                                                this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                          &FakeFileManager::acquired, nullptr, this, nullptr);
    // The name request is only sent above; acquired() sets the flag from a callback, so returning
    // without pumping would leave owned() false.
    pumpUntil(nullptr, [this] { return owned_; });
}

FakeFileManager::~FakeFileManager() {
    if (!bus_) return;
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, object_);
    g_dbus_node_info_unref(node_);
    g_object_unref(bus_);
}

bool FakeFileManager::roundTrip() {
    if (!bus_) return false;
    // Calls from one connection reach the name's owner in the order they
    // were sent, and are handed to methodCall() in that order.
    struct Answer {
        bool done = false;
    };
    auto* answer = new Answer;
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    // ShowFolders suits a probe because methodCall() answers it without adding to calls_, so the
    // probe leaves the recorded list unchanged.
    g_dbus_connection_call(
        bus_, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowFolders", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr))
                g_variant_unref(reply);
            static_cast<Answer*>(data)->done = true;
        },
        answer);
    const bool answered = pumpUntil(nullptr, [answer] { return answer->done; });
    // An answer that never came still ends the call (its timeout); the
    // callback then finds the record it writes to.
    if (answered) delete answer;
    return answered;
}

void FakeFileManager::acquired(GDBusConnection*, const char*, gpointer self) {
    static_cast<FakeFileManager*>(self)->owned_ = true;
}

void FakeFileManager::methodCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                 GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeFileManager*>(data);
    if (std::string(method) == "ShowItems") {
        GVariantIter* iter = nullptr;
        const char* startup = nullptr;
        // "as" allocates an iterator that must be freed, while "&s" lends pointers into the
        // message; each URI is therefore copied into a std::string.
        g_variant_get(parameters, "(as&s)", &iter, &startup);
        std::vector<std::string> uris;
        const char* uri = nullptr;
        while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
        g_variant_iter_free(iter);
        self->calls_.push_back(std::move(uris));
    }
    // Both methods declare no output, so a null value is a complete answer. ShowFolders needs it
    // too, since roundTrip() waits for it. The call also uses up the invocation.
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace sorvane::test
