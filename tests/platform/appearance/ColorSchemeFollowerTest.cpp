// The follower against a stand-in portal that this test serves on its own
// session bus (the test runs under dbus-run-session).
#include "platform/appearance/ColorSchemeFollower.h"

#include "support/MainContextPump.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace sorvane::platform {
namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

// Serves org.freedesktop.portal.Settings with one colour-scheme value.
class StandInPortal {
public:
    explicit StandInPortal(GVariant* colorScheme, bool hasReadOne = true)
        : value_(g_variant_ref_sink(colorScheme)), hasReadOne_(hasReadOne) {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
        static const GDBusInterfaceVTable vtable{&StandInPortal::methodCall, nullptr, nullptr, {}};
        registration_ = g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop",
                                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        owner_ = g_bus_own_name_on_connection(
            bus_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer data) { static_cast<StandInPortal*>(data)->owned_ = true; },
            nullptr, this, nullptr);
        EXPECT_TRUE(test::pumpUntil(nullptr, [this] { return owned_; }));
    }
    ~StandInPortal() {
        g_bus_unown_name(owner_);
        g_dbus_connection_unregister_object(bus_, registration_);
        g_variant_unref(value_);
        g_object_unref(bus_);
    }

    void emit(const char* nameSpace, const char* key, GVariant* value) {
        g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", nameSpace, key, value), nullptr);
    }
    // A call of our own through the bus and back: everything sent before it
    // on this connection has been delivered once it returns.
    void roundTrip() {
        bool done = false;
        g_dbus_connection_call(
            bus_, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.Settings", "Read", g_variant_new("(ss)", "x", "y"), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr)) {
                    g_variant_unref(reply);
                }
                *static_cast<bool*>(data) = true;
            },
            &done);
        EXPECT_TRUE(test::pumpUntil(nullptr, [&] { return done; }));
    }
    std::vector<std::string> calls;

private:
    static void methodCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                           GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
        auto& self = *static_cast<StandInPortal*>(data);
        self.calls.push_back(method);
        if (std::string_view(method) == "ReadOne" && !self.hasReadOne_) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "No such method");
            return;
        }
        GVariant* answer = std::string_view(method) == "Read" ? g_variant_new_variant(self.value_) : self.value_;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", answer));
    }

    GDBusConnection* bus_ = nullptr;
    GVariant* value_ = nullptr;
    bool hasReadOne_ = true;
    guint registration_ = 0;
    guint owner_ = 0;
    bool owned_ = false;
};

struct Recorder {
    std::vector<bool> answers;
    std::function<void(bool)> callback() {
        return [this](bool dark) { answers.push_back(dark); };
    }
    bool waitFor(std::size_t count) {
        return test::pumpUntil(nullptr, [&] { return answers.size() >= count; });
    }
};

TEST(ColorSchemeFollowerTest, withoutAPortalTheDesktopIsLight) {
    Recorder recorder;
    ColorSchemeFollower follower(recorder.callback());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.answers, std::vector<bool>{false});
    EXPECT_EQ(follower.prefersDark(), false);
}

struct ReadCase {
    const char* name;
    GVariant* (*value)();
    bool hasReadOne;
    bool dark;
};

class ColorSchemeReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ColorSchemeReadTest, readsThePreference) {
    StandInPortal portal(GetParam().value(), GetParam().hasReadOne);
    Recorder recorder;
    ColorSchemeFollower follower(recorder.callback());
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(recorder.answers, std::vector<bool>{GetParam().dark});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColorSchemeReadTest,
    ::testing::Values(ReadCase{"preferDark", [] { return g_variant_new_uint32(1); }, true, true},
                      ReadCase{"preferLight", [] { return g_variant_new_uint32(2); }, true, false},
                      ReadCase{"noPreference", [] { return g_variant_new_uint32(0); }, true, false},
                      ReadCase{"wrongType", [] { return g_variant_new_string("dark"); }, true, false},
                      ReadCase{"olderPortalWithReadOnly", [] { return g_variant_new_uint32(1); }, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorSchemeFollowerTest, followsChangesOfTheColourSchemeOnly) {
    StandInPortal portal(g_variant_new_uint32(0));
    Recorder recorder;
    ColorSchemeFollower follower(recorder.callback());
    ASSERT_TRUE(recorder.waitFor(1));

    portal.emit("org.freedesktop.appearance", "accent-color", g_variant_new_uint32(1));
    portal.emit("org.gnome.desktop.interface", "color-scheme", g_variant_new_uint32(1));
    portal.emit("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(1));
    ASSERT_TRUE(recorder.waitFor(2));
    portal.emit("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(2));
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(recorder.answers, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(follower.prefersDark(), false);
}

TEST(ColorSchemeFollowerTest, nothingArrivesAfterTheFollowerWent) {
    StandInPortal portal(g_variant_new_uint32(1));
    Recorder recorder;
    {
        ColorSchemeFollower follower(recorder.callback());
    }
    portal.emit("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(2));
    portal.roundTrip();
    EXPECT_EQ(portal.calls.front(), "ReadOne");
    EXPECT_TRUE(recorder.answers.empty());
}

}  // namespace
}  // namespace sorvane::platform
