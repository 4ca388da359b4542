/*
 * Reads the desktop's colour-scheme setting over the session bus and reduces it to one bool.
 * `desktopPrefersDark` asks through `readSetting` with the newer method name first and the older
 * one second, and `unwrapped` brings both answers to the same plain value. A failed step shows up
 * as null and ends as false.
 */
#include "glimpsa/DesktopColorScheme.h"

#include <gio/gio.h>

#include <cstdlib>

namespace sorvane::glimpsa {
namespace {

constexpr int kPortalTimeoutMs = 1000;

// ReadOne answers with the value itself; the older Read with the value
// wrapped once more in a variant.
GVariant* unwrapped(GVariant* value)
{
    // The inner value carries its own reference, so the wrapper can be released at once; the
    // caller must unref what is returned.
    while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
        GVariant* inner = g_variant_get_variant(value);
        g_variant_unref(value);
        value = inner;
    }
    return value;
}

GVariant* readSetting(GDBusConnection* bus, const char* method)
{
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
        method, g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kPortalTimeoutMs, nullptr, nullptr);
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return unwrapped(value);
}

}  // namespace

bool desktopPrefersDark()
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    GVariant* value = readSetting(bus, "ReadOne");
    if (!value) value = readSetting(bus, "Read");
    g_object_unref(bus);
    if (!value) return false;
    // The type is tested first because `g_variant_get_uint32` may only be called on a uint32.
    const bool dark = g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(value) == 1;
    g_variant_unref(value);
    return dark;
}

}  // namespace sorvane::glimpsa
