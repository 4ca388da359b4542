/*
 * Plays the desktop's settings portal on the session bus. The constructor registers the object,
 * takes the name and pumps the main context until the name is granted. Calls then reach
 * methodCall, which logs them and answers with value_ if set, else with colorScheme_, while the
 * setters broadcast SettingChanged on the same connection. Without a session bus bus_ stays null
 * and nothing is served or sent.
 */
#include "support/StandInPortal.h"

#include "support/MainContextPump.h"

#include <string_view>

namespace sorvane::test {

namespace {

constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
// GDBus checks calls against this description before methodCall sees them, so a method has to be
// listed here to be answered there. The constructor registers interfaces[0], so this interface
// must stay the first.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

}  // namespace

StandInPortal::StandInPortal(std::uint32_t colorScheme) : colorScheme_(colorScheme)
{
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus_) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable{&StandInPortal::methodCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(bus_, kPortalPath, node->interfaces[0], &vtable, this, nullptr,
                                                      nullptr);
    g_dbus_node_info_unref(node);
    // The object is registered before the name is asked for, so a client that reacts to the name
    // finds it in place. The callback runs from the main context, hence the pumping below.
    owner_ = g_bus_own_name_on_connection(
        bus_, kPortalName, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer data) { static_cast<StandInPortal*>(data)->owned_ = true; }, nullptr,
        this, nullptr);
    pumpUntil(nullptr, [this] { return owned_; });
}

StandInPortal::StandInPortal(GVariant* value, bool hasReadOne) : StandInPortal(0)
{
    value_ = g_variant_ref_sink(value);
    hasReadOne_ = hasReadOne;
}

StandInPortal::~StandInPortal()
{
    if (value_) g_variant_unref(value_);
    if (!bus_) return;
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, registration_);
    g_object_unref(bus_);
}

void StandInPortal::setColorScheme(std::uint32_t colorScheme)
{
    colorScheme_ = colorScheme;
    // Back to the plain number: with value_ left set, methodCall would go on serving it.
    if (value_) g_variant_unref(value_);
    value_ = nullptr;
    if (!bus_) return;
    g_dbus_connection_emit_signal(bus_, nullptr, kPortalPath, kSettingsInterface, "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                g_variant_new_uint32(colorScheme)),
                                  nullptr);
}

void StandInPortal::emitSettingChanged(const char* nameSpace, const char* key, GVariant* value)
{
    if (!bus_) {
        // Sinking and dropping frees a floating value, which g_variant_new would otherwise have
        // taken over; a reference the caller holds survives.
        g_variant_unref(g_variant_ref_sink(value));
        return;
    }
    g_dbus_connection_emit_signal(bus_, nullptr, kPortalPath, kSettingsInterface, "SettingChanged",
                                  g_variant_new("(ssv)", nameSpace, key, value), nullptr);
}

bool StandInPortal::roundTrip()
{
    if (!bus_) return false;
    bool done = false;
    // The reply's content does not matter, and an UnknownMethod error ends the wait as well. The
    // call itself shows up in calls() as a ReadOne.
    g_dbus_connection_call(
        bus_, kPortalName, kPortalPath, kSettingsInterface, "ReadOne",
        g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr))
                g_variant_unref(reply);
            *static_cast<bool*>(data) = true;
        },
        &done);
    return pumpUntil(nullptr, [&] { return done; });
}

void StandInPortal::methodCall(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                               GDBusMethodInvocation* invocation, gpointer data)
{
    auto& self = *static_cast<StandInPortal*>(data);
    // Logged before the refusal below, so a refused ReadOne is listed too.
    self.calls_.emplace_back(method);
    if (std::string_view(method) == "ReadOne" && !self.hasReadOne_) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                   "No such method");
        return;
    }
    // value_ has a reference of its own and outlives the reply; the fresh number is floating and
    // goes to its container. For scheme 1 ReadOne answers (<uint32 1>) and Read (<<uint32 1>>).
    GVariant* value = self.value_ ? self.value_ : g_variant_new_uint32(self.colorScheme_);
    // Read, the older call, wraps the value once more.
    if (std::string_view(method) == "Read") value = g_variant_new_variant(value);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

}  // namespace sorvane::test
