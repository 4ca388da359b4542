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
    pumpUntil(nullptr, [this] { return owned_; });
}

FakeFileManager::~FakeFileManager() {
    if (!bus_) return;
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, object_);
    g_dbus_node_info_unref(node_);
    g_object_unref(bus_);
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
        g_variant_get(parameters, "(as&s)", &iter, &startup);
        std::vector<std::string> uris;
        const char* uri = nullptr;
        while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
        g_variant_iter_free(iter);
        self->calls_.push_back(std::move(uris));
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

}  // namespace sorvane::test
