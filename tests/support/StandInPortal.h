#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane::test {

/// Serves org.freedesktop.portal.Settings on the session bus (a test under
/// dbus-run-session has its own) with one "color-scheme" value of
/// "org.freedesktop.appearance": 0 no preference, 1 dark, 2 light. Main
/// thread; the calls are answered on the default main context.
class StandInPortal {
public:
    explicit StandInPortal(std::uint32_t colorScheme);
    /// Serves `value` as the "color-scheme" value, whatever its type (a
    /// floating reference is taken over). Without `hasReadOne` it answers
    /// ReadOne with UnknownMethod, as portals before version 2 of the
    /// interface do, and only serves Read.
    StandInPortal(GVariant* value, bool hasReadOne);
    ~StandInPortal();
    StandInPortal(const StandInPortal&) = delete;
    StandInPortal& operator=(const StandInPortal&) = delete;

    /// Whether the portal's name is ours on the bus.
    bool isServing() const { return owned_; }
    /// Changes the value and tells the bus, as the desktop does.
    void setColorScheme(std::uint32_t colorScheme);
    /// A call of our own through the bus and back: whatever was sent before
    /// on this connection has been delivered once it returns true.
    bool roundTrip();
    /// Emits SettingChanged for any namespace and key (a floating `value` is
    /// taken over); what the portal serves stays as it is.
    void emitSettingChanged(const char* nameSpace, const char* key, GVariant* value);
    /// The methods called on the portal so far, in order.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    static void methodCall(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
                           GDBusMethodInvocation* invocation, gpointer data);

    GDBusConnection* bus_ = nullptr;
    std::uint32_t colorScheme_ = 0;
    guint registration_ = 0;
    guint owner_ = 0;
    bool owned_ = false;
    // Served instead of colorScheme_ when set.
    GVariant* value_ = nullptr;
    bool hasReadOne_ = true;
    std::vector<std::string> calls_;
};

}  // namespace sorvane::test
