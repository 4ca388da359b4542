/*
 * Asks the desktop portal for its colour scheme once, listens for later changes, and reduces each
 * answer to a dark or light flag. The constructor subscribes to the signal before it sends the
 * first read, so a change in between is not missed. Both routes end in State::report(), which
 * stores the flag and runs the callback only when it differs from the stored one. The follower
 * holds one reference to the state and a pending read or idle source holds another, so a late
 * answer still finds valid memory.
 */
#include "platform/appearance/ColorSchemeFollower.h"

#include <gio/gio.h>

namespace sorvane::platform {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";

// The portal wraps the value in one variant (ReadOne) or two (the older Read).
bool isDarkScheme(GVariant* value) {
    // Takes a reference of its own, so the loop can release each layer the same way while the
    // caller keeps `value`. For dark, a ReadOne reply arrives here as a plain uint32 1 and skips
    // the loop; a Read reply is a variant around that number and goes round once.
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    // The type is tested first because g_variant_get_uint32() may only be called on a uint32.
    const bool dark = g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(inner) == 1;
    g_variant_unref(inner);
    return dark;
}

}  // namespace

struct ColorSchemeFollower::State {
    std::function<void(bool)> changed;
    std::optional<bool> prefersDark;
    // Null without a session bus and again once the follower is destroyed, which is how
    // readDidFinish() recognises a reply that came too late.
    GDBusConnection* bus = nullptr;
    GCancellable* cancellable = nullptr;
    guint subscription = 0;

    void report(bool dark) {
        // An empty optional differs from both true and false, so the first answer is reported even
        // when it is light. The new value is stored before the callback runs, so prefersDark()
        // already returns it there.
        const bool differs = prefersDark != dark;
        prefersDark = dark;
        if (differs && changed) changed(dark);
    }
};

namespace {

using State = ColorSchemeFollower::State;

// The reply callbacks own one reference to the state, so a reply that arrives
// after the follower went (its cancellation raced) only finds it cancelled.
void readDidFinish(GObject* source, GAsyncResult* result, gpointer data, bool isFallback);

// Hands `holder` to the pending call as its user data; readDidFinish() deletes it or passes it on
// to a second read. The C callback has room for one pointer only, so the two captureless lambdas
// carry the `isFallback` flag.
void startRead(std::shared_ptr<State>* holder, const char* method) {
    State& state = **holder;
    g_dbus_connection_call(state.bus, kPortalName, kPortalPath, kSettingsInterface, method,
                           g_variant_new("(ss)", kAppearanceNamespace, kColorSchemeKey), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, state.cancellable,
                           std::string_view(method) == "ReadOne"
                               ? +[](GObject* s, GAsyncResult* r, gpointer d) { readDidFinish(s, r, d, false); }
                               : +[](GObject* s, GAsyncResult* r, gpointer d) { readDidFinish(s, r, d, true); },
                           holder);
}

void readDidFinish(GObject* source, GAsyncResult* result, gpointer data, bool isFallback) {
    auto* holder = static_cast<std::shared_ptr<State>*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    State& state = **holder;
    // Both tests are needed: a call that completed just before the cancellation brings a reply and
    // no error, and then only the cleared bus shows that the follower is gone.
    if (!state.bus || (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))) {
        if (error) g_error_free(error);
        if (reply) g_variant_unref(reply);
        delete holder;
        return;
    }
    if (reply) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        state.report(isDarkScheme(value));
        g_variant_unref(value);
        g_variant_unref(reply);
        delete holder;
        return;
    }
    // Only an unknown method leads to a second read, and `isFallback` keeps that from repeating.
    // The holder moves on to the new call, so it is not deleted on that path.
    const bool unknownMethod = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_error_free(error);
    if (unknownMethod && !isFallback) {
        // Portals before version 2 of the interface only have Read.
        startRead(holder, "Read");
        return;
    }
    // Any other failure, such as a missing portal, counts as light.
    state.report(false);
    delete holder;
}

void settingChanged(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                    gpointer data) {
    auto& state = *static_cast<State*>(data);
    const char* nameSpace = nullptr;
    const char* key = nullptr;
    GVariant* value = nullptr;
    // g_variant_get() requires a matching type, so a signal of another shape is dropped before
    // unpacking.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
    // "&s" borrows the strings from `parameters`; only `value` is a new reference that has to be
    // released.
    g_variant_get(parameters, "(&s&sv)", &nameSpace, &key, &value);
    if (std::string_view(nameSpace) == kAppearanceNamespace && std::string_view(key) == kColorSchemeKey) {
        state.report(isDarkScheme(value));
    }
    g_variant_unref(value);
}

}  // namespace

ColorSchemeFollower::ColorSchemeFollower(std::function<void(bool prefersDark)> changed)
    : state_(std::make_shared<State>()) {
    state_->changed = std::move(changed);
    state_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!state_->bus) {
        // Reported on the next turn, like an answer, so that callers see the
        // same order with or without a bus.
        auto* holder = new std::shared_ptr<State>(state_);
        // The idle source owns the holder and frees it through its destroy function, whether or
        // not the callback ran.
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) {
                auto& state = **static_cast<std::shared_ptr<State>*>(data);
                if (state.changed) state.report(false);
                return G_SOURCE_REMOVE;
            },
            holder, [](gpointer data) { delete static_cast<std::shared_ptr<State>*>(data); });
        return;
    }
    state_->cancellable = g_cancellable_new();
    // The namespace is matched against the signal's first argument, which filters out other
    // settings. The handler gets a raw pointer to the state, so the destructor has to unsubscribe
    // before it lets the state go.
    state_->subscription = g_dbus_connection_signal_subscribe(
        state_->bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kAppearanceNamespace,
        G_DBUS_SIGNAL_FLAGS_NONE, settingChanged, state_.get(), nullptr);
    startRead(new std::shared_ptr<State>(state_), "ReadOne");
}

ColorSchemeFollower::~ColorSchemeFollower() {
    state_->changed = nullptr;
    if (state_->bus) {
        g_dbus_connection_signal_unsubscribe(state_->bus, state_->subscription);
        // The cancelled read still completes on a later turn of the main loop; its own reference
        // keeps the state alive until then.
        g_cancellable_cancel(state_->cancellable);
        g_object_unref(state_->cancellable);
        g_object_unref(state_->bus);
        state_->bus = nullptr;
    }
}

std::optional<bool> ColorSchemeFollower::prefersDark() const { return state_->prefersDark; }

}  // namespace sorvane::platform
